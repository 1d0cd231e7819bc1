#pragma once

// Declarative JSON mapping. A record lists its fields once, in order, in a RecordSchema; reading (object
// or array form, from text or from a parsed value) and writing (compact or indented) all follow from it.
//
//   struct Sample {
//     std::uint32_t count = 0;
//     std::optional<std::string> note;
//     static const json::RecordSchema<Sample>& json_schema();
//   };
//   const json::RecordSchema<Sample>& Sample::json_schema() {
//     static const json::RecordSchema<Sample> schema("Sample", {
//         json::field("count", &Sample::count),                  // required
//         json::field("note", &Sample::note),                    // optional: absent or null is none
//     });
//     return schema;
//   }
//
// Reading rules: keys are matched exactly; unknown keys are skipped (their values must still be
// well-formed); a repeated key fails with "duplicate field `{}`"; at the end of the object the absent
// fields are settled in declaration order: a required one fails with "missing field `{}`", the others
// take their defaults. The array form lists the fields in declaration order. The first error ends reading.

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/json/declare.h"
#include "core/json/source.h"
#include "core/json/writer.h"

namespace halcyra::json {

template <typename E>
concept JsonEnum = std::is_enum_v<E> && requires {
  EnumTraits<E>::names;
  EnumTraits<E>::type_name;
};

template <typename T>
concept JsonRecord = requires {
  { T::json_schema() } -> std::same_as<const RecordSchema<T>&>;
};

template <typename T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    return "u8";
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return "u16";
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return "u32";
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return "u64";
  } else if constexpr (std::is_same_v<T, std::int8_t>) {
    return "i8";
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    return "i16";
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return "i32";
  } else {
    return "i64";
  }
}

template <typename T>
requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>) struct Traits<T> {
  static Result<T> read(Source& source) {
    constexpr std::string_view name = integer_name<T>();
    auto kind = source.peek();
    if (!kind) {
      return std::unexpected(kind.error());
    }
    if (*kind != Kind::Number) {
      return std::unexpected(source.invalid_type(name));
    }
    auto scalar = source.read_scalar();
    if (!scalar) {
      return std::unexpected(scalar.error());
    }
    if (const auto* unsigned_value = std::get_if<std::uint64_t>(&*scalar)) {
      if (*unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return std::unexpected(source.error(invalid_value_message(describe(*scalar), name)));
      }
      return static_cast<T>(*unsigned_value);
    }
    if (const auto* signed_value = std::get_if<std::int64_t>(&*scalar)) {
      if constexpr (std::is_unsigned_v<T>) {
        return std::unexpected(source.error(invalid_value_message(describe(*scalar), name)));
      } else {
        if (*signed_value < static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
          return std::unexpected(source.error(invalid_value_message(describe(*scalar), name)));
        }
        return static_cast<T>(*signed_value);
      }
    }
    return std::unexpected(source.error(invalid_type_message(describe(*scalar), name)));
  }

  static void write(Writer& writer, T value) {
    if constexpr (std::is_unsigned_v<T>) {
      writer.number(static_cast<std::uint64_t>(value));
    } else {
      writer.number(static_cast<std::int64_t>(value));
    }
  }
};

template <typename T>
requires std::floating_point<T>
struct Traits<T> {
  static Result<T> read(Source& source) {
    constexpr std::string_view name = std::is_same_v<T, float> ? "f32" : "f64";
    auto kind = source.peek();
    if (!kind) {
      return std::unexpected(kind.error());
    }
    if (*kind != Kind::Number) {
      return std::unexpected(source.invalid_type(name));
    }
    auto scalar = source.read_scalar();
    if (!scalar) {
      return std::unexpected(scalar.error());
    }
    T value = std::visit(
        [](const auto& number) -> T {
          using N = std::decay_t<decltype(number)>;
          if constexpr (std::is_arithmetic_v<N>) {
            return static_cast<T>(number);
          } else {
            return T{};
          }
        },
        *scalar);
    // A number that does not fit (1e39 as a 32-bit float) must not become infinity: it could be
    // stored, but never written back as JSON.
    if (!std::isfinite(value)) {
      return std::unexpected(source.error(invalid_value_message(describe(*scalar), name)));
    }
    return value;
  }

  static void write(Writer& writer, T value) { writer.number(value); }
};

template <>
struct Traits<bool> {
  static Result<bool> read(Source& source) {
    auto kind = source.peek();
    if (!kind) {
      return std::unexpected(kind.error());
    }
    if (*kind != Kind::Bool) {
      return std::unexpected(source.invalid_type("a boolean"));
    }
    auto scalar = source.read_scalar();
    if (!scalar) {
      return std::unexpected(scalar.error());
    }
    return std::get<bool>(*scalar);
  }
  static void write(Writer& writer, bool value) { writer.boolean(value); }
};

