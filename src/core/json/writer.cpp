/*
 * Builds JSON text in one growing string, with a stack of open containers that decides where
 * commas, line breaks and indentation go. Scalars and opening brackets first pass through
 * before_value, which separates array elements; key does that work for object members and sets
 * m_after_key so that the value after it adds nothing. The code relies on callers to match each
 * begin with its end and to write a key before each member's value. A whole nlohmann tree is
 * written by replaying it through these same methods.
 */
#include "core/json/writer.h"

#include <cmath>

#include "core/float_text.h"

namespace halcyra::json {

// Adds the surrounding quotes too. Bytes from 0x80 up are copied unchanged, so UTF-8 input stays
// UTF-8.
void append_quoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  // Copy runs of plain characters at once; only quotes, backslashes and control characters are escaped.
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where plain char is signed, bytes from 0x80 up would compare below 0x20.
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') {
      continue;
    }
    out.append(text.data() + run_start, i - run_start);
    run_start = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += hex[(c >> 4) & 0xF];
        out += hex[c & 0xF];
    }
  }
  // The tail after the last escape, or the whole text when nothing was escaped.
  out.append(text.data() + run_start, text.size() - run_start);
  out += '"';
}

void Writer::newline_indent() {
  m_out += '\n';
  m_out.append(m_frames.size() * 2, ' ');
}

void Writer::before_value() {
  // The key already wrote the comma and indentation, so its value follows on the same line.
  if (m_after_key) {
    m_after_key = false;
    return;
  }
  if (m_frames.empty()) {
    return;
  }
  // An array element.
  Frame& frame = m_frames.back();
  if (frame.has_entries) {
    m_out += ',';
  }
  frame.has_entries = true;
  if (m_style == Style::Pretty) {
    newline_indent();
  }
}

void Writer::begin_object() {
  before_value();
  m_out += '{';
  m_frames.push_back({});
}

void Writer::key(std::string_view name) {
  // Needs an open object: back() on an empty stack is undefined.
  Frame& frame = m_frames.back();
  if (frame.has_entries) {
    m_out += ',';
  }
  frame.has_entries = true;
  if (m_style == Style::Pretty) {
    newline_indent();
  }
  append_quoted(m_out, name);
  m_out += m_style == Style::Pretty ? ": " : ":";
  m_after_key = true;
}

void Writer::end_object() {
  bool had_entries = m_frames.back().has_entries;
  // Popped first, so the closing brace is indented like the line that opened the object; an empty
  // object stays {}.
  m_frames.pop_back();
  if (m_style == Style::Pretty && had_entries) {
    newline_indent();
  }
  m_out += '}';
}

void Writer::begin_array() {
  before_value();
  m_out += '[';
  m_frames.push_back({});
}

void Writer::end_array() {
  bool had_entries = m_frames.back().has_entries;
  m_frames.pop_back();
  if (m_style == Style::Pretty && had_entries) {
    newline_indent();
  }
  m_out += ']';
}

void Writer::null() {
  before_value();
  m_out += "null";
}

void Writer::boolean(bool value) {
  before_value();
  m_out += value ? "true" : "false";
}

void Writer::number(std::uint64_t value) {
  before_value();
  m_out += std::to_string(value);
}

void Writer::number(std::int64_t value) {
  before_value();
  m_out += std::to_string(value);
}

void Writer::number(float value) {
  before_value();
  // JSON has no NaN or infinity.
  m_out += std::isfinite(value) ? shortest_float_text(value) : "null";
}

void Writer::number(double value) {
  before_value();
  m_out += std::isfinite(value) ? shortest_double_text(value) : "null";
}

void Writer::string(std::string_view value) {
  before_value();
  append_quoted(m_out, value);
}

// Recurses once per nesting level, so stack use grows with the depth of the value.
void Writer::value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object:
      begin_object();
      for (const auto& [name, entry] : value.items()) {
        key(name);
        this->value(entry);
      }
      end_object();
      break;
    case nlohmann::json::value_t::array:
      begin_array();
      for (const auto& element : value) {
        this->value(element);
      }
      end_array();
      break;
    case nlohmann::json::value_t::string:
      string(value.get_ref<const std::string&>());
      break;
    case nlohmann::json::value_t::boolean:
      boolean(value.get<bool>());
      break;
    case nlohmann::json::value_t::number_unsigned:
      number(value.get<std::uint64_t>());
      break;
    case nlohmann::json::value_t::number_integer:
      number(value.get<std::int64_t>());
      break;
    case nlohmann::json::value_t::number_float:
      number(value.get<double>());
      break;
    default:
      // Null itself, and the types that JSON text has no form for: binary and discarded values.
      null();
  }
}

}  // namespace halcyra::json
