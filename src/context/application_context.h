#pragma once

// Everything the program hands to the window shell when it starts: the declared configuration, the
// package identity, the default window icon, the window permission set, the embedded web assets and the
// page-interface scripts. It is built once, at start-up, on a thread of its own, and only read afterwards.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "context/app_configuration.h"
#include "context/asset_table.h"
#include "context/embedded_data.h"
#include "context/permission_authority.h"

namespace halcyra::context {

struct WindowIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;  // rows from the top, 4 bytes per pixel

  bool operator==(const WindowIcon& other) const {
    return width == other.width && height == other.height && rgba.data() == other.rgba.data() &&
           rgba.size() == other.rgba.size();
  }
};

struct ApplicationContext {
  AppConfiguration configuration;
  PackageIdentity package;
  std::optional<WindowIcon> app_icon;  // none: windows use the default window icon
  WindowIcon default_window_icon;
  std::optional<WindowIcon> tray_icon;  // none: the program builds its own tray at start-up
  PermissionAuthority permissions;
  AssetTable assets;
  // Injected in this order into every web view, after the window shell's own transport script and
  // before the page's scripts.
  std::span<const std::string_view, kPageInterfaceScriptCount> page_interface_scripts;
};

// Builds the context from the program's constants. On this data it cannot fail except by running out
// of memory; the error result exists for the parses and pattern compilations that a future edit could
// break.
[[nodiscard]] std::expected<ApplicationContext, std::string> build_context();

// The line written to standard error when the context cannot be built.
inline constexpr std::string_view kContextFailureMessage =
    "halcyra: the generated application context failed during its creation";
inline constexpr int kContextFailureExitStatus = 101;
// The start of the line written to standard error when the construction thread cannot be started; the
// system's error follows.
inline constexpr std::string_view kThreadFailureMessage = "unable to create thread with 8MiB stack";
// Size of the construction thread's stack.
inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;

// What main() calls first: runs `build` on a thread with an 8 MiB stack and waits for it. If the thread
// cannot be started, writes kThreadFailureMessage and the system's error on one line; if the construction
// fails, writes kContextFailureMessage and the reason on one line. Either way the process ends with
// status 101 before anything else of start-up (logging included) runs.
ApplicationContext build_context_or_exit(
    const std::function<std::expected<ApplicationContext, std::string>()>& build = build_context);

}  // namespace halcyra::context
