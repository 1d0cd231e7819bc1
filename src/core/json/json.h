#pragma once

// Reading and writing whole values: from JSON text (a file's contents), from a parsed value (command
// arguments), and back to compact or indented text.

#include "core/json/record.h"
#include "core/json/text_source.h"
#include "core/json/value_source.h"
#include "core/json/writer.h"

namespace halcyra::json {

// Reads one value from JSON text; only white space may follow it. Errors end with
// " at line {} column {}".
template <typename T>
Result<T> from_text(std::string_view text) {
  TextSource source(text);
  auto value = Traits<T>::read(source);
  if (!value) {
    return value;
  }
  if (auto finished = source.finish(); !finished) {
    return std::unexpected(finished.error());
  }
  return value;
}

// Reads one value from an already parsed JSON value. Errors carry no position.
template <typename T>
Result<T> from_value(const nlohmann::json& value) {
  ValueSource source(value);
  return Traits<T>::read(source);
}

template <typename T>
std::string to_text(const T& value, Style style = Style::Compact) {
  Writer writer(style);
  Traits<T>::write(writer, value);
  return writer.take();
}

// Parses JSON text into a generic value with the same rules and messages as the record readers
// (duplicate keys: the last one wins, as in any parsed object).
Result<nlohmann::json> parse(std::string_view text);

}  // namespace halcyra::json
