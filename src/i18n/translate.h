#pragma once

// The native side's texts by message id, in English (en-US) or Spanish (es-ES), from the catalogues
// embedded in the program. Nothing is cached and nothing is shared, so any thread may call these at any
// time; each call parses the one to three catalogues it needs afresh.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/fluent.h"
#include "i18n/language_identifier.h"

namespace halcyra {

// (argument name, text) pairs, e.g. {{"mmss", "05:00"}}. Values are inserted as they are, never
// formatted as numbers.
using MessageArgs = fluent::Arguments;

// The text of the message in the locale, else in the locale's main variant (es-ES for any Spanish tag,
// en-US for any English one), else in en-US, else the id itself. A tag that is not a language identifier
// counts as en-US. The isolation marks the formatter puts around inserted values are removed.
std::string tr_for_locale(std::string_view locale, std::string_view id, const MessageArgs& args = {});

// The message with the argument "mmss" set to the seconds as zero-padded minutes and seconds ("01:01";
// minutes are not capped, so 6000 seconds give "100:00"), or to "--:--" without a value.
std::string localized_timer_label_for_locale(std::string_view locale, std::string_view id,
                                             std::optional<std::uint32_t> seconds);

// The same lookups for one locale, with its catalogues parsed once: for callers that need many texts at
// a time (the tray sets a dozen every second). Not shared between threads.
class LocaleTexts {
 public:
  explicit LocaleTexts(std::string_view locale);

  // As tr_for_locale and localized_timer_label_for_locale for this locale.
  std::string tr(std::string_view id, const MessageArgs& args = {}) const;
  std::string timer_label(std::string_view id, std::optional<std::uint32_t> seconds) const;

 private:
  // The locale's bundles in the order they are asked, English last.
  std::vector<fluent::Bundle> m_bundles;
};

// A bundle for the identifier holding its catalogue, "<identifier>/core.ftl", when the program has one
// that parses; otherwise an empty bundle.
fluent::Bundle build_bundle(const LanguageIdentifier& identifier);

// The formatted message, or nothing when the bundle lacks it. Formatting problems (an argument that was
// not passed) are ignored and the formatter's text is used as it is.
std::optional<std::string> format_from_bundle(const fluent::Bundle& bundle, std::string_view id,
                                              const MessageArgs& args);

}  // namespace halcyra
