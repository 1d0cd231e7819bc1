#include "shell/extensions/autostart.h"

#include <fmt/format.h>

#include "core/commands.h"
#include "core/file_io.h"
#include "core/log.h"
#include "core/text.h"
#include "shell/extensions/extension_support.h"

namespace halcyra {
namespace {

constexpr std::string_view kReservedCharacters = " \t\n\"'\\><~|&;$*?#()`";

// The escapes of a Desktop Entry string value.
std::string escape_value(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// The key's value in the main group of an entry, with white space around the "=" ignored.
std::optional<std::string_view> main_group_value(std::string_view text, std::string_view key) {
  bool in_main_group = false;
  std::optional<std::string_view> value;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with('[')) {
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    const auto equals = line.find('=');
    if (!in_main_group || line.starts_with('#') || equals == std::string_view::npos) {
      continue;
    }
    if (trim(line.substr(0, equals)) == key) {
      value = trim(line.substr(equals + 1));
    }
  }
  return value;
}

}  // namespace

std::string quote_exec_argument(std::string_view argument) {
  const bool quoted =
      argument.empty() || argument.find_first_of(kReservedCharacters) != std::string_view::npos;
  std::string text;
  if (quoted) {
    text += '"';
  }
  for (const char c : argument) {
    if (c == '%') {
      text += "%%";
      continue;
    }
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      text += '\\';
    }
    text += c;
  }
  if (quoted) {
    text += '"';
  }
  return text;
}

std::string exec_value(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  std::string line = quote_exec_argument(program.string());
  for (const auto& argument : arguments) {
    line += ' ';
    line += quote_exec_argument(argument);
  }
  return escape_value(line);
}

std::filesystem::path autostart_entry_file(const AppPaths& paths, std::string_view app_id) {
  return paths.config_dir.parent_path() / "autostart" / (std::string(app_id) + ".desktop");
}

std::expected<std::string, std::string> autostart_entry_text(const LaunchAtLoginConfig& config) {
  if (!is_valid_utf8(config.app_name) || !is_valid_utf8(config.program.string())) {
    return std::unexpected(fmt::format("The program's name or path is not valid UTF-8: {}",
                                       debug_quoted(config.program.string())));
  }
  for (const auto& argument : config.arguments) {
    if (!is_valid_utf8(argument)) {
      return std::unexpected(
          fmt::format("A start-up argument is not valid UTF-8: {}", debug_quoted(argument)));
    }
  }
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name={}\n"
      "Exec={}\n"
      "Terminal=false\n",
      escape_value(config.app_name), exec_value(config.program, config.arguments));
}

bool autostart_entry_is_active(std::string_view entry_text) {
  const auto hidden = main_group_value(entry_text, "Hidden");
  const auto gnome_enabled = main_group_value(entry_text, "X-GNOME-Autostart-enabled");
  return !(hidden && *hidden == "true") && !(gnome_enabled && *gnome_enabled == "false");
}

std::expected<void, std::string> LaunchAtLogin::enable() {
  auto text = autostart_entry_text(m_config);
  if (!text) {
    return std::unexpected(text.error());
  }
  if (auto exists = file_exists(m_config.entry_file); exists && *exists) {
    if (auto current = read_file(m_config.entry_file); current && *current == *text) {
      return {};
    }
  }
  if (auto written = write_file_atomically(m_config.entry_file, *text); !written) {
    return std::unexpected(fmt::format("Cannot write {}: {}", m_config.entry_file.string(), written.error()));
  }
  log::info(kExtensionLog, "Launch at login enabled", {{"entry", m_config.entry_file.string()}});
  return {};
}

std::expected<void, std::string> LaunchAtLogin::disable() {
  std::error_code error;
  const bool removed = std::filesystem::remove(m_config.entry_file, error);
  if (error) {
    return std::unexpected(
        fmt::format("Cannot remove {}: {}", m_config.entry_file.string(), os_error_text(error.value())));
  }
  if (removed) {
    log::info(kExtensionLog, "Launch at login disabled", {{"entry", m_config.entry_file.string()}});
  }
  return {};
}

std::expected<bool, std::string> LaunchAtLogin::is_enabled() const {
  auto exists = file_exists(m_config.entry_file);
  if (!exists) {
    return std::unexpected(exists.error());
  }
  if (!*exists) {
    return false;
  }
  auto text = read_file(m_config.entry_file);
  if (!text) {
    return std::unexpected(fmt::format("Cannot read {}: {}", m_config.entry_file.string(), text.error()));
  }
  return autostart_entry_is_active(*text);
}

std::shared_ptr<LaunchAtLogin> register_autostart_extension(Shell& shell, LaunchAtLoginConfig config) {
  auto launch = std::make_shared<LaunchAtLogin>(std::move(config));
  shell.add_plugin_command("plugin:autostart|enable", CommandThread::Main,
                           [launch](CommandContext&) -> CommandReply {
                             HALCYRA_TRY_VOID(launch->enable());
                             return reply_null();
                           });
  shell.add_plugin_command("plugin:autostart|disable", CommandThread::Main,
                           [launch](CommandContext&) -> CommandReply {
                             HALCYRA_TRY_VOID(launch->disable());
                             return reply_null();
                           });
  shell.add_plugin_command("plugin:autostart|is_enabled", CommandThread::Main,
                           [launch](CommandContext&) -> CommandReply {
                             HALCYRA_TRY(enabled, launch->is_enabled());
                             return reply_json(*enabled);
                           });
  shell.state().manage(launch);
  return launch;
}

}  // namespace halcyra
