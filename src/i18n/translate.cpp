/*
 * Answers a message id from a chain of catalogues, most specific first. The LocaleTexts
 * constructor decides the chain and builds one bundle per distinct identifier; tr asks them in
 * order and takes the first that knows the id. A catalogue that cannot be loaded becomes an empty
 * bundle, so lookups simply pass on to the next. The free functions build a temporary LocaleTexts
 * for each call.
 */
#include "i18n/translate.h"

#include <fmt/format.h>

#include <algorithm>

#include "i18n/locales.h"
#include "i18n/utf8_lossy.h"

namespace halcyra {

namespace {

// Dereferences the result unchecked, so it may only be given tags certain to parse, such as the
// literals used below.
LanguageIdentifier parse_known(std::string_view tag) {
  return *LanguageIdentifier::parse(tag);
}

void erase_all(std::string& text, std::string_view needle) {
  // The search resumes at the erased position because the rest of the text has moved there. The
  // needle must not be empty, or the loop would never end.
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at)) {
    text.erase(at, needle.size());
  }
}

}  // namespace

fluent::Bundle build_bundle(const LanguageIdentifier& identifier) {
  fluent::Bundle bundle({identifier});
  // The key is built from the parsed identifier, which holds only letters, digits and "-", and it is
  // only ever looked up in the embedded table.
  auto bytes = Locales::get(identifier.to_string() + "/core.ftl");
  if (!bytes) {
    return bundle;
  }
  auto resource = fluent::Resource::parse(decode_utf8_lossy(*bytes));
  if (!resource) {
    return bundle;
  }
  // A repeated id keeps its first text, which is all the bundle's report would tell us.
  (void)bundle.add_resource(*resource);
  return bundle;
}

std::optional<std::string> format_from_bundle(const fluent::Bundle& bundle, std::string_view id,
                                              const MessageArgs& args) {
  const fluent::Pattern* pattern = bundle.get_message(id);
  // Nothing means that the id is missing; a message that formats to an empty string still counts
  // as found and ends the fallback in tr.
  if (pattern == nullptr) {
    return std::nullopt;
  }
  std::vector<std::string> errors;
  return bundle.format_pattern(*pattern, args, errors);
}

LocaleTexts::LocaleTexts(std::string_view locale) {
  const LanguageIdentifier english = parse_known("en-US");
  auto parsed = LanguageIdentifier::parse(locale);
  // The chain for "es-MX" is es-MX, es-ES, en-US. For "en-GB" the list is en-GB, en-US, en-US, and
  // the loop below drops the repeat. "fr" gives fr, en-US, and an unparsable tag ends up with
  // en-US alone.
  std::vector<LanguageIdentifier> candidates{parsed ? *parsed : english};
  if (candidates.front().language() == "es") {
    candidates.push_back(parse_known("es-ES"));
  } else if (candidates.front().language() == "en") {
    candidates.push_back(english);
  }
  candidates.push_back(english);
  // A bundle asked twice answers the same twice: each identifier is parsed once.
  std::vector<std::string> seen;
  for (const LanguageIdentifier& candidate : candidates) {
    std::string key = candidate.to_string();
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      continue;
    }
    seen.push_back(std::move(key));
    m_bundles.push_back(build_bundle(candidate));
  }
}

std::string LocaleTexts::tr(std::string_view id, const MessageArgs& args) const {
  std::optional<std::string> text;
  for (const fluent::Bundle& bundle : m_bundles) {
    // Fallback goes by id only: a message found here with an argument missing is used as it is,
    // without trying the next bundle.
    text = format_from_bundle(bundle, id, args);
    if (text) {
      break;
    }
  }
  if (!text) {
    return std::string(id);
  }
  // Removes the marks from the whole text, including any that came with the catalogue text or an
  // argument value.
  erase_all(*text, fluent::kFirstStrongIsolate);
  erase_all(*text, fluent::kPopDirectionalIsolate);
  // *text is not a plain local variable, so without the explicit move the string would be copied.
  return std::move(*text);
}

std::string LocaleTexts::timer_label(std::string_view id, std::optional<std::uint32_t> seconds) const {
  // The width of two is a minimum: 65 seconds give "01:05" and 6000 give "100:00".
  std::string label = seconds ? fmt::format("{:02}:{:02}", *seconds / 60, *seconds % 60) : "--:--";
  return tr(id, {{"mmss", std::move(label)}});
}

std::string tr_for_locale(std::string_view locale, std::string_view id, const MessageArgs& args) {
  return LocaleTexts(locale).tr(id, args);
}

std::string localized_timer_label_for_locale(std::string_view locale, std::string_view id,
                                             std::optional<std::uint32_t> seconds) {
  return LocaleTexts(locale).timer_label(id, seconds);
}

}  // namespace halcyra
