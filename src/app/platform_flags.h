#pragma once

// Which platform the native side runs on, so that the pages offer only this platform's features (the
// settings page draws its own title bar and installs updates through the native command on Linux).

#include <optional>
#include <string_view>

#include "core/json/declare.h"

namespace halcyra {

struct PlatformFlags {
  bool is_gnome = false;
  bool is_linux = true;
  bool is_macos = false;
  bool is_windows = false;
  bool is_windows_store = false;

  bool operator==(const PlatformFlags&) const = default;
  static const json::RecordSchema<PlatformFlags>& json_schema();
};

// The flags for a desktop whose XDG_CURRENT_DESKTOP is `current_desktop`: a colon-separated list of
// desktop names, GNOME among them in any case ("ubuntu:GNOME", "GNOME-Classic:GNOME").
PlatformFlags platform_flags_for(std::optional<std::string_view> current_desktop);

// The flags of the desktop this process runs on.
PlatformFlags platform_flags();

}  // namespace halcyra
