// TextSource's single tokens: strings and their escapes, numbers, and the words null, true and false.

#include <charconv>
#include <cmath>
#include <limits>

#include "core/json/text_source.h"

namespace halcyra::json {
namespace {

// Encodes a code point in one to four bytes: the lead byte holds the top bits and each later byte
// six more. 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC. parse_string() joins or rejects
// surrogates first, so none arrive here.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The power of ten of a well-formed JSON number's first significant digit (0 for the number 0).
long decimal_magnitude(std::string_view number) {
  std::size_t e = number.find_first_of("eE");
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view text = number.substr(e + 1);
    bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
      text.remove_prefix(1);
    }
    for (char c : text) {
      // The cap keeps a very long exponent from overflowing, and 100000 is already far outside the
      // range of a double.
      exponent = std::min(exponent * 10 + (c - '0'), 100000L);
    }
    if (negative) {
      exponent = -exponent;
    }
  }
  // Without an exponent e is npos, and substr() then takes the whole number.
  std::string_view mantissa = number.substr(0, e);
  long position = -1;  // power of ten of the current digit
  std::size_t point = mantissa.find('.');
  std::size_t integer_end = point == std::string_view::npos ? mantissa.size() : point;
  std::size_t first_digit = mantissa.find_first_of("0123456789");
  // The difference counts the digits before the point. In "-12.5" it is 3 - 1 = 2, so the first
  // digit has power 1. Starting at first_digit also skips the minus sign.
  position = static_cast<long>(integer_end - first_digit) - 1;
  for (char c : mantissa.substr(first_digit)) {
    if (c == '.') {
      continue;
    }
    // Each leading zero lowers the power by one: 0.001 starts at 0 and reaches its 1 at -3, so
    // 0.001e5 answers 2.
    if (c != '0') {
      return position + exponent;
    }
    --position;
  }
  return 0;
}

}  // namespace

// Expects the first letter to be consumed already. A wrong letter is left unread, so peek_error()
// points at it.
Result<void> TextSource::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (at_end()) {
      return std::unexpected(peek_error("EOF while parsing a value"));
    }
    if (current() != expected) {
      return std::unexpected(peek_error("expected ident"));
    }
    ++m_pos;
  }
  return {};
}

// The result arrives in unit; the string returned on success is empty and carries nothing.
Result<std::string> TextSource::parse_hex_escape(std::uint16_t& unit) {
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end()) {
      return std::unexpected(peek_error("EOF while parsing a string"));
    }
    char c = current();
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      // Consumes the bad character first, so that error() names it and not the one before.
      ++m_pos;
      return std::unexpected(error("invalid escape"));
    }
    ++m_pos;
    // Four hex digits fill the 16 bits exactly, so nothing is lost: 00E9 builds up as 0, 0, 14,
    // 233.
    unit = static_cast<std::uint16_t>(unit * 16 + digit);
  }
  return std::string{};
}

// Starts with the opening quote as current(), which callers check first, and ends just past the
// closing quote. Escapes are decoded on the way, and other bytes from 0x20 up are copied as they
// are.
Result<std::string> TextSource::parse_string() {
  ++m_pos;  // the opening quote
  std::string out;
  while (true) {
    if (at_end()) {
      return std::unexpected(peek_error("EOF while parsing a string"));
    }
    char c = current();
    ++m_pos;
    if (c == '"') {
      return out;
    }
    // The cast matters where char is signed: bytes of 0x80 and above would be negative and be
    // taken for control characters.
    if (static_cast<unsigned char>(c) < 0x20) {
      return std::unexpected(error("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (at_end()) {
      return std::unexpected(peek_error("EOF while parsing a string"));
    }
    char escape = current();
    ++m_pos;
    switch (escape) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::uint16_t unit = 0;
        if (auto ok = parse_hex_escape(unit); !ok) {
          return std::unexpected(ok.error());
        }
        char32_t code = unit;
        // The second half of a surrogate pair cannot stand first, since it is no character by
        // itself.
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          return std::unexpected(error("lone leading surrogate in hex escape"));
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          // A surrogate pair must follow as a second escape.
          if (m_pos + 1 >= m_text.size() || m_text[m_pos] != '\\' || m_text[m_pos + 1] != 'u') {
            if (m_pos >= m_text.size()) {
              return std::unexpected(peek_error("EOF while parsing a string"));
            }
            return std::unexpected(error("unexpected end of hex escape"));
          }
          // Steps over the backslash and the u, both just checked, so parse_hex_escape() starts at
          // the digits.
          m_pos += 2;
          std::uint16_t low = 0;
          if (auto ok = parse_hex_escape(low); !ok) {
            return std::unexpected(ok.error());
          }
          if (low < 0xDC00 || low > 0xDFFF) {
            return std::unexpected(error("lone leading surrogate in hex escape"));
          }
          // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
          // 0x1F600.
          code = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
        break;
      }
      default:
        return std::unexpected(error("invalid escape"));
    }
  }
}

