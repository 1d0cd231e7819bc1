#pragma once

// Unicode language identifiers (Unicode Technical Standard #35): a language subtag, then an optional
// script, region and variants, e.g. "es", "es-MX", "sr-Latn-RS", "de-DE-1996". Both "-" and "_" separate
// subtags. Extensions ("-u-...") are not part of a language identifier and do not parse.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halcyra {

class LanguageIdentifier {
 public:
  // Parses the whole text. Subtags are kept in their canonical case: language and variants in lower
  // case, the script in title case, the region in upper case ("ES_es" -> "es-ES"). A text that begins
  // with a script has the language "und" (undetermined).
  static std::expected<LanguageIdentifier, std::string> parse(std::string_view text);

  const std::string& language() const { return m_language; }
  const std::optional<std::string>& script() const { return m_script; }
  const std::optional<std::string>& region() const { return m_region; }
  const std::vector<std::string>& variants() const { return m_variants; }

  // The standard text form: the subtags in order, joined by "-" ("es-MX", "sr-Latn-RS").
  std::string to_string() const;

  bool operator==(const LanguageIdentifier&) const = default;

 private:
  LanguageIdentifier() = default;

  std::string m_language;
  std::optional<std::string> m_script;
  std::optional<std::string> m_region;
  std::vector<std::string> m_variants;  // sorted, without repeats
};

}  // namespace halcyra
