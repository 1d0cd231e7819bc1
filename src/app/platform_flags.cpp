/*
 * Works out the platform flags and their JSON form. Only is_gnome is computed, from the names in
 * XDG_CURRENT_DESKTOP; the other flags keep the defaults of the struct.
 */
#include "app/platform_flags.h"

#include <cstdlib>

#include "core/json/record.h"
#include "core/text.h"

namespace halcyra {

const json::RecordSchema<PlatformFlags>& PlatformFlags::json_schema() {
  static const json::RecordSchema<PlatformFlags> schema(
      "PlatformFlags",
      {json::field("isGnome", &PlatformFlags::is_gnome), json::field("isLinux", &PlatformFlags::is_linux),
       json::field("isMacos", &PlatformFlags::is_macos), json::field("isWindows", &PlatformFlags::is_windows),
       json::field("isWindowsStore", &PlatformFlags::is_windows_store)});
  return schema;
}

PlatformFlags platform_flags_for(std::optional<std::string_view> current_desktop) {
  PlatformFlags flags;
  std::string_view rest = current_desktop.value_or("");
  // Stops at the first match or when the list is used up. "ubuntu:GNOME" is tried as "ubuntu",
  // then as "gnome". Whole names are compared, so "GNOME-Classic" alone does not count, and an
  // unset variable gives no names.
  while (!rest.empty() && !flags.is_gnome) {
    const auto colon = rest.find(':');
    const std::string_view name = rest.substr(0, colon);
    flags.is_gnome = to_lower_ascii(trim(name)) == "gnome";
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return flags;
}

PlatformFlags platform_flags() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  return platform_flags_for(desktop == nullptr ? std::nullopt : std::optional<std::string_view>(desktop));
}

}  // namespace halcyra
