#pragma once

// What the first-run wizard hands over (app/onboarding.h has its commands): a record of its own, read
// from the page's arguments, and the settings it makes.

#include <cstdint>
#include <string>

#include "core/json/declare.h"
#include "settings/app_settings.h"
#include "settings/working_hours.h"

namespace halcyra {

// The wizard's nine choices, each the settings key of the same name. Only ever read (object form with
// every key, or an array of the nine values in this order); extra keys are ignored; reading checks the
// JSON types only, and the settings check that follows judges the values.
struct OnboardingSettings {
  std::uint32_t work_duration_minutes = 0;
  std::uint32_t short_break_minutes = 0;
  std::uint32_t long_break_minutes = 0;
  std::uint32_t breaks_until_long = 0;
  BreakDiscipline break_discipline = BreakDiscipline::Relaxed;
  bool posture_reminder_enabled = false;
  bool sound_enabled = false;
  WorkingHoursConfig working_hours;
  std::string locale;

  bool operator==(const OnboardingSettings&) const = default;
  static const json::RecordSchema<OnboardingSettings>& json_schema();
};

// `settings` with the wizard's choices in place and onboarding marked as completed; everything else kept.
AppSettings with_onboarding_choices(AppSettings settings, const OnboardingSettings& choices);

}  // namespace halcyra
