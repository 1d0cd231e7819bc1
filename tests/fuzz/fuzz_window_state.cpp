// The saved window state file: records that cannot be read are skipped, and what is kept is written
// back as a file that reads to the same records.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "shell/extensions/window_state.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halcyra::fuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halcyra;
  const auto text = fuzz::text_of(data, size);
  fuzz::check_record_reader<WindowRecord>(text);
  if (auto records = parse_window_state(text)) {
    const std::string written = window_state_text(*records);
    auto again = parse_window_state(written);
    FUZZ_CHECK(again.has_value(), again ? written : again.error());
    FUZZ_CHECK(*again == *records, written);
    for (const auto& [label, record] : *records) {
      (void)saved_position_on_screen(record, {MonitorInfo{"screen", {1920, 1080}, {-1920, 0}, 1.0}});
    }
  }
  return 0;
}
