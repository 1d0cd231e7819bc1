#pragma once

// A formatter for the part of the Fluent localisation syntax that our catalogues use: one message per
// line ("id = text"), text with variable placeables ("{ $name }"), comments ("#", "##", "###") and blank
// lines. Terms, attributes, multi-line values, selectors, functions, literals and message references are
// refused, and so is anything else the full syntax would accept: a resource either parses completely or
// not at all.

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "i18n/language_identifier.h"

namespace halcyra::fluent {

struct VariableReference {
  std::string name;  // without the "$"

  bool operator==(const VariableReference&) const = default;
};

// Literal text and placeables in the order they appear.
using PatternElement = std::variant<std::string, VariableReference>;
using Pattern = std::vector<PatternElement>;

struct Message {
  std::string id;
  Pattern value;
};

class Resource {
 public:
  // The messages of the source in file order (repeated ids included; the bundle decides which counts).
  // The first problem fails the whole source: "<what> at line <n> column <n>", columns in characters.
  static std::expected<Resource, std::string> parse(std::string_view source);

  const std::vector<Message>& messages() const { return m_messages; }

 private:
  std::vector<Message> m_messages;
};

// Named arguments, every value a text. When a name comes twice, the later value counts.
using Arguments = std::vector<std::pair<std::string, std::string>>;

// Unicode bidirectional isolation marks that wrap each inserted value, so that a right-to-left value
// cannot reorder the text around it.
inline constexpr std::string_view kFirstStrongIsolate = "\u2068";
inline constexpr std::string_view kPopDirectionalIsolate = "\u2069";

class Bundle {
 public:
  explicit Bundle(std::vector<LanguageIdentifier> locales) : m_locales(std::move(locales)) {}

  const std::vector<LanguageIdentifier>& locales() const { return m_locales; }

  // On by default.
  bool use_isolating() const { return m_use_isolating; }
  void set_use_isolating(bool use_isolating) { m_use_isolating = use_isolating; }

  // Adds every message of the resource. An id the bundle already holds keeps its first text; each such
  // id comes back as an error and the remaining messages are still added.
  std::vector<std::string> add_resource(const Resource& resource);

  // The message's value, or null when the bundle has no message with this id.
  const Pattern* get_message(std::string_view id) const;

  // The pattern with every placeable replaced by its argument's value, wrapped in isolation marks when
  // isolating is on and the pattern holds more than the placeable alone. A placeable whose argument was
  // not passed is written as "{$name}" and reported in errors; the text is produced either way.
  std::string format_pattern(const Pattern& pattern, const Arguments& arguments,
                             std::vector<std::string>& errors) const;

 private:
  std::vector<LanguageIdentifier> m_locales;
  std::map<std::string, Pattern, std::less<>> m_messages;
  bool m_use_isolating = true;
};

}  // namespace halcyra::fluent
