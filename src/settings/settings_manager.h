#pragma once

// Owns "settings.json" and the current AppSettings for the whole run: creates the file with the defaults
// on the first start, loads it at start-up, hands out copies, checks and applies every change and
// writes the file after each accepted one. The file is read only at start-up; changes that someone else
// makes to it later are not seen and are overwritten by the next accepted update.
//
// Locking: the application state keeps the one manager behind a mutex of its own. Callers hold that
// mutex around each call (get_settings or update_settings) and release it afterwards; it is held during
// the file write of update_settings, so writes are serialised and a reader waits while one is in
// progress. The manager never takes that outer mutex. Inside, the record has its own lock, taken after
// the outer one and held only while the record is copied or replaced, never during file input or output.
// A typical reader takes the outer lock, calls get_settings, releases the lock and works on its copy.
//
// The manager only stores the record. Handing new values to the timer, the presence detectors, the
// shortcuts, launch at login or the mini panel is the callers' work. It sends no events and starts no
// threads.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "settings/app_settings.h"

namespace halcyra {

inline constexpr std::string_view kSettingsFileName = "settings.json";
// A settings file is a few kilobytes; one larger than this is no settings file, and is refused rather than
// read into memory.
inline constexpr std::size_t kSettingsFileMaxBytes = std::size_t{16} << 20;

// The longest locale an update stores, in characters: more than any language tag takes.
inline constexpr std::size_t kMaxLocaleLength = 64;
inline constexpr std::string_view kLocaleTooLong = "Locale must be at most 64 characters long";

// The checks an update has to pass, in this order; the first failure's text is the error. Working hours
// are checked only while they are on, and then only the sub-record that the mode selects; the locale only
// for its length. Refusals other than a bad time text are also logged as warnings. Nothing else is
// range-checked.
[[nodiscard]] std::expected<void, std::string> validate_settings(const AppSettings& settings);

class SettingsManager {
 public:
  // Creates `data_dir` when missing, then loads "settings.json" from it, or writes the defaults there
  // when the file does not exist. A file without the key "onboardingCompleted" comes from a version
  // before onboarding existed: its user is marked as onboarded and the file rewritten. Any other failure
  // (the file cannot be read or queried, is not JSON, is not a settings record, or cannot be written)
  // is returned as text, and an existing file is never replaced or repaired.
  [[nodiscard]] static std::expected<SettingsManager, std::string> create(
      const std::filesystem::path& data_dir);

  // A full copy of the current settings.
  AppSettings get_settings() const;

  // Checks the new settings (validate_settings) and writes them to the file; only then do they become
  // current. A refusal or a failed write (its error is returned) changes nothing, in memory or on disk.
  [[nodiscard]] std::expected<void, std::string> update_settings(AppSettings settings);

  // Writes one record to one path, pretty-printed, replacing the file atomically. Logs nothing on
  // failure; the error is the operating system's text.
  [[nodiscard]] static std::expected<void, std::string> save_to_file(const std::filesystem::path& path,
                                                                     const AppSettings& settings);

  const std::filesystem::path& path() const { return m_path; }

 private:
  struct Guarded {
    mutable std::mutex mutex;
    AppSettings settings;
  };

  SettingsManager(std::filesystem::path path, AppSettings settings);

  static std::expected<AppSettings, std::string> load_from_file(const std::filesystem::path& path);

  std::filesystem::path m_path;
  std::unique_ptr<Guarded> m_current;
};

}  // namespace halcyra
