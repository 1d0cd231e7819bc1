// The first-run wizard's choices as a page sends them (object or array form), and the settings they
// make.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "settings/onboarding_choices.h"
#include "settings/settings_manager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  halcyra::fuzz::quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace halcyra;
  const auto text = fuzz::text_of(data, size);
  fuzz::check_record_reader<OnboardingSettings>(text);
  if (auto choices = json::from_text<OnboardingSettings>(text)) {
    const AppSettings settings = with_onboarding_choices(AppSettings::defaults(), *choices);
    FUZZ_CHECK(settings.onboarding_completed, text);
    if (validate_settings(settings)) {
      fuzz::check_written_record_reads_back(settings);
    }
  }
  return 0;
}
