#pragma once

// Small text helpers shared by every module.

#include <span>
#include <string>
#include <string_view>

namespace halcyra {

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// A text in double quotes with quotes, backslashes and control characters escaped, as messages show a
// value: "a\"b\n" -> "\"a\\\"b\\n\"".
std::string debug_quoted(std::string_view text);

// Without white space at both ends (ASCII white space).
std::string_view trim(std::string_view text);

std::string to_lower_ascii(std::string_view text);

// Whether the text is empty or only white space.
bool is_blank(std::string_view text);

// Two lower-case hex digits for each byte, in order: {0x0f, 0xa0} -> "0fa0".
std::string to_hex(std::span<const unsigned char> bytes);

}  // namespace halcyra
