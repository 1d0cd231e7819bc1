/*
 * Reads the choices of the first-run wizard from JSON and lays them over an existing settings
 * record. Neither step judges the values: a work duration of 0 passes through both and is left for
 * the settings check.
 */
#include "settings/onboarding_choices.h"

#include "core/json/record.h"

namespace halcyra {

const json::RecordSchema<OnboardingSettings>& OnboardingSettings::json_schema() {
  using O = OnboardingSettings;
  // No field has a default, so a missing key is an error and the zeros of the member initialisers
  // never pass for a choice.
  static const json::RecordSchema<O> schema(
      "OnboardingSettings", {
                                json::field("workDurationMinutes", &O::work_duration_minutes),
                                json::field("shortBreakMinutes", &O::short_break_minutes),
                                json::field("longBreakMinutes", &O::long_break_minutes),
                                json::field("breaksUntilLong", &O::breaks_until_long),
                                json::field("breakDiscipline", &O::break_discipline),
                                json::field("postureReminderEnabled", &O::posture_reminder_enabled),
                                json::field("soundEnabled", &O::sound_enabled),
                                json::field("workingHours", &O::working_hours),
                                json::field("locale", &O::locale),
                            });
  return schema;
}

// Works on its own copy, so the caller's record stays as it was. A choice added to the schema must
// be copied here too, or it is read and dropped.
AppSettings with_onboarding_choices(AppSettings settings, const OnboardingSettings& choices) {
  settings.working_hours = choices.working_hours;
  settings.locale = choices.locale;
  settings.work_duration_minutes = choices.work_duration_minutes;
  settings.short_break_minutes = choices.short_break_minutes;
  settings.long_break_minutes = choices.long_break_minutes;
  settings.breaks_until_long = choices.breaks_until_long;
  settings.posture_reminder_enabled = choices.posture_reminder_enabled;
  settings.sound_enabled = choices.sound_enabled;
  settings.break_discipline = choices.break_discipline;
  settings.onboarding_completed = true;
  return settings;
}

}  // namespace halcyra
