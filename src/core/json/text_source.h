#pragma once

// Reads JSON text front to back. Positions follow one rule: an error names the line and the column of
// the last character read when it was found (columns count bytes from 1; column 0 means nothing of the
// line was read yet); an error about a character that could not be read names that character.

#include <cstddef>
#include <vector>

#include "core/json/source.h"

namespace halcyra::json {

class TextSource final : public Source {
 public:
  explicit TextSource(std::string_view text) : m_text(text) {}

  Result<Kind> peek() override;
  Result<Scalar> read_scalar() override;
  Result<void> begin_array() override;
  Result<bool> next_element() override;
  Result<void> begin_object() override;
  Result<std::optional<std::string>> next_key() override;
  Result<void> skip_value() override;
  Result<nlohmann::json> read_any() override;
  Result<std::size_t> read_variant(std::span<const std::string_view> names,
                                   std::string_view type_name) override;
  Result<void> end_record_array() override;
  std::string error(std::string message) override;

  // After the top-level value: only white space may follow.
  Result<void> finish();

 private:
  enum class Container : std::uint8_t { Array, Object };
  struct Frame {
    Container container;
    bool first = true;
  };

  std::string peek_error(std::string message);
  std::string error_at(std::string message, std::size_t index);
  void skip_whitespace();
  bool at_end() const { return m_pos >= m_text.size(); }
  char current() const { return m_text[m_pos]; }
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  Result<void> settle_colon();
  Result<std::string> parse_string();
  Result<Scalar> parse_number();
  Result<void> parse_ident(std::string_view rest);
  Result<void> enter();
  Result<std::string> parse_hex_escape(std::uint16_t& unit);

  std::string_view m_text;
  std::size_t m_pos = 0;
  std::vector<Frame> m_frames;
  bool m_expect_colon = false;
};

}  // namespace halcyra::json
