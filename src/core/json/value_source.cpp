/*
 * Offers an already parsed JSON tree through the same calls as the text reader. m_current points
 * at the value being read, and a stack of frames holds the open containers with the place reached
 * in each. Reading a value does not move the pointer; next_element() and next_key() do, and they
 * put it back on the container when it ends. Since pointers and iterators into the tree are kept,
 * the tree must stay alive and unchanged during reading.
 */
#include "core/json/value_source.h"

namespace halcyra::json {

Kind kind_of(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return Kind::Null;
    case nlohmann::json::value_t::boolean:
      return Kind::Bool;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return Kind::Number;
    case nlohmann::json::value_t::string:
      return Kind::String;
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::binary:
      return Kind::Array;
    case nlohmann::json::value_t::object:
      return Kind::Object;
  }
  return Kind::Null;
}

Result<Kind> ValueSource::peek() {
  return kind_of(*m_current);
}

Result<Scalar> ValueSource::read_scalar() {
  const nlohmann::json& value = *m_current;
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      return Scalar{value.get<bool>()};
    case nlohmann::json::value_t::number_unsigned:
      return Scalar{value.get<std::uint64_t>()};
    case nlohmann::json::value_t::number_integer: {
      auto number = value.get<std::int64_t>();
      // A non-negative integer is handed out as unsigned even if the tree stores it as signed, so
      // 5 has one form here, the same as parse_number() gives.
      if (number >= 0) {
        return Scalar{static_cast<std::uint64_t>(number)};
      }
      return Scalar{number};
    }
    case nlohmann::json::value_t::number_float:
      return Scalar{value.get<double>()};
    case nlohmann::json::value_t::string:
      return Scalar{value.get<std::string>()};
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return Scalar{nullptr};
    default:
      return std::unexpected(std::string("expected value"));
  }
}

Result<void> ValueSource::begin_array() {
  if (!m_current->is_array()) {
    return std::unexpected(invalid_type("a sequence"));
  }
  // The third member is the object iterator, which array frames leave empty because they step by
  // index.
  m_frames.push_back(Frame{m_current, 0, {}});
  return {};
}

// index counts the elements handed out so far, which end_record_array() later compares with the
// array's size.
Result<bool> ValueSource::next_element() {
  Frame& frame = m_frames.back();
  if (frame.index >= frame.container->size()) {
    // Must come before pop_back(), which destroys the frame that the reference names.
    m_current = frame.container;
    m_frames.pop_back();
    return false;
  }
  m_current = &(*frame.container)[frame.index++];
  return true;
}

Result<void> ValueSource::begin_object() {
  if (!m_current->is_object()) {
    return std::unexpected(invalid_type("a map"));
  }
  m_frames.push_back(Frame{m_current, 0, m_current->cbegin()});
  return {};
}

Result<std::optional<std::string>> ValueSource::next_key() {
  Frame& frame = m_frames.back();
  if (frame.entry == frame.container->cend()) {
    m_current = frame.container;
    m_frames.pop_back();
    return std::optional<std::string>{};
  }
  // Key and value are both taken before the iterator advances, since afterwards it stands on the
  // next entry or at the end.
  std::string key = frame.entry.key();
  m_current = &frame.entry.value();
  ++frame.entry;
  return std::optional<std::string>{std::move(key)};
}

// Nothing to do: the next call on the enclosing container moves m_current on, whether or not this
// value was read.
Result<void> ValueSource::skip_value() {
  return {};
}

Result<nlohmann::json> ValueSource::read_any() {
  return *m_current;
}

Result<std::size_t> ValueSource::read_variant(std::span<const std::string_view> names, std::string_view) {
  auto find = [&](const std::string& variant) -> Result<std::size_t> {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == variant) {
        return i;
      }
    }
    return std::unexpected(unknown_variant_message(variant, names));
  };
  const nlohmann::json& value = *m_current;
  if (value.is_string()) {
    return find(value.get<std::string>());
  }
  if (value.is_object()) {
    // The size check ensures that begin() below has an entry to point at, and refuses {} as well
    // as objects with two or more keys.
    if (value.size() != 1) {
      return std::unexpected(invalid_value_message("map", "map with a single key"));
    }
    auto entry = value.begin();
    auto index = find(entry.key());
    if (!index) {
      return index;
    }
    if (!entry.value().is_null()) {
      // invalid_type() describes whatever m_current points at, so it is aimed at the inner value
      // for the message and then put back. For {"a": 5} the error names integer `5`, not the map.
      const nlohmann::json* saved = m_current;
      m_current = &entry.value();
      std::string message = invalid_type("unit");
      m_current = saved;
      return std::unexpected(message);
    }
    return index;
  }
  return std::unexpected(invalid_type("string or map"));
}

Result<void> ValueSource::end_record_array() {
  Frame& frame = m_frames.back();
  std::size_t length = frame.container->size();
  // Elements are left over: a record of two fields given three elements has index 2 and length 3,
  // and the message reports the full length, 3. The frame stays open in that case.
  if (frame.index < length) {
    return std::unexpected(invalid_length_message(length, "fewer elements in array"));
  }
  m_current = frame.container;
  m_frames.pop_back();
  return {};
}

}  // namespace halcyra::json