// Checks the JSON grammar by hand and only then converts the marked-off text. A number without
// fraction or exponent becomes an integer if it fits 64 bits; 1.0 and 1e2 are floats even though
// their values are whole.
Result<Scalar> TextSource::parse_number() {
  std::size_t start = m_pos;
  bool negative = false;
  if (current() == '-') {
    negative = true;
    ++m_pos;
  }
  if (at_end()) {
    return std::unexpected(peek_error("EOF while parsing a value"));
  }
  if (!is_digit(current())) {
    return std::unexpected(peek_error("invalid number"));
  }
  if (current() == '0') {
    ++m_pos;
    // A leading zero must be the only integer digit: 01 is refused, while 0.5 and 0e1 go on.
    if (!at_end() && is_digit(current())) {
      return std::unexpected(peek_error("invalid number"));
    }
  } else {
    while (!at_end() && is_digit(current())) {
      ++m_pos;
    }
  }
  bool is_float = false;
  if (!at_end() && current() == '.') {
    is_float = true;
    ++m_pos;
    if (at_end()) {
      return std::unexpected(peek_error("EOF while parsing a value"));
    }
    if (!is_digit(current())) {
      return std::unexpected(peek_error("invalid number"));
    }
    while (!at_end() && is_digit(current())) {
      ++m_pos;
    }
  }
  if (!at_end() && (current() == 'e' || current() == 'E')) {
    is_float = true;
    ++m_pos;
    if (!at_end() && (current() == '+' || current() == '-')) {
      ++m_pos;
    }
    if (at_end()) {
      return std::unexpected(peek_error("EOF while parsing a value"));
    }
    if (!is_digit(current())) {
      return std::unexpected(peek_error("invalid number"));
    }
    while (!at_end() && is_digit(current())) {
      ++m_pos;
    }
  }
  std::string_view digits = m_text.substr(start, m_pos - start);
  if (!is_float) {
    // The sign is cut off because from_chars() accepts no minus for an unsigned type.
    std::string_view magnitude = negative ? digits.substr(1) : digits;
    std::uint64_t value = 0;
    auto result = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), value);
    if (result.ec == std::errc{}) {
      // "-0" is the number zero: read as an unsigned zero it fits every integer field, as it does when
      // the same text reaches a record through a parsed value.
      if (!negative || value == 0) {
        return Scalar{value};
      }
      // The extra one admits the lowest value, -9223372036854775808, whose magnitude is one above
      // the signed maximum. The subtraction wraps in unsigned arithmetic: for 5 it gives 2^64 - 5,
      // which converts to -5.
      if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        return Scalar{static_cast<std::int64_t>(0 - value)};
      }
    }
    // Too large for a 64-bit integer: read it as a float.
  }
  double value = 0;
  auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars() gives the same code for too large and too small, so the size is worked out from
  // the text: 1e400 has magnitude 400 and fails, 1e-400 has -400 and becomes zero.
  if (result.ec == std::errc::result_out_of_range) {
    // Too small reads as zero, too large is an error.
    if (decimal_magnitude(digits) > 0) {
      return std::unexpected(error("number out of range"));
    }
    // The sign survives, so a tiny negative number reads as -0.0.
    value = negative ? -0.0 : 0.0;
  } else if (result.ec != std::errc{} || !std::isfinite(value)) {
    return std::unexpected(error("number out of range"));
  }
  return Scalar{value};
}

}  // namespace halcyra::json
