#pragma once

// The whole user configuration: one flat record of 42 fields, stored in "settings.json", answered by the
// settings commands and copied by every part of the program that needs a setting. It is a plain value:
// copying it copies every text, list and the working hours, so a copy never changes under its holder.
//
// JSON form (through core/json): each member's key is its name in camelCase (`work_duration_minutes` is
// "workDurationMinutes"); keys are written in declaration order. Reading takes an object or an array of
// the fields in that order, from text (json::from_text<AppSettings>, errors with their position) or from
// a parsed value (json::from_value<AppSettings>). Absent keys take their defaults, except the nine
// required ones (workDurationMinutes, shortBreakMinutes, longBreakMinutes, breaksUntilLong,
// postureReminderMinutes, postureReminderEnabled, theme, skipBreakEnabled, snoozeDurationMinutes).
// A present null in an optional text is none, while the absent key gives that field's default: a cleared
// shortcut stays cleared. Reading checks JSON types only; the value ranges are checked when an update is
// applied (SettingsManager::update_settings), never when the file is loaded.
//
// Writing: json::to_text(settings, json::Style::Pretty) for the file, json::Style::Compact for replies.
// Every key is written, none as null.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/declare.h"
#include "settings/working_hours.h"

namespace halcyra {

enum class BreakMode : std::uint8_t { Fullscreen, Light };

// In order of strictness.
enum class BreakDiscipline : std::uint8_t { Relaxed, Balanced, Strict };

enum class LightBreakPosition : std::uint8_t { TopLeft, TopRight, BottomRight, BottomLeft, Center };

// How a log record shows a discipline: "Relaxed", "Balanced", "Strict".
std::string_view debug_name(BreakDiscipline discipline);

struct AppSettings {
  // `AppSettings{}` holds the constant defaults but an empty `locale`; use defaults() for the real ones.
  std::uint32_t work_duration_minutes = 25;
  std::uint32_t short_break_minutes = 5;
  std::uint32_t long_break_minutes = 15;
  std::uint32_t breaks_until_long = 4;
  std::uint32_t posture_reminder_minutes = 10;
  bool posture_reminder_enabled = true;
  std::uint32_t posture_flash_duration_ms = 600;
  std::uint32_t pre_break_warning_seconds = 25;
  bool pre_break_notification_enabled = true;
  bool cursor_badge_enabled = true;
  bool autostart_enabled = true;
  bool mini_panel_enabled = false;
  // "random", "forest", "ocean", "mountains", "desert" or "custom"; not checked.
  std::string theme = "forest";
  std::optional<std::string> custom_background_path;
  // Stored and passed on; skipping is governed by `break_discipline`.
  bool skip_break_enabled = true;
  std::uint32_t snooze_duration_minutes = 2;
  std::string locale;
  std::uint32_t idle_pause_after_seconds = 30;
  std::uint32_t idle_reset_after_minutes = 5;
  bool pause_breaks_on_activity = true;
  bool meeting_detection_enabled = false;
  std::vector<std::string> excluded_microphones;
  std::vector<std::string> excluded_cameras;
  bool sound_enabled = true;
  std::uint32_t sound_volume = 70;  // percent
  std::string sound_break_start = "chime";
  std::string sound_break_end = "bell";
  std::string sound_posture = "ping";
  std::string sound_prebreak = "soft";
  bool shortcuts_enabled = false;
  // None: no shortcut.
  std::optional<std::string> shortcut_pause_resume = "CmdOrCtrl+Shift+P";
  std::optional<std::string> shortcut_skip_break = "CmdOrCtrl+Shift+S";
  std::optional<std::string> shortcut_open_settings = "CmdOrCtrl+Shift+R";
  std::optional<std::string> shortcut_no_interruptions;
  WorkingHoursConfig working_hours = default_working_hours();
  BreakMode break_mode = BreakMode::Fullscreen;
  LightBreakPosition light_break_position = LightBreakPosition::Center;
  BreakDiscipline break_discipline = BreakDiscipline::Relaxed;
  bool daily_work_limit_enabled = true;
  float daily_work_limit_hours = 8.0f;
  std::string sound_clock_out = "bell";
  bool onboarding_completed = false;

  // Every field at its default; asks the system for its preferred locale on every call.
  static AppSettings defaults();

  bool operator==(const AppSettings&) const = default;
  static const json::RecordSchema<AppSettings>& json_schema();
};

// The defaults that reading gives absent keys. Each call makes a new value.
std::string default_locale();
std::string default_sound_break_start();
std::string default_sound_break_end();
std::string default_sound_clock_out();
std::string default_sound_posture();
std::string default_sound_prebreak();
std::optional<std::string> default_shortcut_pause_resume();
std::optional<std::string> default_shortcut_skip_break();
std::optional<std::string> default_shortcut_open_settings();

// The program speaks English and Spanish: "es-ES" for any system locale that begins with "es" (after
// trimming, in any case), "en-US" for everything else and for none.
std::string locale_tag_for(std::optional<std::string_view> system_locale);

// The system's preferred locale for messages: the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty ("es_MX.UTF-8"), or none.
std::optional<std::string> system_preferred_locale();

// Tests choose what the system answers for as long as the returned object lives.
class ScopedSystemLocale {
 public:
  explicit ScopedSystemLocale(std::optional<std::string> answer);
  ~ScopedSystemLocale();
  ScopedSystemLocale(const ScopedSystemLocale&) = delete;
  ScopedSystemLocale& operator=(const ScopedSystemLocale&) = delete;

 private:
  std::optional<std::optional<std::string>> m_previous;
};

}  // namespace halcyra

template <>
struct halcyra::json::EnumTraits<halcyra::BreakMode> {
  static constexpr std::string_view type_name = "BreakMode";
  static constexpr std::array<std::string_view, 2> names{"fullscreen", "light"};
};

template <>
struct halcyra::json::EnumTraits<halcyra::BreakDiscipline> {
  static constexpr std::string_view type_name = "BreakDiscipline";
  static constexpr std::array<std::string_view, 3> names{"relaxed", "balanced", "strict"};
};

template <>
struct halcyra::json::EnumTraits<halcyra::LightBreakPosition> {
  static constexpr std::string_view type_name = "LightBreakPosition";
  static constexpr std::array<std::string_view, 5> names{"top-left", "top-right", "bottom-right",
                                                         "bottom-left", "center"};
};
