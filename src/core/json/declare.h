#pragma once

// What a header needs to declare a JSON record, an enumeration's names or a type's own reader and writer,
// without the mapping machinery and the JSON library behind it: the record's `json_schema()` is declared
// here and defined in a .cpp that includes core/json/record.h, and only the units that read or write
// values include core/json/json.h.

#include <array>
#include <expected>
#include <string>
#include <string_view>

namespace halcyra::json {

template <typename T>
using Result = std::expected<T, std::string>;

template <typename T>
class RecordSchema;

// Enumerations written as strings name their variants in declaration order:
//   template <> struct json::EnumTraits<BreakMode> {
//     static constexpr std::string_view type_name = "BreakMode";
//     static constexpr std::array<std::string_view, 2> names{"fullscreen", "light"};
//   };
template <typename E>
struct EnumTraits;

// How one type is read and written. Specialise for types of your own that are neither records nor enums.
template <typename T, typename Enable = void>
struct Traits;

class Source;
class Writer;

}  // namespace halcyra::json
