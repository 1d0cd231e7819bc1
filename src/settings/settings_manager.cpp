#include "settings/settings_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <system_error>
#include <vector>

#include "core/file_io.h"
#include "core/json/json.h"
#include "core/log.h"

namespace halcyra {
namespace {

constexpr std::string_view kTarget = "halcyra_lib::settings";

// A refusal that is also worth a warning in the log.
std::unexpected<std::string> refuse(std::string_view message, std::vector<log::Field> fields) {
  log::warn(kTarget, message, std::move(fields));
  return std::unexpected(std::string(message));
}

std::expected<void, std::string> validate_working_hours(const WorkingHoursConfig& hours) {
  if (!hours.enabled) {
    return {};
  }
  if (hours.mode == WorkingHoursMode::Simple) {
    if (auto valid = hours.simple.time_range.validate(); !valid) {
      return valid;
    }
    if (hours.simple.active_days.empty()) {
      return refuse("At least one day must be selected for working hours", {});
    }
    return {};
  }
  static constexpr std::array kWeek{DayOfWeek::Monday,   DayOfWeek::Tuesday, DayOfWeek::Wednesday,
                                    DayOfWeek::Thursday, DayOfWeek::Friday,  DayOfWeek::Saturday,
                                    DayOfWeek::Sunday};
  bool any_day = false;
  for (DayOfWeek day : kWeek) {
    any_day = any_day || hours.advanced.day(day).has_value();
  }
  if (!any_day) {
    return refuse("At least one day must be configured in advanced mode", {});
  }
  for (DayOfWeek day : kWeek) {
    if (const auto& range = hours.advanced.day(day)) {
      if (auto valid = range->validate(); !valid) {
        return valid;
      }
    }
  }
  return {};
}

std::string path_text(const std::filesystem::path& path) {
  return path.string();
}

// Characters, not bytes: every byte but the continuation bytes of UTF-8 starts one.
std::uint64_t character_count(std::string_view text) {
  return static_cast<std::uint64_t>(std::count_if(
      text.begin(), text.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

}  // namespace

std::expected<void, std::string> validate_settings(const AppSettings& s) {
  if (auto hours = validate_working_hours(s.working_hours); !hours) {
    return hours;
  }
  if (s.work_duration_minutes == 0 || s.short_break_minutes == 0 || s.long_break_minutes == 0) {
    return refuse("Duration values must be greater than 0", {{"work_minutes", s.work_duration_minutes},
                                                             {"short_break_minutes", s.short_break_minutes},
                                                             {"long_break_minutes", s.long_break_minutes}});
  }
  if (s.breaks_until_long == 0) {
    return refuse("Breaks until long break must be greater than 0",
                  {{"breaks_until_long", s.breaks_until_long}});
  }
  if (s.posture_flash_duration_ms < 50 || s.posture_flash_duration_ms > 10000) {
    return refuse("Posture flash duration must be between 50 and 10000 milliseconds",
                  {{"posture_flash_ms", s.posture_flash_duration_ms}});
  }
  if (s.pre_break_warning_seconds < 1 || s.pre_break_warning_seconds > 600) {
    return refuse("Pre-break warning seconds must be between 1 and 600",
                  {{"pre_break_warning_seconds", s.pre_break_warning_seconds}});
  }
  if (s.idle_pause_after_seconds == 0) {
    return refuse("Idle pause threshold must be greater than 0",
                  {{"idle_pause_after_seconds", s.idle_pause_after_seconds}});
  }
  if (s.idle_reset_after_minutes == 0) {
    return refuse("Idle reset threshold must be greater than 0",
                  {{"idle_reset_after_minutes", s.idle_reset_after_minutes}});
  }
  // In 64 bits: minutes near the 32-bit limit must not wrap around into a small number of seconds.
  if (std::uint64_t{s.idle_pause_after_seconds} >= std::uint64_t{s.idle_reset_after_minutes} * 60) {
    return refuse("Idle reset threshold must be longer than pause threshold",
                  {{"idle_pause_after_seconds", s.idle_pause_after_seconds},
                   {"idle_reset_after_minutes", s.idle_reset_after_minutes}});
  }
  if (s.daily_work_limit_enabled && (s.daily_work_limit_hours < 1.0f || s.daily_work_limit_hours > 16.0f)) {
    return refuse("Daily work limit must be between 1 and 16 hours",
                  {{"daily_work_limit_hours", s.daily_work_limit_hours}});
  }
  // Any tag is stored as given, one the program has no texts for included; only text longer than any
  // language tag is refused, since it would be written to the file and sent to every page.
  if (const std::uint64_t length = character_count(s.locale); length > kMaxLocaleLength) {
    return refuse(kLocaleTooLong, {{"locale_length", length}});
  }
  return {};
}

SettingsManager::SettingsManager(std::filesystem::path path, AppSettings settings)
    : m_path(std::move(path)), m_current(std::make_unique<Guarded>()) {
  m_current->settings = std::move(settings);
}

std::expected<SettingsManager, std::string> SettingsManager::create(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) {
    return std::unexpected(os_error_text(ec.value()));
  }
  log::debug(kTarget, "Ensured settings directory exists", {{"dir", path_text(data_dir)}});

  std::filesystem::path path = data_dir / kSettingsFileName;
  if (const std::size_t removed = remove_abandoned_temporaries(path); removed > 0) {
    log::info(kTarget, "Removed unfinished settings files of an earlier run", {{"count", removed}});
  }

  // Only a file that is not there means a first start. Any other failure to look at it (permissions, a
  // broken link, an I/O error) must stop start-up rather than replace the user's settings with defaults.
  auto exists = file_exists(path);
  if (!exists) {
    return std::unexpected(std::move(exists.error()));
  }
  if (!*exists) {
    AppSettings defaults = AppSettings::defaults();
    if (auto saved = save_to_file(path, defaults); !saved) {
      return std::unexpected(std::move(saved.error()));
    }
    log::info(kTarget, "Created default settings file with defaults", {{"path", path_text(path)}});
    return SettingsManager(std::move(path), std::move(defaults));
  }

  auto text = read_text_file(path, kSettingsFileMaxBytes);
  if (!text) {
    return std::unexpected(std::move(text.error()));
  }
  auto value = json::parse(*text);
  if (!value) {
    return std::unexpected(fmt::format("Failed to parse settings JSON: {}", value.error()));
  }
  const bool has_onboarding_key = value->is_object() && value->contains("onboardingCompleted");

  auto settings = load_from_file(path);
  if (!settings) {
    return std::unexpected(std::move(settings.error()));
  }
  log::info(kTarget, "Loaded settings from disk", {{"path", path_text(path)}});

  // Files from before the first-run wizard existed lack the key; their users are set up already and must
  // not be sent through the wizard. A file that has the key keeps its value, whatever it is.
  if (!has_onboarding_key) {
    settings->onboarding_completed = true;
    if (auto saved = save_to_file(path, *settings); !saved) {
      return std::unexpected(std::move(saved.error()));
    }
    log::info(kTarget, "Marked onboarding as completed for legacy user (field was missing)");
  }
  return SettingsManager(std::move(path), std::move(*settings));
}

std::expected<AppSettings, std::string> SettingsManager::load_from_file(const std::filesystem::path& path) {
  log::debug(kTarget, "Reading settings file", {{"path", path_text(path)}});
  auto text = read_text_file(path, kSettingsFileMaxBytes);
  if (!text) {
    return std::unexpected(std::move(text.error()));
  }
  auto settings = json::from_text<AppSettings>(*text);
  if (!settings) {
    return std::unexpected(fmt::format("Failed to parse settings: {}", settings.error()));
  }
  return settings;
}

std::expected<void, std::string> SettingsManager::save_to_file(const std::filesystem::path& path,
                                                               const AppSettings& settings) {
  log::debug(kTarget, "Persisting settings to disk", {{"path", path_text(path)}});
  // Replaced atomically: a crash half-way through a save must leave a file that the next start can read.
  return write_file_atomically(path, json::to_text(settings, json::Style::Pretty));
}

AppSettings SettingsManager::get_settings() const {
  std::lock_guard lock(m_current->mutex);
  return m_current->settings;
}

std::expected<void, std::string> SettingsManager::update_settings(AppSettings settings) {
  log::info(kTarget, "Applying settings update",
            {
                {"work_minutes", settings.work_duration_minutes},
                {"short_break_minutes", settings.short_break_minutes},
                {"long_break_minutes", settings.long_break_minutes},
                {"breaks_until_long", settings.breaks_until_long},
                {"posture_enabled", settings.posture_reminder_enabled},
                {"posture_minutes", settings.posture_reminder_minutes},
                {"posture_flash_ms", settings.posture_flash_duration_ms},
                {"pre_break_warning_seconds", settings.pre_break_warning_seconds},
                {"pre_break_notification_enabled", settings.pre_break_notification_enabled},
                {"cursor_badge_enabled", settings.cursor_badge_enabled},
                {"autostart_enabled", settings.autostart_enabled},
                {"mini_panel_enabled", settings.mini_panel_enabled},
                {"theme", settings.theme},
                {"custom_background", settings.custom_background_path.value_or("none")},
                {"locale", settings.locale},
                {"idle_pause_after_seconds", settings.idle_pause_after_seconds},
                {"idle_reset_after_minutes", settings.idle_reset_after_minutes},
                {"pause_breaks_on_activity", settings.pause_breaks_on_activity},
            });

  if (auto valid = validate_settings(settings); !valid) {
    return valid;
  }

  // Written first and outside the record's lock: readers never wait for the disk, and a change that could
  // not be saved was refused. It is not put in force, so no later save writes it behind the user's back.
  if (auto saved = save_to_file(m_path, settings); !saved) {
    return saved;
  }
  {
    std::lock_guard lock(m_current->mutex);
    m_current->settings = std::move(settings);
  }
  log::info(kTarget, "Settings updated and persisted to disk", {{"path", path_text(m_path)}});
  return {};
}

}  // namespace halcyra