template <>
struct Traits<std::string> {
  static Result<std::string> read(Source& source) {
    auto kind = source.peek();
    if (!kind) {
      return std::unexpected(kind.error());
    }
    if (*kind != Kind::String) {
      return std::unexpected(source.invalid_type("a string"));
    }
    auto scalar = source.read_scalar();
    if (!scalar) {
      return std::unexpected(scalar.error());
    }
    return std::move(std::get<std::string>(*scalar));
  }
  static void write(Writer& writer, const std::string& value) { writer.string(value); }
};

template <>
struct Traits<nlohmann::json> {
  static Result<nlohmann::json> read(Source& source) { return source.read_any(); }
  static void write(Writer& writer, const nlohmann::json& value) { writer.value(value); }
};

template <typename T>
struct Traits<std::optional<T>> {
  static Result<std::optional<T>> read(Source& source) {
    auto kind = source.peek();
    if (!kind) {
      return std::unexpected(kind.error());
    }
    if (*kind == Kind::Null) {
      if (auto null = source.read_scalar(); !null) {
        return std::unexpected(null.error());
      }
      return std::optional<T>{};
    }
    auto value = Traits<T>::read(source);
    if (!value) {
      return std::unexpected(value.error());
    }
    return std::optional<T>{std::move(*value)};
  }
  static void write(Writer& writer, const std::optional<T>& value) {
    if (value) {
      Traits<T>::write(writer, *value);
    } else {
      writer.null();
    }
  }
};

template <typename T>
struct Traits<std::vector<T>> {
  static Result<std::vector<T>> read(Source& source) {
    auto kind = source.peek();
    if (!kind) {
      return std::unexpected(kind.error());
    }
    if (*kind != Kind::Array) {
      return std::unexpected(source.invalid_type("a sequence"));
    }
    if (auto begun = source.begin_array(); !begun) {
      return std::unexpected(begun.error());
    }
    std::vector<T> values;
    while (true) {
      auto more = source.next_element();
      if (!more) {
        return std::unexpected(more.error());
      }
      if (!*more) {
        return values;
      }
      auto value = Traits<T>::read(source);
      if (!value) {
        return std::unexpected(value.error());
      }
      values.push_back(std::move(*value));
    }
  }
  static void write(Writer& writer, const std::vector<T>& values) {
    writer.begin_array();
    for (const auto& value : values) {
      Traits<T>::write(writer, value);
    }
    writer.end_array();
  }
};

template <JsonEnum E>
struct Traits<E> {
  static Result<E> read(Source& source) {
    static constexpr auto& names = EnumTraits<E>::names;
    auto index = source.read_variant(std::span<const std::string_view>(names.data(), names.size()),
                                     EnumTraits<E>::type_name);
    if (!index) {
      return std::unexpected(index.error());
    }
    return static_cast<E>(*index);
  }
  static void write(Writer& writer, E value) { writer.string(name(value)); }
  static std::string_view name(E value) { return EnumTraits<E>::names[static_cast<std::size_t>(value)]; }
};

template <JsonRecord T>
struct Traits<T> {
  static Result<T> read(Source& source) { return T::json_schema().read(source); }
  static void write(Writer& writer, const T& value) { T::json_schema().write(writer, value); }
};

// The JSON string of an enumeration value.
template <JsonEnum E>
std::string_view enum_name(E value) {
  return Traits<E>::name(value);
}

enum class Presence : std::uint8_t {
  Required,  // absent: "missing field"
  Default,   // absent: the field's default
};

template <typename T>
class RecordSchema {
 public:
  struct Field {
    std::string_view name;
    Presence presence = Presence::Required;
    std::function<Result<void>(Source&, T&)> read;
    std::function<void(T&)> fill_default;
    std::function<void(Writer&, const T&)> write;
    std::function<bool(const T&)> omit;  // the key is left out when this answers true
    // In the array form the element must be there even though the object form lets the key be absent.
    bool required_in_array = false;
  };

  RecordSchema(std::string_view name, std::vector<Field> fields)
      : m_name(name), m_fields(std::move(fields)) {}

  std::string_view name() const { return m_name; }
  const std::vector<Field>& fields() const { return m_fields; }

  Result<T> read(Source& source) const {
    auto kind = source.peek();
    if (!kind) {
      return std::unexpected(kind.error());
    }
    if (*kind == Kind::Object) {
      return read_object(source);
    }
    if (*kind == Kind::Array) {
      return read_array(source);
    }
    return std::unexpected(source.invalid_type(fmt::format("struct {}", m_name)));
  }

  void write(Writer& writer, const T& value) const {
    writer.begin_object();
    for (const auto& field : m_fields) {
      if (field.omit && field.omit(value)) {
        continue;
      }
      writer.key(field.name);
      field.write(writer, value);
    }
    writer.end_object();
  }

