#pragma once

// A source of JSON values for the record readers. Two sources exist: JSON text read front to back (keys
// in document order, duplicate keys seen, errors carrying " at line {} column {}"), and a JSON value that
// the window shell already parsed (keys in byte order, errors without a position). Records and the value
// readers in traits.h are written once against this interface.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "core/json/declare.h"

namespace halcyra::json {

enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

// One scalar as read: null, a boolean, an unsigned or negative integer, a float, or a text.
using Scalar = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string>;

// How an unexpected value is named in messages: "integer `5`", "floating point `25.0`",
// "string \"70\"", "boolean `true`", "null", "sequence", "map".
std::string describe(const Scalar& scalar);
std::string describe(Kind kind);  // for arrays and objects

class Source {
 public:
  virtual ~Source() = default;

  // The kind of the next value, without consuming it.
  virtual Result<Kind> peek() = 0;
  // Consumes a scalar value (the next value must be null, a boolean, a number or a text).
  virtual Result<Scalar> read_scalar() = 0;

  // Arrays: begin, then next_element() before each element (false once the array has ended, the end
  // consumed).
  virtual Result<void> begin_array() = 0;
  virtual Result<bool> next_element() = 0;

  // Objects: begin, then next_key() before each entry (nullopt once the object has ended, the end
  // consumed); the entry's value is read next.
  virtual Result<void> begin_object() = 0;
  virtual Result<std::optional<std::string>> next_key() = 0;

  // Reads and drops the next value (it must still be well-formed).
  virtual Result<void> skip_value() = 0;
  // Reads the next value whole.
  virtual Result<nlohmann::json> read_any() = 0;

  // Reads an enumeration's variant: its text, or an object whose one key is the text and whose value is
  // null. Answers the variant's position in `names`.
  virtual Result<std::size_t> read_variant(std::span<const std::string_view> names,
                                           std::string_view type_name) = 0;

  // After the last field of a record read in array form: the array must end here.
  virtual Result<void> end_record_array() = 0;

  // An error at the current place (the text source appends the position).
  virtual std::string error(std::string message) = 0;

  // "invalid type: {what the next value is}, expected {expected}", consuming a scalar to name it.
  std::string invalid_type(std::string_view expected);
};

std::string invalid_type_message(std::string_view unexpected, std::string_view expected);
std::string invalid_value_message(std::string_view unexpected, std::string_view expected);
std::string invalid_length_message(std::size_t length, std::string_view expected);
std::string unknown_variant_message(std::string_view variant, std::span<const std::string_view> names);
std::string missing_field_message(std::string_view field);
std::string duplicate_field_message(std::string_view field);

}  // namespace halcyra::json
