#include "app/window_listeners.h"

#include <memory>

#include "core/log.h"

namespace halcyra {

bool is_kept_on_top(std::string_view label) {
  return label.starts_with("overlay-") || label.starts_with("posture-") || label == "mini-panel";
}

KeepOnTopGuard::Action KeepOnTopGuard::decide(std::string_view label, WindowEventKind kind) {
  if (!is_kept_on_top(label)) {
    return Action::Ignore;
  }
  if (kind == WindowEventKind::CloseRequested || kind == WindowEventKind::Destroyed) {
    if (kind == WindowEventKind::Destroyed) {
      if (auto found = m_quiet_until.find(label); found != m_quiet_until.end()) {
        m_quiet_until.erase(found);
      }
    }
    return Action::Breadcrumb;
  }
  const MonoTime now = m_clock.now();
  auto found = m_quiet_until.find(label);
  if (found != m_quiet_until.end() && now < found->second) {
    return Action::Ignore;
  }
  if (found == m_quiet_until.end()) {
    m_quiet_until.emplace(std::string(label), now + kEchoInterval);
  } else {
    found->second = now + kEchoInterval;
  }
  return Action::KeepOnTop;
}

WindowEventListener keep_on_top_listener(BreadcrumbSink breadcrumbs, const Clock& clock) {
  auto guard = std::make_shared<KeepOnTopGuard>(clock);
  return [guard, breadcrumbs = std::move(breadcrumbs)](Window& window, WindowEvent& event) {
    switch (guard->decide(event.label(), event.kind())) {
      case KeepOnTopGuard::Action::Ignore:
        return;
      case KeepOnTopGuard::Action::Breadcrumb:
        // The close itself goes ahead; the breadcrumb only records it.
        if (breadcrumbs) {
          breadcrumbs("window_event", event.label() + " " + std::string(event.name()));
        }
        return;
      case KeepOnTopGuard::Action::KeepOnTop:
        // X11 has no window levels above "keep above", which the always-on-top request sets; the raise
        // then restacks the window without giving it the focus.
        window.set_always_on_top(true);
        window.raise_without_activating();
        return;
    }
  };
}

void settings_close_listener(Window& window, WindowEvent& event) {
  if (event.kind() != WindowEventKind::CloseRequested || event.label() != "settings") {
    return;
  }
  log::info(log::kLibTarget, "Settings window close requested, hiding instead of closing");
  event.prevent_close();
  window.hide();
  // A handler that answers the hide can show the window again: it is hidden only if it is no longer
  // visible.
  if (window.is_visible()) {
    log::warn(log::kLibTarget, "Failed to hide settings window on close request",
              {{"error", "the window is still visible after hiding it"}});
    return;
  }
  log::info(log::kLibTarget, "Settings window hidden successfully");
}

WindowEventListener onboarding_close_handler(PageEventSender send) {
  return [send = std::move(send)](Window&, WindowEvent& event) {
    if (event.kind() != WindowEventKind::CloseRequested) {
      return;
    }
    event.prevent_close();
    // The page asks the user whether to leave the wizard; a lost event only leaves the window open.
    (void)send("onboarding-close-requested", "null");
  };
}

}  // namespace halcyra
