#pragma once

// Wildcard patterns over labels and addresses: the whole text must match, case-sensitively; "*" matches
// any run of characters (the empty run and "/" included); every other character matches itself. The
// characters "?", "[", "]", "{" and "}" are reserved for a richer grammar and refused, so that a pattern
// written for one never silently means something else here.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace halcyra::context {

class WildcardPattern {
 public:
  [[nodiscard]] static std::expected<WildcardPattern, std::string> compile(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& text() const { return m_text; }

  bool operator==(const WildcardPattern& other) const { return m_text == other.m_text; }

 private:
  std::string m_text;
  // The literal pieces between the stars; a pattern without a star is one piece.
  std::vector<std::string> m_pieces;
  bool m_starts_with_star = false;
  bool m_ends_with_star = false;
};

// Window and web-view labels are matched with the same patterns.
using WindowPattern = WildcardPattern;

}  // namespace halcyra::context
