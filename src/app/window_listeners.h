#pragma once

// The two listeners that start-up hands the window shell for every event of every window, and the
// onboarding window's own close handler.
//
// Keep-on-top: the break windows and their previews ("overlay-..."), the posture windows ("posture-...")
// and the mini panel stay in front of other windows. Each of their events (move, resize, focus change)
// puts them back on top without activating them; a close request or destruction leaves a crash-report
// breadcrumb instead. Putting a window back on top can make the window manager answer with events of its
// own for that window, so a window just put back on top ignores its events for a short while; without that
// the listener could keep answering itself.
//
// Settings close: closing the settings window only hides it, so that it lives for the whole run.
//
// Onboarding close: the onboarding window cannot be closed by a close request; its page is told with
// "onboarding-close-requested" and asks the user itself.

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "shell/window.h"

namespace halcyra {

// Hands a breadcrumb (category, message) to the crash-report client; none while no client is active.
using BreadcrumbSink = std::function<void(std::string_view category, std::string message)>;

// Whether the keep-on-top listener looks after the window with this label.
bool is_kept_on_top(std::string_view label);

class KeepOnTopGuard {
 public:
  // How long a window put back on top ignores its own events.
  static constexpr std::chrono::milliseconds kEchoInterval{250};

  enum class Action { Ignore, Breadcrumb, KeepOnTop };

  explicit KeepOnTopGuard(const Clock& clock) : m_clock(clock) {}

  // What to do with an event; KeepOnTop also starts the window's quiet interval.
  Action decide(std::string_view label, WindowEventKind kind);

 private:
  const Clock& m_clock;
  std::map<std::string, MonoTime, std::less<>> m_quiet_until;
};

// The keep-on-top listener. `breadcrumbs` may be empty.
WindowEventListener keep_on_top_listener(BreadcrumbSink breadcrumbs, const Clock& clock = Clock::system());

// The settings close listener.
void settings_close_listener(Window& window, WindowEvent& event);

// Sends an event to every page with a JSON payload; the outcome is the shell's.
using PageEventSender =
    std::function<std::expected<void, std::string>(std::string_view event, std::string_view payload)>;

// The onboarding window's close handler: refuses a close request and sends "onboarding-close-requested"
// with a null payload (a failure to send is dropped); every other event passes.
WindowEventListener onboarding_close_handler(PageEventSender send);

}  // namespace halcyra
