/*
 * Supplies the defaults of the settings record, the schema that reads and writes it as JSON, and
 * the choice of its first locale. The locale runs from a test override or the environment through
 * a prefix check to one of two tags, and both a fresh record and a file without the key take it
 * from there. The override is shared by the whole process and guarded by a mutex. The schema is
 * built on first use and then shared.
 */
#include "settings/app_settings.h"

#include <cstdlib>
#include <mutex>

#include "core/json/record.h"
#include "core/text.h"

namespace halcyra {
namespace {

struct LocaleOverride {
  std::mutex mutex;
  // Three states: outer empty, the environment is asked; outer set but inner empty, the system
  // counts as having no locale; both set, that text is the answer.
  std::optional<std::optional<std::string>> answer;  // outer: whether a test has chosen one
};

// A function-local static is built on the first call, by one thread only, so it is ready even for
// code that runs during static initialisation.
LocaleOverride& locale_override() {
  static LocaleOverride state;
  return state;
}

}  // namespace

// These capitalised names are separate from the lower-case ones in EnumTraits that the JSON uses.
// The switch has no default label, so compilers can warn about an enumerator left out; the last
// return covers a value outside the enum.
std::string_view debug_name(BreakDiscipline discipline) {
  switch (discipline) {
    case BreakDiscipline::Relaxed:
      return "Relaxed";
    case BreakDiscipline::Balanced:
      return "Balanced";
    case BreakDiscipline::Strict:
      return "Strict";
  }
  return "Relaxed";
}

std::optional<std::string> system_preferred_locale() {
  {
    auto& state = locale_override();
    std::lock_guard lock(state.mutex);
    // An override of "no locale" also returns here; falling through would let the machine's own
    // environment leak into a test.
    if (state.answer) {
      return *state.answer;
    }
  }
  // The order in which the C library itself lets these variables win for messages.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset: with LC_ALL="" and LANG="es_MX.UTF-8", and LC_MESSAGES
    // not set, the answer is "es_MX.UTF-8".
    if (value != nullptr && *value != '\0') {
      return std::string(value);
    }
  }
  return std::nullopt;
}

// Affects all threads, not just the calling one, since the lock covers the swap and not the
// object's lifetime. Keeping the previous answer lets scopes nest, provided they end in reverse
// order of creation.
ScopedSystemLocale::ScopedSystemLocale(std::optional<std::string> answer) {
  auto& state = locale_override();
  std::lock_guard lock(state.mutex);
  // The explicit outer optional is set even when `answer` is empty, which keeps "no locale" apart
  // from "no override".
  m_previous = std::exchange(state.answer, std::optional<std::optional<std::string>>(std::move(answer)));
}

ScopedSystemLocale::~ScopedSystemLocale() {
  auto& state = locale_override();
  std::lock_guard lock(state.mutex);
  state.answer = std::move(m_previous);
}

// Only the first two letters decide, so territory and encoding play no part: " ES_mx.UTF-8"
// becomes "es_mx.utf-8" and gives "es-ES", while "C.UTF-8" gives "en-US".
std::string locale_tag_for(std::optional<std::string_view> system_locale) {
  if (!system_locale) {
    return "en-US";
  }
  // A Mexican or Argentine Spanish system still gets the one Spanish catalogue there is.
  if (to_lower_ascii(trim(*system_locale)).starts_with("es")) {
    return "es-ES";
  }
  return "en-US";
}

std::string default_locale() {
  // Kept in a variable because the view passed on the next line points into this string.
  auto system = system_preferred_locale();
  return locale_tag_for(system ? std::optional<std::string_view>(*system) : std::nullopt);
}

// This and the four sound defaults below must be ids listed in kAvailableSounds, as any other text
// would play "Glass". They repeat the member initialisers of AppSettings, so change both together.
std::string default_sound_break_start() {
  return "chime";
}
std::string default_sound_break_end() {
  return "bell";
}
std::string default_sound_clock_out() {
  return "bell";
}
std::string default_sound_posture() {
  return "ping";
}
std::string default_sound_prebreak() {
  return "soft";
}
// The shortcut defaults also repeat the member initialisers. `shortcut_no_interruptions` has no
// such function, as it starts out as none.
std::optional<std::string> default_shortcut_pause_resume() {
  return "CmdOrCtrl+Shift+P";
}
std::optional<std::string> default_shortcut_skip_break() {
  return "CmdOrCtrl+Shift+S";
}
std::optional<std::string> default_shortcut_open_settings() {
  return "CmdOrCtrl+Shift+R";
}

// Starts from the member initialisers and lays the default functions over them. The locale is the
// field that needs this, being empty until the system has been asked.
AppSettings AppSettings::defaults() {
  AppSettings settings;
  settings.locale = default_locale();
  settings.sound_break_start = default_sound_break_start();
  settings.sound_break_end = default_sound_break_end();
  settings.sound_posture = default_sound_posture();
  settings.sound_prebreak = default_sound_prebreak();
  settings.sound_clock_out = default_sound_clock_out();
  settings.shortcut_pause_resume = default_shortcut_pause_resume();
  settings.shortcut_skip_break = default_shortcut_skip_break();
  settings.shortcut_open_settings = default_shortcut_open_settings();
  settings.working_hours = default_working_hours();
  return settings;
}

