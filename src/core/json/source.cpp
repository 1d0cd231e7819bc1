/*
 * Words the errors that JSON readers return when a value has the wrong type, value, length or
 * name. The describe overloads name what was found, and the message functions join such a name to
 * what was expected. Those functions just build text, while invalid_type also moves the source: it
 * reads a scalar in order to quote it, then hands the finished message to error(), where a source
 * can add its position.
 */
#include "core/json/source.h"

#include <fmt/format.h>

#include "core/float_text.h"
#include "core/text.h"

namespace halcyra::json {

std::string describe(const Scalar& scalar) {
  // One overload for each alternative of Scalar keeps a value from reaching another type's wording
  // through an implicit conversion, such as a bool quoted as an integer.
  struct Visitor {
    std::string operator()(std::nullptr_t) const { return "null"; }
    std::string operator()(bool value) const { return fmt::format("boolean `{}`", value); }
    std::string operator()(std::uint64_t value) const { return fmt::format("integer `{}`", value); }
    std::string operator()(std::int64_t value) const { return fmt::format("integer `{}`", value); }
    std::string operator()(double value) const {
      return fmt::format("floating point `{}`", shortest_double_text(value));
    }
    std::string operator()(const std::string& value) const { return "string " + debug_quoted(value); }
  };
  return std::visit(Visitor{}, scalar);
}

std::string describe(Kind kind) {
  switch (kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return "boolean";
    case Kind::Number:
      return "number";
    case Kind::String:
      return "string";
    case Kind::Array:
      return "sequence";
    case Kind::Object:
      return "map";
  }
  return "value";
}

std::string Source::invalid_type(std::string_view expected) {
  auto kind = peek();
  if (!kind) {
    return kind.error();
  }
  // Arrays and objects are named by kind alone and left unread, so the source does not move into
  // them.
  if (*kind == Kind::Array || *kind == Kind::Object) {
    return error(invalid_type_message(describe(*kind), expected));
  }
  // Reading the scalar moves a text source past it before error() takes the position. A scalar
  // that is itself malformed gives its own parse error instead.
  auto scalar = read_scalar();
  if (!scalar) {
    return scalar.error();
  }
  return error(invalid_type_message(describe(*scalar), expected));
}

std::string invalid_type_message(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", unexpected, expected);
}

std::string invalid_value_message(std::string_view unexpected, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", unexpected, expected);
}

std::string invalid_length_message(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string unknown_variant_message(std::string_view variant, std::span<const std::string_view> names) {
  std::string expected;
  // Returns early because this wording has no "expected" part. Otherwise the count picks the form:
  // two names are joined by "or", and three give "one of `a`, `b`, `c`".
  if (names.empty()) {
    expected = "there are no variants";
    return fmt::format("unknown variant `{}`, {}", variant, expected);
  }
  if (names.size() == 1) {
    expected = fmt::format("`{}`", names[0]);
  } else if (names.size() == 2) {
    expected = fmt::format("`{}` or `{}`", names[0], names[1]);
  } else {
    expected = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) {
        expected += ", ";
      }
      expected += fmt::format("`{}`", names[i]);
    }
  }
  return fmt::format("unknown variant `{}`, expected {}", variant, expected);
}

std::string missing_field_message(std::string_view field) {
  return fmt::format("missing field `{}`", field);
}

std::string duplicate_field_message(std::string_view field) {
  return fmt::format("duplicate field `{}`", field);
}

}  // namespace halcyra::json
