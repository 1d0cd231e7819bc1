#pragma once

// What the fuzz targets share: the input as text, quiet logging, a check that stops the run with the
// input's story, and the round trip that every JSON record must survive.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/json/json.h"
#include "core/log.h"
#include "core/text.h"

namespace halcyra::fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Records would otherwise go to the console for every input.
inline void quiet() {
  log::set_console_enabled(false);
}

[[noreturn]] inline void fail(const char* check, std::string_view detail) {
  std::fprintf(stderr, "fuzz check failed: %s\n  %.*s\n", check, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

}  // namespace halcyra::fuzz

#define FUZZ_CHECK(condition, detail)              \
  do {                                             \
    if (!(condition)) {                            \
      ::halcyra::fuzz::fail(#condition, (detail)); \
    }                                              \
  } while (false)

namespace halcyra::fuzz {

// A record read from any text is written back (compact and indented) as text that reads to the same
// record, through the text reader and through the reader of parsed values alike.
template <typename T>
void check_written_record_reads_back(const T& record) {
  for (auto style : {json::Style::Compact, json::Style::Pretty}) {
    const std::string written = json::to_text(record, style);
    auto again = json::from_text<T>(written);
    FUZZ_CHECK(again.has_value(), again ? written : again.error() + " in " + written);
    FUZZ_CHECK(*again == record, written);
    // Command arguments arrive parsed: the same text must read the same way from a parsed value.
    const auto parsed = nlohmann::json::parse(written, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_discarded()) {  // nlohmann refuses text that is not UTF-8, which the record may hold
      auto from_value = json::from_value<T>(parsed);
      FUZZ_CHECK(from_value.has_value(), from_value ? written : from_value.error() + " in " + written);
      FUZZ_CHECK(*from_value == record, written);
    }
  }
}

// Reads the text as a record both ways (as stored text, and as a value parsed first, as command
// arguments arrive); whatever is read must survive the round trip.
template <typename T>
void check_record_reader(std::string_view text) {
  if (auto record = json::from_text<T>(text)) {
    check_written_record_reads_back(*record);
  }
  const auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_discarded()) {
    if (auto record = json::from_value<T>(parsed)) {
      check_written_record_reads_back(*record);
    }
  }
}

}  // namespace halcyra::fuzz
