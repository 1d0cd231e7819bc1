/*
 * Brings the settings window forward and moves its page to a requested route. A request from any
 * thread is posted to the main thread, where the window is looked up, wrapped in a small adapter
 * and run through the show sequence. Routes and addresses are cut into parts, recombined with
 * percent-encoding and compared with the page's present address, so that a page already in place
 * is not loaded again. Failures along the way are logged and do not reach the caller.
 */
#include "app/settings_window.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "core/text.h"
#include "shell/page_requests.h"

namespace halcyra {
namespace {

// Accepts digits and signs in every position; parse_url checks separately that the first character
// is a letter.
bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

enum class UrlPart : std::uint8_t { Path, Query, Fragment };

// Percent-encodes what the address rules do not allow as it is in that part: controls, spaces, bytes
// outside ASCII and the part's own delimiters. A "%" stays as it is, as the address rules leave it.
std::string encode(std::string_view text, UrlPart part) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where plain char is signed, a byte such as 0xC3 would be negative and escape both the range
    // test and the two-digit form below.
    const auto byte = static_cast<unsigned char>(text[i]);
    bool escape = byte <= 0x20 || byte >= 0x7F || byte == '"' || byte == '<' || byte == '>';
    switch (part) {
      case UrlPart::Path:
        // A path from split_route holds neither "#" nor "?", but one filled in by hand may, and
        // either would otherwise end the path early.
        escape = escape || byte == '#' || byte == '?' || byte == '`' || byte == '{' || byte == '}';
        break;
      case UrlPart::Query:
        // A "?" may stay, since only the first one in an address starts the query: "/a?b?c" keeps
        // the query "b?c".
        escape = escape || byte == '#';
        break;
      case UrlPart::Fragment:
        escape = escape || byte == '`';
        break;
    }
    if (escape) {
      // Works byte by byte, so a space becomes "%20" and the two UTF-8 bytes of "é" become
      // "%C3%A9".
      out += fmt::format("%{:02X}", byte);
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

std::string optional_text(const std::optional<std::string>& text) {
  return text ? *text : std::string("none");
}

// Moves the page to the route: straight to the target address when the current one can be read,
// otherwise through the script fallback.
void navigate(SettingsWindowControl& window, const std::string& route) {
  auto current_text = window.url();
  std::optional<UrlParts> current = current_text ? parse_url(*current_text) : std::nullopt;
  if (!current) {
    // The outcome may arrive after this function has returned, so the callback holds its own copy
    // of the route.
    window.evaluate_script(navigation_fallback_script(route), [route](std::expected<void, std::string> done) {
      if (!done) {
        log::warn(log::kLibTarget, "Failed to navigate settings window (fallback)",
                  {{"error", done.error()}, {"route", route}});
      }
    });
    return;
  }
  const UrlParts target = navigation_target(*current, split_route(route));
  // Scheme and authority need no comparison: the target takes them from the current address, and
  // for "about:blank" the path "blank" already differs from a target path, which starts with "/".
  // The target is compared in its encoded form, so "/a b" matches a page at "/a%20b".
  if (target.path == current->path && target.query == current->query &&
      target.fragment == current->fragment) {
    log::debug(log::kLibTarget, "Settings window already at requested route", {{"route", route}});
    return;
  }
  const std::string url = target.text();
  if (auto loaded = window.load_url(url); !loaded) {
    log::warn(log::kLibTarget, "Failed to navigate settings window",
              {{"error", loaded.error()}, {"route", route}, {"url", url}, {"current_url", *current_text}});
    return;
  }
  log::debug(log::kLibTarget, "Settings window navigation initiated", {{"route", route}, {"url", url}});
}

// The running program's settings window: the window shell's "settings" window and its web view.
class ShellSettingsWindow final : public SettingsWindowControl {
 public:
  explicit ShellSettingsWindow(Window& window) : m_window(window) {}

  std::expected<bool, std::string> is_visible() override { return m_window.is_visible(); }
  std::expected<bool, std::string> is_minimized() override { return m_window.is_minimized(); }
  // The window's own call gives no result to pass on, so this reports success every time; show and
  // set_focus do the same.
  std::expected<void, std::string> unminimize() override {
    m_window.unminimize();
    return {};
  }
  std::expected<void, std::string> show() override {
    m_window.show();
    return {};
  }
  std::expected<void, std::string> set_focus() override {
    m_window.set_focus();
    return {};
  }
  std::expected<std::string, std::string> url() override {
    std::string url = m_window.url();
    // Turning an empty address into an error sends navigate to its script fallback.
    if (url.empty()) {
      return std::unexpected(std::string("the web view has no address yet"));
    }
    return url;
  }
  std::expected<void, std::string> load_url(std::string_view url) override { return m_window.load_url(url); }
  void evaluate_script(std::string_view script,
                       std::function<void(std::expected<void, std::string>)> done) override {
    // Only the callback is captured, not this adapter, which lives on the stack of the posted task
    // and may be gone when the script finishes.
    m_window.evaluate_script(script, [done = std::move(done)](ScriptResult result) {
      if (result) {
        done({});
      } else {
        done(std::unexpected(result.error()));
      }
    });
  }

 private:
  Window& m_window;
};

}  // namespace

// The fragment has to be cut first, because a "?" after the "#" belongs to it: "/a#b?c" gives the
// path "/a", the fragment "b?c" and no query. Cutting at "?" first would give the path "/a#b".
RouteParts split_route(std::string_view route) {
  RouteParts parts;
  if (const auto hash = route.find('#'); hash != std::string_view::npos) {
    parts.fragment = std::string(route.substr(hash + 1));
    route = route.substr(0, hash);
  }
  if (const auto question = route.find('?'); question != std::string_view::npos) {
    parts.query = std::string(route.substr(question + 1));
    route = route.substr(0, question);
  }
  parts.path = std::string(route);
  return parts;
}

// Tests whether a part is present, not whether it is empty, so "/settings?" keeps its bare "?" and
// an address without a query gains none. Nothing is encoded here; the parts must already be in
// their final form.
std::string UrlParts::text() const {
  std::string out = scheme + ":";
  if (authority) {
    out += "//" + *authority;
  }
  out += path;
  if (query) {
    out += "?" + *query;
  }
  if (fragment) {
    out += "#" + *fragment;
  }
  return out;
}

std::optional<UrlParts> parse_url(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    return std::nullopt;
  }
  const std::string_view scheme = url.substr(0, colon);
  const bool letter_first = (scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z');
  if (!letter_first || !std::ranges::all_of(scheme, is_scheme_char)) {
    return std::nullopt;
  }
  UrlParts parts;
  parts.scheme = to_lower_ascii(scheme);
  RouteParts rest = split_route(url.substr(colon + 1));
  std::string_view hierarchy = rest.path;
  if (hierarchy.starts_with("//")) {
    hierarchy.remove_prefix(2);
    const auto slash = hierarchy.find('/');
    parts.authority = std::string(hierarchy.substr(0, slash));
    hierarchy = slash == std::string_view::npos ? std::string_view() : hierarchy.substr(slash);
  }
  parts.path = std::string(hierarchy);
  if (parts.authority && parts.path.empty()) {
    parts.path = "/";  // "halcyra://localhost" is the page at "/"
  }
  parts.query = std::move(rest.query);
  parts.fragment = std::move(rest.fragment);
  return parts;
}

UrlParts navigation_target(const UrlParts& current, const RouteParts& route) {
  UrlParts target;
  if (current.scheme == "about") {
    // The result is used unchecked, so kPageOrigin must remain an address that parse_url accepts.
    // Its path, query and fragment are all replaced below.
    target = *parse_url(kPageOrigin);
  } else {
    target.scheme = current.scheme;
    target.authority = current.authority;
  }
  // A route without a leading slash gets one, since text placed straight after the authority would
  // run into it: "settings" becomes "/settings".
  target.path = encode(route.path.starts_with('/') ? route.path : "/" + route.path, UrlPart::Path);
  target.query = route.query ? std::optional(encode(*route.query, UrlPart::Query)) : std::nullopt;
  target.fragment = route.fragment ? std::optional(encode(*route.fragment, UrlPart::Fragment)) : std::nullopt;
  return target;
}

std::string navigation_fallback_script(std::string_view route) {
  // The JSON form supplies the quotes and escapes, so the route /a"b is written as "/a\"b". The
  // route is not percent-encoded here; the page resolves it against its own address.
  return "window.location.href = " + nlohmann::json(std::string(route)).dump() + ";";
}

void show_settings_window_now(SettingsWindowControl* window, UsageEvents& events,
                              const std::optional<std::string>& route, std::string_view source) {
  if (window == nullptr) {
    log::error(
        log::kLibTarget,
        "Settings window not found! This indicates a critical issue - the window may have been destroyed "
        "unexpectedly");
    return;
  }
  // Both states are read before anything changes them, for the usage event and the closing log. A
  // failed query counts as false, so a window whose minimised state cannot be read is not
  // un-minimised.
  const bool was_visible = window->is_visible().value_or(false);
  const bool was_minimized = window->is_minimized().value_or(false);
  log::debug(log::kLibTarget, "Settings window state before show",
             {{"is_visible", was_visible}, {"is_minimized", was_minimized}});

  if (was_minimized) {
    if (auto done = window->unminimize(); !done) {
      log::warn(log::kLibTarget, "Failed to unminimize settings window", {{"error", done.error()}});
    }
  }
  // The result is kept because it decides below whether the opening is reported. A failure does
  // not end the sequence: focus and navigation are still tried.
  auto shown = window->show();
  if (!shown) {
    log::error(log::kLibTarget, "Failed to show settings window - this may indicate a corrupted window state",
               {{"error", shown.error()}});
  }
  if (auto done = window->set_focus(); !done) {
    log::warn(log::kLibTarget, "Failed to focus settings window", {{"error", done.error()}});
  }
  if (route) {
    navigate(*window, *route);
  }

  // Asked again rather than inferred from show(), whose success does not prove that the window is
  // on screen.
  const bool is_visible = window->is_visible().value_or(false);
  log::debug(log::kLibTarget, "Settings window show sequence completed",
             {{"is_visible_before", was_visible}, {"is_visible_after", is_visible}});
  if (shown) {
    // Without a route the event names "/settings", although the page was left where it was.
    events.track_event("app_opened", {{"source", source},
                                      {"route", route.value_or("/settings")},
                                      {"was_visible_before", was_visible},
                                      {"was_minimized_before", was_minimized}});
  }
  if (!was_visible && is_visible) {
    log::info(log::kLibTarget, "Settings window successfully shown after being hidden");
  } else if (was_visible && is_visible) {
    log::debug(log::kLibTarget, "Settings window was already visible, focused it");
  } else if (!is_visible) {
    log::debug(log::kLibTarget, "Settings window show requested but is_visible() is still false");
  }
}

void show_settings_window_internal(Shell& shell, std::shared_ptr<UsageEvents> events,
                                   std::optional<std::string_view> route, std::string_view source) {
  // The caller's text may be gone by the time the posted work runs, so the route is copied first.
  // The shell is captured by reference and must outlive that work.
  std::optional<std::string> owned_route = route ? std::optional<std::string>(*route) : std::nullopt;
  log::debug(log::kLibTarget, "Attempting to show settings window", {{"route", optional_text(owned_route)}});
  auto posted = shell.post([&shell, events = std::move(events), route = std::move(owned_route), source] {
    Window* window = shell.window("settings");
    if (window == nullptr) {
      // A missing window still goes through the show sequence, which logs the error and returns
      // without a usage event.
      show_settings_window_now(nullptr, *events, route, source);
      return;
    }
    ShellSettingsWindow control(*window);
    show_settings_window_now(&control, *events, route, source);
  });
  if (!posted) {
    log::warn(log::kLibTarget, "Failed to dispatch show_settings_window_internal to main thread",
              {{"error", posted.error()}});
  }
}

}  // namespace halcyra