 private:
  Result<T> read_object(Source& source) const {
    if (auto begun = source.begin_object(); !begun) {
      return std::unexpected(begun.error());
    }
    T record{};
    std::vector<bool> seen(m_fields.size(), false);
    while (true) {
      auto key = source.next_key();
      if (!key) {
        return std::unexpected(key.error());
      }
      if (!*key) {
        break;
      }
      std::size_t index = find(**key);
      if (index == m_fields.size()) {
        if (auto skipped = source.skip_value(); !skipped) {
          return std::unexpected(skipped.error());
        }
        continue;
      }
      if (seen[index]) {
        return std::unexpected(source.error(duplicate_field_message(m_fields[index].name)));
      }
      seen[index] = true;
      if (auto read = m_fields[index].read(source, record); !read) {
        return std::unexpected(read.error());
      }
    }
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
      if (seen[i]) {
        continue;
      }
      if (m_fields[i].presence == Presence::Required) {
        return std::unexpected(source.error(missing_field_message(m_fields[i].name)));
      }
      m_fields[i].fill_default(record);
    }
    return record;
  }

  Result<T> read_array(Source& source) const {
    if (auto begun = source.begin_array(); !begun) {
      return std::unexpected(begun.error());
    }
    T record{};
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
      auto more = source.next_element();
      if (!more) {
        return std::unexpected(more.error());
      }
      if (!*more) {
        // The array ended early: the remaining fields need defaults.
        for (std::size_t j = i; j < m_fields.size(); ++j) {
          if (m_fields[j].presence == Presence::Required || m_fields[j].required_in_array) {
            return std::unexpected(source.error(invalid_length_message(
                j, fmt::format("struct {} with {} elements", m_name, m_fields.size()))));
          }
          m_fields[j].fill_default(record);
        }
        return record;
      }
      if (auto read = m_fields[i].read(source, record); !read) {
        return std::unexpected(read.error());
      }
    }
    if (auto ended = source.end_record_array(); !ended) {
      return std::unexpected(ended.error());
    }
    return record;
  }

  std::size_t find(std::string_view key) const {
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
      if (m_fields[i].name == key) {
        return i;
      }
    }
    return m_fields.size();
  }

  std::string_view m_name;
  std::vector<Field> m_fields;
};

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

// Builds one field of a record from a member. A member of optional type defaults to none; any other is
// required until given a default.
template <typename T, typename M>
class FieldBuilder {
 public:
  FieldBuilder(std::string_view name, M T::*member) : m_member(member) {
    m_field.name = name;
    m_field.read = [member](Source& source, T& record) -> Result<void> {
      auto value = Traits<M>::read(source);
      if (!value) {
        return std::unexpected(value.error());
      }
      record.*member = std::move(*value);
      return {};
    };
    m_field.write = [member](Writer& writer, const T& record) { Traits<M>::write(writer, record.*member); };
    if constexpr (is_optional<M>::value) {
      m_field.presence = Presence::Default;
      m_field.fill_default = [member](T& record) { record.*member = std::nullopt; };
    }
  }

  // Absent: the value that `make` returns (called only for an absent key).
  template <typename F>
  requires std::invocable<F> FieldBuilder && or_default(F make) && {
    m_field.presence = Presence::Default;
    m_field.fill_default = [member = m_member, make = std::move(make)](T& record) {
      record.*member = make();
    };
    return std::move(*this);
  }

  // Absent: the member type's own default value.
  FieldBuilder&& or_default() && {
    return std::move(*this).or_default([] { return M{}; });
  }

  // Writing leaves the key out when the optional value is none.
  FieldBuilder&& omit_when_none() && {
    static_assert(is_optional<M>::value, "only optional members can be left out");
    m_field.omit = [member = m_member](const T& record) { return !(record.*member).has_value(); };
    return std::move(*this);
  }

  // The array form must hold this field's element; only the object form may leave the key out.
  FieldBuilder&& required_in_array_form() && {
    m_field.required_in_array = true;
    return std::move(*this);
  }

  // Reads and writes the member with functions of its own instead of Traits<M>.
  FieldBuilder&& with(std::function<Result<M>(Source&)> read,
                      std::function<void(Writer&, const M&)> write) && {
    m_field.read = [member = m_member, read = std::move(read)](Source& source, T& record) -> Result<void> {
      auto value = read(source);
      if (!value) {
        return std::unexpected(value.error());
      }
      record.*member = std::move(*value);
      return {};
    };
    m_field.write = [member = m_member, write = std::move(write)](Writer& writer, const T& record) {
      write(writer, record.*member);
    };
    return std::move(*this);
  }

  operator typename RecordSchema<T>::Field() && { return std::move(m_field); }

 private:
  M T::*m_member;
  typename RecordSchema<T>::Field m_field;
};

template <typename T, typename M>
FieldBuilder<T, M> field(std::string_view name, M T::*member) {
  return FieldBuilder<T, M>(name, member);
}

}  // namespace halcyra::json
