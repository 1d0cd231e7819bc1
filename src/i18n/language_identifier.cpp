/*
 * Turns a language tag into its canonical parts and back into text. Parsing splits the tag at its
 * separators, then walks the pieces once from left to right, and the predicates decide by length
 * and character class which part each piece can be. A piece that fits no remaining part fails the
 * whole tag. Case is normalised and variants are sorted on the way in, so equal identifiers
 * compare equal and print the same.
 */
#include "i18n/language_identifier.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/text.h"

namespace halcyra {

namespace {

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool all_of(std::string_view text, bool (*predicate)(char)) {
  return std::ranges::all_of(text, predicate);
}

bool is_alphanumeric(char c) {
  return is_alpha(c) || is_digit(c);
}

// alpha{2,3} | alpha{5,8}; four letters are a script.
bool is_language_subtag(std::string_view subtag) {
  return (subtag.size() >= 2 && subtag.size() <= 8 && subtag.size() != 4) && all_of(subtag, is_alpha);
}

bool is_script_subtag(std::string_view subtag) {
  return subtag.size() == 4 && all_of(subtag, is_alpha);
}

bool is_region_subtag(std::string_view subtag) {
  // Two letters or three digits, as in "MX" or "419".
  return (subtag.size() == 2 && all_of(subtag, is_alpha)) || (subtag.size() == 3 && all_of(subtag, is_digit));
}

// alphanum{5,8} | digit alphanum{3}
bool is_variant_subtag(std::string_view subtag) {
  // An empty subtag passes this check, since all_of holds for no characters; the length tests
  // below then refuse it.
  if (!all_of(subtag, is_alphanumeric)) {
    return false;
  }
  return (subtag.size() >= 5 && subtag.size() <= 8) || (subtag.size() == 4 && is_digit(subtag.front()));
}

char to_upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string to_upper_ascii(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) { return to_upper_ascii(c); });
  return out;
}

// "lATN" -> "Latn"
std::string to_title_ascii(std::string_view text) {
  std::string out = to_lower_ascii(text);
  if (!out.empty()) {
    out.front() = to_upper_ascii(out.front());
  }
  return out;
}

// The pieces are views into the given text and must not outlive it. Empty pieces are kept, so
// "es--MX" gives "es", "" and "MX", and the empty one later fails the parse because no predicate
// accepts it.
std::vector<std::string_view> split_subtags(std::string_view text) {
  std::vector<std::string_view> subtags;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // The extra round at i == text.size() closes the last piece, so the result holds at least one
    // element and parse may read the first without a check.
    if (i == text.size() || text[i] == '-' || text[i] == '_') {
      subtags.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return subtags;
}

}  // namespace

std::expected<LanguageIdentifier, std::string> LanguageIdentifier::parse(std::string_view text) {
  if (text.empty()) {
    return std::unexpected("Empty language identifier");
  }
  std::vector<std::string_view> subtags = split_subtags(text);
  std::size_t next = 0;
  LanguageIdentifier result;

  if (is_language_subtag(subtags[next])) {
    result.m_language = to_lower_ascii(subtags[next++]);
  } else if (is_script_subtag(subtags[next])) {
    // next stays where it is, so the same subtag is taken as the script just below: "Latn-RS"
    // becomes "und-Latn-RS".
    result.m_language = "und";
  } else {
    return std::unexpected(fmt::format("Invalid language subtag {}", debug_quoted(subtags[next])));
  }
  // Script and region are each tried once, in this order, and a subtag that does not fit is left
  // for the next step. In "es-MX-Latn" the region takes "MX", and "Latn" then reaches the variant
  // loop, which refuses it.
  if (next < subtags.size() && is_script_subtag(subtags[next])) {
    result.m_script = to_title_ascii(subtags[next++]);
  }
  if (next < subtags.size() && is_region_subtag(subtags[next])) {
    result.m_region = to_upper_ascii(subtags[next++]);
  }
  for (; next < subtags.size(); ++next) {
    if (!is_variant_subtag(subtags[next])) {
      return std::unexpected(fmt::format("Invalid subtag {}", debug_quoted(subtags[next])));
    }
    // Lower-casing comes before the search, so repeats that differ only in case are found too.
    std::string variant = to_lower_ascii(subtags[next]);
    if (std::ranges::find(result.m_variants, variant) != result.m_variants.end()) {
      return std::unexpected(fmt::format("Repeated variant subtag {}", debug_quoted(variant)));
    }
    result.m_variants.push_back(std::move(variant));
  }
  // The defaulted comparison and to_string both depend on the order of variants; sorting makes
  // "sl-rozaj-biske" and "sl-biske-rozaj" the same identifier.
  std::ranges::sort(result.m_variants);
  return result;
}

std::string LanguageIdentifier::to_string() const {
  std::string out = m_language;
  if (m_script) {
    out += '-';
    out += *m_script;
  }
  if (m_region) {
    out += '-';
    out += *m_region;
  }
  for (const std::string& variant : m_variants) {
    out += '-';
    out += variant;
  }
  return out;
}

}  // namespace halcyra
