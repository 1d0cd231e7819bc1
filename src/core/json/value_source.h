/*
 * Reads an in-memory nlohmann JSON value through the Source interface, so that code written
 * against Source can take its input from a parsed tree. It works by pointers and iterators into
 * the caller's value.
 */
#pragma once

// Reads an already parsed JSON value (command arguments). Object keys come in byte order; errors carry
// no position.

#include <vector>

#include "core/json/source.h"

namespace halcyra::json {

class ValueSource final : public Source {
 public:
  // Stores only the address, so the value must outlive this object and stay unchanged while it is
  // read; pass a named value, not a temporary.
  explicit ValueSource(const nlohmann::json& value) : m_current(&value) {}

  Result<Kind> peek() override;
  Result<Scalar> read_scalar() override;
  Result<void> begin_array() override;
  Result<bool> next_element() override;
  Result<void> begin_object() override;
  Result<std::optional<std::string>> next_key() override;
  Result<void> skip_value() override;
  Result<nlohmann::json> read_any() override;
  Result<std::size_t> read_variant(std::span<const std::string_view> names,
                                   std::string_view type_name) override;
  Result<void> end_record_array() override;
  std::string error(std::string message) override { return message; }

 private:
  struct Frame {
    const nlohmann::json* container;
    std::size_t index = 0;
    nlohmann::json::const_iterator entry;
  };

  const nlohmann::json* m_current;
  std::vector<Frame> m_frames;
};

Kind kind_of(const nlohmann::json& value);

}  // namespace halcyra::json
