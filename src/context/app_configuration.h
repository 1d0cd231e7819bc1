#pragma once

// The application's declared configuration: identity, the one window that the window shell creates by
// itself, the security, build and packaging settings, and the settings of the window-shell extensions
// (only the updater has any). All of it is constant data of the program; nothing is read from a file.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/semver.h"

namespace halcyra::context {

// A URL taken apart once, when the configuration is built.
struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;

  std::string text() const;  // "http://localhost:1420/"
  bool operator==(const ParsedUrl&) const = default;
};

// Parses an absolute URL (no base); the error names what the parser rejected.
[[nodiscard]] std::expected<ParsedUrl, std::string> parse_url(std::string_view text);

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// What a window loads: a route of the embedded pages ("/settings") or an external address.
struct WindowUrl {
  enum class Kind : std::uint8_t { AppRoute, External };
  Kind kind = Kind::AppRoute;
  std::string value = "index.html";
  bool operator==(const WindowUrl&) const = default;
};

struct OverflowMargin {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const OverflowMargin&) const = default;
};

struct WindowEffects {
  std::vector<std::string> effects;
  std::optional<std::string> state;
  std::optional<double> radius;
  std::optional<Rgba> color;
  bool operator==(const WindowEffects&) const = default;
};

enum class WindowTheme : std::uint8_t { Light, Dark };
enum class TitleBarStyle : std::uint8_t { Visible, Transparent, Overlay };
enum class BackgroundThrottling : std::uint8_t { Disabled, Suspend, Throttle };
enum class ScrollBarStyle : std::uint8_t { Default, FluentOverlay };

// A window that the window shell creates from the configuration. Every member starts at the window
// shell's default (logical pixels for positions and sizes; nullopt is "not set").
struct DeclaredWindow {
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<std::variant<bool, OverflowMargin>> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "Halcyra";
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<WindowTheme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  std::optional<std::array<double, 2>> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<Rgba> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;

  bool operator==(const DeclaredWindow&) const = default;
};

// The one declared window: the settings window, created hidden at start-up and shown by the program.
DeclaredWindow settings_window_declaration();

struct SecuritySettings {
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  bool disable_csp_additions = false;
  // Pages may not read files directly through a file protocol.
  bool file_protocol_enabled = false;
  std::vector<std::string> file_protocol_allowed_paths;
  // Page calls go straight to the command dispatcher: there is no isolation layer.
  bool isolation = false;
  std::vector<std::string> capabilities;  // grants come from the window permission set instead
  std::map<std::string, std::string> extra_headers;
  bool operator==(const SecuritySettings&) const = default;
};

struct ApplicationSection {
  std::vector<DeclaredWindow> windows;
  SecuritySettings security;
  bool has_tray_icon = false;  // the program builds its own tray at start-up
  bool private_window_api = false;
  bool global_page_interface = true;  // the page-interface scripts go into every page
  bool gtk_application_id = false;
  bool operator==(const ApplicationSection&) const = default;
};

struct BuildSection {
  std::optional<std::string> runner;
  ParsedUrl dev_url;                  // the pages' development server; never contacted by the built program
  std::string frontend = "../build";  // the page build's output, relative to the configuration's folder
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::vector<std::string>> features;
  bool remove_unused_commands = false;
  std::vector<std::string> additional_watch_folders;
  bool operator==(const BuildSection&) const = default;
};

struct BundleSettings {
  std::string targets = "all";
  std::vector<std::string> icons;
  std::optional<std::vector<std::string>> resources;
  std::optional<std::vector<std::string>> external_programs;
  std::optional<std::vector<std::string>> file_associations;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> license_file;
  std::optional<std::string> category;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::uint32_t android_min_sdk_version = 24;
  std::optional<std::uint32_t> android_version_code;
  bool operator==(const BundleSettings&) const = default;
};

// Extension settings: each window-shell extension receives its JSON value by name.
using ExtensionSettings = std::map<std::string, nlohmann::json>;

struct AppConfiguration {
  std::optional<std::string> schema;
  std::optional<std::string> product_name;
  std::optional<std::string> main_program_name;
  std::optional<std::string> version;
  std::string identifier;
  ApplicationSection app;
  BuildSection build;
  BundleSettings bundle;
  ExtensionSettings extensions;
  bool operator==(const AppConfiguration&) const = default;
};

// The updater's settings, stored as {"endpoints": [...], "pubkey": "..."} under "updater".
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  nlohmann::json to_json() const;
};

// The updater settings built into this program (endpoint and key come from the build settings).
UpdaterSettings built_in_updater_settings();

// Whether the program registers the updater: the "updater" entry holds an "endpoints" list with at least
// one text that is not blank. Any other shape (no entry, no list, an empty list, only blank or non-text
// members) leaves the updater off.
bool is_updater_enabled(const ExtensionSettings& extensions);

// The declared configuration, with its development URL parsed.
[[nodiscard]] std::expected<AppConfiguration, std::string> make_app_configuration();

struct PackageIdentity {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view program_name;
  bool operator==(const PackageIdentity&) const = default;
};

// The package identity, with its version parsed from the declared version text.
[[nodiscard]] std::expected<PackageIdentity, std::string> make_package_identity();

}  // namespace halcyra::context
