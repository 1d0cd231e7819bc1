/*
 * Splits a pattern at its stars into literal pieces, then matches a text by walking it left to
 * right and placing the pieces in order. Two flags record whether each end of the pattern is open,
 * which the pieces alone cannot tell.
 */
#include "context/wildcard_pattern.h"

namespace halcyra::context {

std::expected<WildcardPattern, std::string> WildcardPattern::compile(std::string_view pattern) {
  if (const std::size_t reserved = pattern.find_first_of("?[]{}"); reserved != std::string_view::npos) {
    return std::unexpected("unsupported character '" + std::string(1, pattern[reserved]) + "' in pattern \"" +
                           std::string(pattern) + "\"");
  }
  WildcardPattern compiled;
  compiled.m_text = std::string(pattern);
  compiled.m_starts_with_star = pattern.starts_with('*');
  compiled.m_ends_with_star = pattern.ends_with('*');
  std::size_t start = 0;
  while (true) {
    const std::size_t star = pattern.find('*', start);
    // Without another star the count is npos, so substr takes the rest; "a**b" gives "a", an empty
    // piece that is dropped, and "b".
    const std::string_view piece =
        pattern.substr(start, star == std::string_view::npos ? star : star - start);
    if (!piece.empty()) {
      compiled.m_pieces.emplace_back(piece);
    }
    if (star == std::string_view::npos) {
      break;
    }
    start = star + 1;
  }
  return compiled;
}

// With "ab*ba" and the text "aba", position is 2 after the first piece and 3 is less than 2 + 2,
// so the match fails although both ends fit. The pattern "*" has no pieces and falls through to
// true.
bool WildcardPattern::matches(std::string_view text) const {
  if (m_text.find('*') == std::string::npos) {
    return text == m_text;
  }
  std::size_t position = 0;
  for (std::size_t i = 0; i < m_pieces.size(); ++i) {
    const std::string& piece = m_pieces[i];
    const bool first = i == 0;
    const bool last = i + 1 == m_pieces.size();
    if (first && !m_starts_with_star) {
      if (!text.starts_with(piece)) {
        return false;
      }
      position = piece.size();
    } else if (last && !m_ends_with_star) {
      // The last piece is anchored at the end; it must not overlap what earlier pieces used.
      return text.size() >= position + piece.size() && text.ends_with(piece);
    } else {
      // Taking the earliest occurrence leaves the most room for the pieces that follow.
      const std::size_t found = text.find(piece, position);
      if (found == std::string_view::npos) {
        return false;
      }
      position = found + piece.size();
    }
  }
  return true;
}

}  // namespace halcyra::context
