/*
 * Walks JSON text with one forward-moving position, checking the structure between values while
 * the caller pulls them out. peek() tells what comes next, and the reading methods build on it. A
 * stack of frames holds the open arrays and objects and whether each still awaits its first entry:
 * a begin call pushes a frame, and the call that consumes the closing bracket pops it. After
 * next_key() a colon is owed, which the next peek() settles, so an entry's value must be read
 * before the following key is asked for.
 */
#include "core/json/text_source.h"

#include <fmt/format.h>

#include <algorithm>

namespace halcyra::json {
namespace {

// The number of containers that may be open at once: the 128th can be opened and the 129th is
// refused. This also bounds the recursion of read_any().
constexpr std::size_t kMaxDepth = 128;

}  // namespace

std::string TextSource::error_at(std::string message, std::size_t index) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < index && i < m_text.size(); ++i) {
    if (m_text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return fmt::format("{} at line {} column {}", message, line, index - line_start);
}

// For errors in characters already consumed: m_pos equals the number of bytes read, so the column
// falls on the last of them.
std::string TextSource::error(std::string message) {
  return error_at(std::move(message), m_pos);
}

// For a character looked at but not consumed, hence the extra one. At the end of the text there is
// no such character, and min() keeps the column on the last byte, so "[1" reports column 2.
std::string TextSource::peek_error(std::string message) {
  return error_at(std::move(message), std::min(m_pos + 1, m_text.size()));
}

void TextSource::skip_whitespace() {
  while (!at_end()) {
    char c = current();
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
      break;
    }
    ++m_pos;
  }
}

// Consumes the colon owed after a key. The flag is cleared once the colon is found, so a second
// peek() at the same value does not look for another.
Result<void> TextSource::settle_colon() {
  if (!m_expect_colon) {
    return {};
  }
  skip_whitespace();
  if (at_end()) {
    return std::unexpected(peek_error("EOF while parsing an object"));
  }
  if (current() != ':') {
    return std::unexpected(peek_error("expected `:`"));
  }
  ++m_pos;
  m_expect_colon = false;
  return {};
}

// Moves past the colon and white space but leaves the value's first character as current(), which
// the callers rely on. That character alone picks the kind, so "fx" counts as a boolean until
// read_scalar() checks the word.
Result<Kind> TextSource::peek() {
  if (auto colon = settle_colon(); !colon) {
    return std::unexpected(colon.error());
  }
  skip_whitespace();
  if (at_end()) {
    return std::unexpected(peek_error("EOF while parsing a value"));
  }
  switch (current()) {
    case 'n':
      return Kind::Null;
    case 't':
    case 'f':
      return Kind::Bool;
    case '"':
      return Kind::String;
    case '[':
      return Kind::Array;
    case '{':
      return Kind::Object;
    default:
      if (current() == '-' || is_digit(current())) {
        return Kind::Number;
      }
      return std::unexpected(peek_error("expected value"));
  }
}

Result<Scalar> TextSource::read_scalar() {
  auto kind = peek();
  if (!kind) {
    return std::unexpected(kind.error());
  }
  switch (*kind) {
    case Kind::Null: {
      ++m_pos;
      if (auto ok = parse_ident("ull"); !ok) {
        return std::unexpected(ok.error());
      }
      return Scalar{nullptr};
    }
    case Kind::Bool: {
      // peek() maps both t and f to Kind::Bool, so the first letter is looked at again before it
      // is consumed.
      bool value = current() == 't';
      ++m_pos;
      if (auto ok = parse_ident(value ? "rue" : "alse"); !ok) {
        return std::unexpected(ok.error());
      }
      return Scalar{value};
    }
    case Kind::String: {
      auto text = parse_string();
      if (!text) {
        return std::unexpected(text.error());
      }
      return Scalar{std::move(*text)};
    }
    case Kind::Number:
      return parse_number();
    case Kind::Array:
    case Kind::Object:
      break;
  }
  return std::unexpected(peek_error("expected value"));
}

// Runs before the bracket is consumed and the frame pushed, so a refused container leaves the
// stack as it was.
Result<void> TextSource::enter() {
  if (m_frames.size() >= kMaxDepth) {
    return std::unexpected(error("recursion limit exceeded"));
  }
  return {};
}

Result<void> TextSource::begin_array() {
  auto kind = peek();
  if (!kind) {
    return std::unexpected(kind.error());
  }
  if (*kind != Kind::Array) {
    return std::unexpected(peek_error("expected value"));
  }
  if (auto ok = enter(); !ok) {
    return ok;
  }
  ++m_pos;
  m_frames.push_back({Container::Array, true});
  return {};
}

// Needs the frame pushed by begin_array(), and the previous element must have been read whole, or
// the comma check meets that element's text.
Result<bool> TextSource::next_element() {
  Frame& frame = m_frames.back();
  skip_whitespace();
  if (at_end()) {
    return std::unexpected(peek_error("EOF while parsing a list"));
  }
  if (current() == ']') {
    ++m_pos;
    m_frames.pop_back();
    return false;
  }
  if (!frame.first) {
    if (current() != ',') {
      return std::unexpected(peek_error("expected `,` or `]`"));
    }
    ++m_pos;
    skip_whitespace();
    // If the text ends after the comma this still answers true, and the peek() for the element
    // reports the end.
    if (!at_end() && current() == ']') {
      return std::unexpected(peek_error("trailing comma"));
    }
  }
  frame.first = false;
  return true;
}

Result<void> TextSource::begin_object() {
  auto kind = peek();
  if (!kind) {
    return std::unexpected(kind.error());
  }
  if (*kind != Kind::Object) {
    return std::unexpected(peek_error("expected value"));
  }
  if (auto ok = enter(); !ok) {
    return ok;
  }
  ++m_pos;
  m_frames.push_back({Container::Object, true});
  return {};
}

