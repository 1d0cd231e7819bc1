// The settings file as the program reads it at start: the generic parse that looks for a key, then the
// record itself, whose written text must read back to the same settings.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "settings/app_settings.h"
#include "settings/settings_manager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halcyra::fuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halcyra;
  const auto text = fuzz::text_of(data, size);
  if (auto value = json::parse(text)) {
    // The parsed value is a faithful copy: its own text parses to the same value.
    if (is_valid_utf8(text)) {
      auto again = json::parse(value->dump());
      FUZZ_CHECK(again && *again == *value, value->dump());
    }
  }
  fuzz::check_record_reader<AppSettings>(text);
  if (auto settings = json::from_text<AppSettings>(text)) {
    (void)validate_settings(*settings);
  }
  return 0;
}
