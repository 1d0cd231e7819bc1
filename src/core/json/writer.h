#pragma once

// Writes JSON text: compact (replies and events) or indented by two spaces (the program's files).
// Floats are written as the shortest text that reads back to the same value.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace halcyra::json {

enum class Style : std::uint8_t { Compact, Pretty };

class Writer {
 public:
  explicit Writer(Style style = Style::Compact) : m_style(style) {}

  void begin_object();
  void key(std::string_view name);
  void end_object();
  void begin_array();
  void end_array();

  void null();
  void boolean(bool value);
  void number(std::uint64_t value);
  void number(std::int64_t value);
  void number(float value);
  void number(double value);
  void string(std::string_view value);
  // Any parsed value; its objects are written in their stored order.
  void value(const nlohmann::json& value);

  const std::string& text() const { return m_out; }
  std::string take() { return std::move(m_out); }

 private:
  struct Frame {
    bool has_entries = false;
  };
  void before_value();
  void newline_indent();

  Style m_style;
  std::string m_out;
  std::vector<Frame> m_frames;
  bool m_after_key = false;
};

// A text as a JSON string literal.
void append_quoted(std::string& out, std::string_view text);

}  // namespace halcyra::json
