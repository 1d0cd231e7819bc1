// The statistics file as the program reads it at start: the record (timestamps included), written back
// as text that reads to the same record, and the start-up pruning of old entries.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "statistics/records.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halcyra::fuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halcyra;
  const auto text = fuzz::text_of(data, size);
  fuzz::check_record_reader<UserStatistics>(text);
  if (auto stats = json::from_text<UserStatistics>(text)) {
    const UtcTime now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + std::chrono::hours{12};
    stats->cleanup_old_data(now);
    fuzz::check_written_record_reads_back(*stats);
  }
  return 0;
}