Result<std::optional<std::string>> TextSource::next_key() {
  Frame& frame = m_frames.back();
  skip_whitespace();
  if (at_end()) {
    return std::unexpected(peek_error("EOF while parsing an object"));
  }
  if (current() == '}') {
    ++m_pos;
    m_frames.pop_back();
    return std::optional<std::string>{};
  }
  if (!frame.first) {
    if (current() != ',') {
      return std::unexpected(peek_error("expected `,` or `}`"));
    }
    ++m_pos;
    skip_whitespace();
    // Unlike in next_element(), the end is tested here, because the quote check below reads
    // current() directly.
    if (at_end()) {
      return std::unexpected(peek_error("EOF while parsing an object"));
    }
    if (current() == '}') {
      return std::unexpected(peek_error("trailing comma"));
    }
  }
  frame.first = false;
  if (current() != '"') {
    return std::unexpected(peek_error("key must be a string"));
  }
  auto key = parse_string();
  if (!key) {
    return std::unexpected(key.error());
  }
  m_expect_colon = true;
  return std::optional<std::string>{std::move(*key)};
}

// Builds the value and drops it, so a skipped value passes the same syntax checks and depth limit
// as one that is kept.
Result<void> TextSource::skip_value() {
  auto value = read_any();
  if (!value) {
    return std::unexpected(value.error());
  }
  return {};
}

Result<nlohmann::json> TextSource::read_any() {
  auto kind = peek();
  if (!kind) {
    return std::unexpected(kind.error());
  }
  if (*kind == Kind::Array) {
    if (auto ok = begin_array(); !ok) {
      return std::unexpected(ok.error());
    }
    nlohmann::json array = nlohmann::json::array();
    while (true) {
      auto more = next_element();
      if (!more) {
        return std::unexpected(more.error());
      }
      if (!*more) {
        return array;
      }
      auto element = read_any();
      if (!element) {
        return element;
      }
      array.push_back(std::move(*element));
    }
  }
  if (*kind == Kind::Object) {
    if (auto ok = begin_object(); !ok) {
      return std::unexpected(ok.error());
    }
    nlohmann::json object = nlohmann::json::object();
    while (true) {
      auto key = next_key();
      if (!key) {
        return std::unexpected(key.error());
      }
      if (!*key) {
        return object;
      }
      auto element = read_any();
      if (!element) {
        return element;
      }
      // A repeated key overwrites the earlier value: {"a":1,"a":2} gives 2 for a.
      object[**key] = std::move(*element);
    }
  }
  auto scalar = read_scalar();
  if (!scalar) {
    return std::unexpected(scalar.error());
  }
  // Building from the held type keeps it, so an unsigned integer stays unsigned and a double stays
  // a float.
  return std::visit([](auto&& value) -> nlohmann::json { return nlohmann::json(value); }, *scalar);
}

Result<std::size_t> TextSource::read_variant(std::span<const std::string_view> names,
                                             std::string_view type_name) {
  auto kind = peek();
  if (!kind) {
    return std::unexpected(kind.error());
  }
  // Runs after the name has been consumed, so an unknown name is reported at its closing quote.
  auto find = [&](const std::string& variant) -> Result<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == variant) {
        return i;
      }
    }
    return std::unexpected(error(unknown_variant_message(variant, names)));
  };
  if (*kind == Kind::String) {
    auto text = parse_string();
    if (!text) {
      return std::unexpected(text.error());
    }
    return find(*text);
  }
  if (*kind != Kind::Object) {
    return std::unexpected(invalid_type(fmt::format("enum {}", type_name)));
  }
  // {"variant": null}
  if (auto ok = begin_object(); !ok) {
    return std::unexpected(ok.error());
  }
  auto key = next_key();
  if (!key) {
    return std::unexpected(key.error());
  }
  if (!*key) {
    return std::unexpected(error(invalid_value_message("map", "map with a single key")));
  }
  // The name is looked up before the colon and value are read, so an unknown variant is reported
  // ahead of a wrong value.
  auto index = find(**key);
  if (!index) {
    return index;
  }
  auto unit_kind = peek();
  if (!unit_kind) {
    return std::unexpected(unit_kind.error());
  }
  if (*unit_kind != Kind::Null) {
    return std::unexpected(invalid_type("unit"));
  }
  if (auto unit = read_scalar(); !unit) {
    return std::unexpected(unit.error());
  }
  // This call has to meet the closing brace; it then consumes it and pops the frame that
  // begin_object() pushed.
  auto end = next_key();
  if (!end) {
    return std::unexpected(end.error());
  }
  if (*end) {
    return std::unexpected(error(invalid_value_message("map", "map with a single key")));
  }
  return index;
}

// Stands in for the next_element() call that would have answered false. After two fields, [1,2]
// closes here, while [1,2,3] fails at the 3.
Result<void> TextSource::end_record_array() {
  skip_whitespace();
  if (at_end()) {
    return std::unexpected(peek_error("EOF while parsing a list"));
  }
  if (current() == ']') {
    ++m_pos;
    m_frames.pop_back();
    return {};
  }
  if (current() == ',') {
    ++m_pos;
    skip_whitespace();
    if (!at_end() && current() == ']') {
      return std::unexpected(peek_error("trailing comma"));
    }
    return std::unexpected(peek_error("trailing characters"));
  }
  return std::unexpected(peek_error("expected `,` or `]`"));
}

// Reading a value does not check what follows it, so "1 2" gets through read_scalar() and is
// refused here.
Result<void> TextSource::finish() {
  skip_whitespace();
  if (!at_end()) {
    return std::unexpected(peek_error("trailing characters"));
  }
  return {};
}

}  // namespace halcyra::json