// The order of the fields is the key order in the file and the position in the array form, so
// inserting one in the middle shifts the later ones for array input. Give a new field a default:
// without one, unless it is an optional text, settings files written before it existed would fail
// to load.
const json::RecordSchema<AppSettings>& AppSettings::json_schema() {
  using S = AppSettings;
  // Constant defaults come from the member initialisers, so the two cannot drift apart.
  static const AppSettings initialised{};
  // Makes a default out of a member pointer: an absent "soundVolume" gives the initialiser's 70.
  // The result is used after this call has ended, so it holds the pointer by value and reads a
  // static record, never a local.
  auto constant = [](auto S::*member) { return [member] { return initialised.*member; }; };
  // Defaults such as `default_locale` are passed as functions, not as results, so the locale is
  // not fixed at the moment the schema is built.
  static const json::RecordSchema<AppSettings> schema(
      "AppSettings",
      {
          json::field("workDurationMinutes", &S::work_duration_minutes),
          json::field("shortBreakMinutes", &S::short_break_minutes),
          json::field("longBreakMinutes", &S::long_break_minutes),
          json::field("breaksUntilLong", &S::breaks_until_long),
          json::field("postureReminderMinutes", &S::posture_reminder_minutes),
          json::field("postureReminderEnabled", &S::posture_reminder_enabled),
          json::field("postureFlashDurationMs", &S::posture_flash_duration_ms)
              .or_default(constant(&S::posture_flash_duration_ms)),
          json::field("preBreakWarningSeconds", &S::pre_break_warning_seconds)
              .or_default(constant(&S::pre_break_warning_seconds)),
          json::field("preBreakNotificationEnabled", &S::pre_break_notification_enabled)
              .or_default(constant(&S::pre_break_notification_enabled)),
          json::field("cursorBadgeEnabled", &S::cursor_badge_enabled)
              .or_default(constant(&S::cursor_badge_enabled)),
          json::field("autostartEnabled", &S::autostart_enabled).or_default(constant(&S::autostart_enabled)),
          json::field("miniPanelEnabled", &S::mini_panel_enabled)
              .or_default(constant(&S::mini_panel_enabled)),
          json::field("theme", &S::theme),
          json::field("customBackgroundPath", &S::custom_background_path),
          json::field("skipBreakEnabled", &S::skip_break_enabled),
          json::field("snoozeDurationMinutes", &S::snooze_duration_minutes),
          json::field("locale", &S::locale).or_default(default_locale),
          json::field("idlePauseAfterSeconds", &S::idle_pause_after_seconds)
              .or_default(constant(&S::idle_pause_after_seconds)),
          json::field("idleResetAfterMinutes", &S::idle_reset_after_minutes)
              .or_default(constant(&S::idle_reset_after_minutes)),
          json::field("pauseBreaksOnActivity", &S::pause_breaks_on_activity)
              .or_default(constant(&S::pause_breaks_on_activity)),
          json::field("meetingDetectionEnabled", &S::meeting_detection_enabled)
              .or_default(constant(&S::meeting_detection_enabled)),
          json::field("excludedMicrophones", &S::excluded_microphones).or_default(),
          json::field("excludedCameras", &S::excluded_cameras).or_default(),
          json::field("soundEnabled", &S::sound_enabled).or_default(constant(&S::sound_enabled)),
          json::field("soundVolume", &S::sound_volume).or_default(constant(&S::sound_volume)),
          json::field("soundBreakStart", &S::sound_break_start).or_default(default_sound_break_start),
          json::field("soundBreakEnd", &S::sound_break_end).or_default(default_sound_break_end),
          json::field("soundPosture", &S::sound_posture).or_default(default_sound_posture),
          json::field("soundPrebreak", &S::sound_prebreak).or_default(default_sound_prebreak),
          json::field("shortcutsEnabled", &S::shortcuts_enabled).or_default(constant(&S::shortcuts_enabled)),
          json::field("shortcutPauseResume", &S::shortcut_pause_resume)
              .or_default(default_shortcut_pause_resume),
          json::field("shortcutSkipBreak", &S::shortcut_skip_break).or_default(default_shortcut_skip_break),
          json::field("shortcutOpenSettings", &S::shortcut_open_settings)
              .or_default(default_shortcut_open_settings),
          json::field("shortcutNoInterruptions", &S::shortcut_no_interruptions),
          json::field("workingHours", &S::working_hours).or_default(default_working_hours),
          json::field("breakMode", &S::break_mode).or_default(constant(&S::break_mode)),
          json::field("lightBreakPosition", &S::light_break_position)
              .or_default(constant(&S::light_break_position)),
          json::field("breakDiscipline", &S::break_discipline).or_default(constant(&S::break_discipline)),
          json::field("dailyWorkLimitEnabled", &S::daily_work_limit_enabled)
              .or_default(constant(&S::daily_work_limit_enabled)),
          json::field("dailyWorkLimitHours", &S::daily_work_limit_hours)
              .or_default(constant(&S::daily_work_limit_hours)),
          json::field("soundClockOut", &S::sound_clock_out).or_default(default_sound_clock_out),
          json::field("onboardingCompleted", &S::onboarding_completed)
              .or_default(constant(&S::onboarding_completed)),
      });
  return schema;
}

}  // namespace halcyra
