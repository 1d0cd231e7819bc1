#pragma once

// Bringing the settings window to the user: the window shell makes it hidden at start-up and closing it
// only hides it, so it lives for the whole run. Showing it un-minimises, shows and focuses it, moves its
// page to the requested route, and reports the opening as the usage event "app_opened" with who asked.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine_host.h"
#include "shell/shell.h"

namespace halcyra {

// A route cut at its first "#" and then at its first "?". An absent query or fragment differs from an
// empty one: "/settings?" has an empty query, "/settings" none.
struct RouteParts {
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool operator==(const RouteParts&) const = default;
};
RouteParts split_route(std::string_view route);

// An absolute address, cut into its parts: "scheme:[//authority]path[?query][#fragment]".
struct UrlParts {
  std::string scheme;                    // lower case
  std::optional<std::string> authority;  // host and port, after "//"
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  std::string text() const;
  bool operator==(const UrlParts&) const = default;
};
// None for a text that is no absolute address.
std::optional<UrlParts> parse_url(std::string_view url);

// The address the page goes to for `route`: the base's scheme and authority with the route's path,
// query and fragment, each percent-encoded where the address rules ask for it. A page still on an
// "about:" address is based on the origin of our pages instead.
UrlParts navigation_target(const UrlParts& current, const RouteParts& route);

// The fallback that moves a page whose address cannot be read: the route goes in as a JSON string
// literal, so no route can end the string and run code of its own.
std::string navigation_fallback_script(std::string_view route);

// The settings window as the show sequence sees it. Each request reports success or the window shell's
// error.
class SettingsWindowControl {
 public:
  virtual ~SettingsWindowControl() = default;

  virtual std::expected<bool, std::string> is_visible() = 0;
  virtual std::expected<bool, std::string> is_minimized() = 0;
  virtual std::expected<void, std::string> unminimize() = 0;
  virtual std::expected<void, std::string> show() = 0;
  virtual std::expected<void, std::string> set_focus() = 0;
  // The page's current address.
  virtual std::expected<std::string, std::string> url() = 0;
  virtual std::expected<void, std::string> load_url(std::string_view url) = 0;
  // Runs a script in the page; `done` gets its outcome, possibly later.
  virtual void evaluate_script(std::string_view script,
                               std::function<void(std::expected<void, std::string>)> done) = 0;
};

// The show sequence on the main thread; `window` is null when there is no settings window.
void show_settings_window_now(SettingsWindowControl* window, UsageEvents& events,
                              const std::optional<std::string>& route, std::string_view source);

// Shows the settings window, moving its page to `route` when one is given. Hands the work to the main
// thread (runs it at once when called there). `source` says who asked: "tray", "shortcut" or
// "frontend"; it must live for the whole run.
void show_settings_window_internal(Shell& shell, std::shared_ptr<UsageEvents> events,
                                   std::optional<std::string_view> route, std::string_view source);

}  // namespace halcyra
