#pragma once

// Launch at login: an XDG autostart entry, $XDG_CONFIG_HOME/autostart/org.halcyra.Halcyra.desktop, that
// starts the program's own file with "--minimized" when the user logs in. Enabling writes the entry
// atomically; disabling removes it.
//
// Page commands (main thread):
//   "plugin:autostart|enable"     -> null
//   "plugin:autostart|disable"    -> null
//   "plugin:autostart|is_enabled" -> boolean

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/paths.h"
#include "shell/shell.h"

namespace halcyra {

// One argument of an Exec= line, quoted as the Desktop Entry rules ask: in double quotes (with ", `, $
// and \ escaped by a backslash) when it holds a reserved character or is empty, as it is otherwise;
// "%" is doubled either way, since it would start a field code.
std::string quote_exec_argument(std::string_view argument);

// The value of an Exec= key: the quoted program and arguments separated by spaces, then escaped as a
// Desktop Entry string value (\\, \n, \t, \r), which the reader undoes before the quoting.
std::string exec_value(const std::filesystem::path& program, const std::vector<std::string>& arguments);

struct LaunchAtLoginConfig {
  std::filesystem::path entry_file;  // the autostart entry
  std::string app_name;              // its Name=
  std::filesystem::path program;     // the executable to start, an absolute path
  std::vector<std::string> arguments{"--minimized"};
};

// The autostart entry of this program: $XDG_CONFIG_HOME/autostart/<application id>.desktop (the
// configuration folder of `paths` lies in $XDG_CONFIG_HOME).
std::filesystem::path autostart_entry_file(const AppPaths& paths, std::string_view app_id);

// The whole entry. Fails when the name or a path or argument is not UTF-8, which a desktop entry must be.
std::expected<std::string, std::string> autostart_entry_text(const LaunchAtLoginConfig& config);

// Whether an entry's text leaves it switched on: it is not marked Hidden=true, and not switched off with
// X-GNOME-Autostart-enabled=false, as some desktops do instead of removing it.
bool autostart_entry_is_active(std::string_view entry_text);

class LaunchAtLogin {
 public:
  explicit LaunchAtLogin(LaunchAtLoginConfig config) : m_config(std::move(config)) {}

  // Writes the entry (only when its text differs from what is there).
  std::expected<void, std::string> enable();
  // Removes the entry; an entry that is not there is fine.
  std::expected<void, std::string> disable();
  // Whether an active entry is there.
  std::expected<bool, std::string> is_enabled() const;
  // enable() or disable(); what the set-up steps and the settings update call.
  std::expected<void, std::string> set_enabled(bool enabled) { return enabled ? enable() : disable(); }

  const LaunchAtLoginConfig& config() const { return m_config; }

 private:
  LaunchAtLoginConfig m_config;
};

// Registers the three commands and places the launch-at-login switch in the shell's managed state.
std::shared_ptr<LaunchAtLogin> register_autostart_extension(Shell& shell, LaunchAtLoginConfig config);

}  // namespace halcyra
