#include "core/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace halcyra {
namespace {

std::optional<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return home;
  }
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return std::nullopt;
}

// The XDG rule: a relative path in one of these variables is invalid and is ignored.
std::filesystem::path xdg_dir(const char* variable, const std::filesystem::path& fallback) {
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return value;
  }
  return fallback;
}

}  // namespace

AppPaths AppPaths::for_app(std::string_view app_id) {
  return for_home(app_id, home_dir());
}

AppPaths AppPaths::for_home(std::string_view app_id, const std::optional<std::filesystem::path>& known_home) {
  const std::filesystem::path home = known_home.value_or("/");
  const std::string id(app_id);
  AppPaths paths;
  paths.data_dir = xdg_dir("XDG_DATA_HOME", home / ".local/share") / id;
  paths.config_dir = xdg_dir("XDG_CONFIG_HOME", home / ".config") / id;
  if (known_home || !xdg_dir("XDG_STATE_HOME", {}).empty()) {
    paths.log_dir = xdg_dir("XDG_STATE_HOME", home / ".local/state") / id / "logs";
  } else {
    // Without a home folder the logs go to "logs" in the working folder, and nowhere when that is
    // unknown too.
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    paths.log_dir = error ? std::filesystem::path() : working / "logs";
  }
  // Without a runtime folder the tray's pictures go to a folder of the user's own under the cache folder,
  // which (unlike /tmp) nobody else can write to. Nothing that guards the data folder lives here: the
  // runtime folder depends on how the program was started (su, ssh and cron leave it unset), the data
  // folder does not.
  paths.cache_dir = xdg_dir("XDG_CACHE_HOME", home / ".cache") / id;
  std::filesystem::path runtime = xdg_dir("XDG_RUNTIME_DIR", {});
  paths.runtime_dir = runtime.empty() ? paths.cache_dir / "run" : runtime / id;
  return paths;
}

AppPaths AppPaths::under(const std::filesystem::path& root) {
  return AppPaths{root / "data", root / "config", root / "logs", root / "run", root / "cache"};
}

}  // namespace halcyra
