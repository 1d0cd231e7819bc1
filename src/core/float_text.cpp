#include "core/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace halcyra {
namespace {

// Lays out the shortest digits with a decimal exponent. Plain positional notation is used while the
// decimal point falls within `max_integer_digits` digits or close behind the point, scientific
// notation otherwise.
std::string layout(std::string_view scientific, int max_integer_digits) {
  // `scientific` looks like "-1.2345e+07" or "5e-03".
  std::string out;
  std::size_t pos = 0;
  if (scientific[pos] == '-') {
    out += '-';
    ++pos;
  }
  std::string digits;
  std::size_t e = scientific.find('e', pos);
  for (std::size_t i = pos; i < e; ++i) {
    if (scientific[i] != '.') {
      digits += scientific[i];
    }
  }
  int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());
  int length = static_cast<int>(digits.size());
  // The value is 0.digits * 10^kk.
  int kk = exponent + 1;
  int k = kk - length;

  if (k >= 0 && kk <= max_integer_digits) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= max_integer_digits) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else if (length == 1) {
    out += digits;
    out += 'e';
    out += std::to_string(kk - 1);
  } else {
    out += digits[0];
    out += '.';
    out += digits.substr(1);
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

template <typename T>
std::string shortest(T value, int max_integer_digits) {
  if (std::isnan(value)) {
    return "NaN";
  }
  if (std::isinf(value)) {
    return value < 0 ? "-inf" : "inf";
  }
  if (value == 0) {
    return std::signbit(value) ? "-0.0" : "0.0";
  }
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return layout(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), max_integer_digits);
}

}  // namespace

std::string shortest_float_text(float value) {
  return shortest(value, 13);
}
std::string shortest_double_text(double value) {
  return shortest(value, 16);
}

}  // namespace halcyra
