#pragma once

// The per-user folders of the program, derived from its application identifier the XDG way.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halcyra {

inline constexpr std::string_view kAppIdentifier = "org.halcyra.Halcyra";

struct AppPaths {
  std::filesystem::path data_dir;     // settings.json, statistics.json, backgrounds/, the instance lock
  std::filesystem::path config_dir;   // .window-state.json
  std::filesystem::path log_dir;      // one log file per day; empty: nowhere
  std::filesystem::path runtime_dir;  // the tray icon's pictures (private to the user)
  std::filesystem::path cache_dir;    // updates/: downloaded updates (private to the user)

  // From $XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_STATE_HOME, $XDG_RUNTIME_DIR and $XDG_CACHE_HOME, with the
  // XDG defaults under $HOME when a variable is unset, empty or not absolute.
  static AppPaths for_app(std::string_view app_id = kAppIdentifier);
  // The same from a given home folder, none when it cannot be determined: the log folder is then "logs"
  // in the working folder (unless $XDG_STATE_HOME names one), and the other folders hang off the root.
  static AppPaths for_home(std::string_view app_id, const std::optional<std::filesystem::path>& home);

  // Everything under one folder; for tests.
  static AppPaths under(const std::filesystem::path& root);
};

}  // namespace halcyra
