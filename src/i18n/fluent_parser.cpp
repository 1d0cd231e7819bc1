#include <fmt/format.h>

#include "i18n/fluent.h"

namespace halcyra::fluent {

namespace {

bool is_identifier_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_identifier_char(char c) {
  return is_identifier_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

class Parser {
 public:
  explicit Parser(std::string_view source) : m_source(source) {}

  std::expected<void, std::string> parse_resource(std::vector<Message>& messages) {
    while (!at_end()) {
      char c = peek();
      if (at_line_end()) {
        skip_line_end();
      } else if (c == ' ') {
        // Lines of spaces separate entries. Indented text would continue the message above or give it
        // an attribute, and every message here stays on its one line.
        skip_spaces();
        if (!at_line_end()) {
          return fail("Indented text is not supported (multi-line values and attributes)");
        }
      } else if (c == '#') {
        if (auto comment = parse_comment(); !comment) {
          return std::unexpected(comment.error());
        }
      } else if (c == '-') {
        return fail("Terms are not supported");
      } else if (is_identifier_start(c)) {
        auto message = parse_message();
        if (!message) {
          return std::unexpected(message.error());
        }
        messages.push_back(std::move(*message));
      } else {
        return fail("Expected a message identifier, a comment or a blank line");
      }
    }
    return {};
  }

 private:
  using Failure = std::unexpected<std::string>;

  bool at_end() const { return m_pos >= m_source.size(); }
  char peek(std::size_t ahead = 0) const {
    return m_pos + ahead < m_source.size() ? m_source[m_pos + ahead] : '\0';
  }

  // A line ends with LF or CR LF, or with the end of the source; a lone CR is ordinary text.
  bool at_line_end() const { return at_end() || peek() == '\n' || (peek() == '\r' && peek(1) == '\n'); }

  void skip_line_end() {
    if (at_end()) {
      return;
    }
    m_pos += peek() == '\r' ? 2 : 1;
    ++m_line;
    m_line_start = m_pos;
  }

  void skip_spaces() {
    // Only U+0020 counts as blank inside a line; a tab is text (or an error where text cannot go).
    while (peek() == ' ') {
      ++m_pos;
    }
  }

  Failure fail(std::string_view what) const {
    // Columns count characters, not bytes: UTF-8 continuation bytes do not start one.
    std::size_t column = 1;
    for (std::size_t i = m_line_start; i < m_pos && i < m_source.size(); ++i) {
      if ((static_cast<unsigned char>(m_source[i]) & 0xC0) != 0x80) {
        ++column;
      }
    }
    return Failure(fmt::format("{} at line {} column {}", what, m_line, column));
  }

  std::expected<void, std::string> parse_comment() {
    std::size_t level = 0;
    while (peek() == '#') {
      ++level;
      ++m_pos;
    }
    if (level > 3) {
      return fail("A comment starts with at most three \"#\"");
    }
    if (!at_line_end()) {
      if (peek() != ' ') {
        return fail("Expected a space after the comment sign");
      }
      while (!at_line_end()) {
        ++m_pos;
      }
    }
    skip_line_end();
    return {};
  }

  std::string parse_identifier() {
    std::size_t start = m_pos;
    while (is_identifier_char(peek())) {
      ++m_pos;
    }
    return std::string(m_source.substr(start, m_pos - start));
  }

  std::expected<Message, std::string> parse_message() {
    Message message;
    message.id = parse_identifier();
    skip_spaces();
    if (peek() == '.') {
      return fail("Attributes are not supported");
    }
    if (peek() != '=') {
      return fail(fmt::format("Expected \"=\" after the message identifier `{}`", message.id));
    }
    ++m_pos;
    skip_spaces();

    std::string text;
    while (!at_line_end()) {
      char c = peek();
      if (c == '}') {
        return fail("Unbalanced closing brace");
      }
      if (c != '{') {
        text += c;
        ++m_pos;
        continue;
      }
      if (!text.empty()) {
        message.value.emplace_back(std::move(text));
        text.clear();
      }
      auto variable = parse_placeable();
      if (!variable) {
        return std::unexpected(variable.error());
      }
      message.value.emplace_back(std::move(*variable));
    }
    // Blanks at the end of a line are not part of the text.
    while (!text.empty() && text.back() == ' ') {
      text.pop_back();
    }
    if (!text.empty()) {
      message.value.emplace_back(std::move(text));
    }
    if (message.value.empty()) {
      return fail(fmt::format("Expected a value for the message `{}`", message.id));
    }
    skip_line_end();
    return message;
  }

  // "{ $name }" with any number of spaces inside the braces; the cursor is on the "{".
  std::expected<VariableReference, std::string> parse_placeable() {
    ++m_pos;
    skip_spaces();
    if (peek() != '$') {
      return fail("Only variable references such as { $name } are supported inside braces");
    }
    ++m_pos;
    if (!is_identifier_start(peek())) {
      return fail("Expected a variable name after \"$\"");
    }
    VariableReference variable{parse_identifier()};
    skip_spaces();
    if (peek() == '-' && peek(1) == '>') {
      return fail("Selectors are not supported");
    }
    if (peek() != '}') {
      return fail("Expected \"}\" after the variable reference");
    }
    ++m_pos;
    return variable;
  }

  std::string_view m_source;
  std::size_t m_pos = 0;
  std::size_t m_line = 1;
  std::size_t m_line_start = 0;
};

}  // namespace

std::expected<Resource, std::string> Resource::parse(std::string_view source) {
  Resource resource;
  if (auto parsed = Parser(source).parse_resource(resource.m_messages); !parsed) {
    return std::unexpected(parsed.error());
  }
  return resource;
}

}  // namespace halcyra::fluent
