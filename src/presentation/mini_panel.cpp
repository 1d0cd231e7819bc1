#include "presentation/mini_panel.h"

#include <cmath>
#include <memory>
#include <utility>

#include "core/log.h"
#include "shell/extensions/positioner.h"
#include "shell/extensions/window_state.h"
#include "shell/page_requests.h"

namespace halcyra {
namespace {

constexpr std::chrono::milliseconds kEnsureOnTopDelay{200};
constexpr std::chrono::milliseconds kReapplyDelay{150};
constexpr std::chrono::milliseconds kRevalidateDelay{300};

bool is_on_any_monitor(Shell& shell, Window& window) {
  auto monitors = shell.monitors();
  if (!monitors) {
    return false;
  }
  return overlaps_any_monitor(window.outer_position(), window.outer_size(), *monitors);
}

// The window's screen: the one holding its centre, else one it overlaps; none while it lies on no screen,
// so that a panel left off every screen is noticed and placed again.
std::expected<std::optional<MonitorInfo>, std::string> current_monitor(Shell& shell, Window& window) {
  auto monitors = shell.monitors();
  if (!monitors) {
    return std::unexpected(monitors.error());
  }
  return monitor_under_window(*monitors, window.outer_position(), window.outer_size());
}

// True when the window-state record of the panel was applied and the panel is on a screen afterwards.
bool restore_mini_panel_position(Shell& shell, Window& window) {
  auto extension = shell.state().try_get<WindowStateExtension>();
  if (extension == nullptr || !extension->record(kMiniPanelLabel)) {
    return false;
  }
  if (auto restored = extension->restore_state(window, kStatePosition); !restored) {
    log::debug(log::kLibTarget, "Failed to restore mini-panel position", {{"error", restored.error()}});
    return false;
  }
  if (is_on_any_monitor(shell, window)) {
    log::debug(log::kLibTarget, "Restored mini-panel position from window-state");
    return true;
  }
  log::debug(log::kLibTarget, "Restored mini-panel position is offscreen; falling back");
  return false;
}

void reapply_position_after_delay(Shell& shell) {
  (void)shell.post_after(kReapplyDelay, [&shell] {
    position_mini_panel_bottom_right(shell);
    log::debug(log::kLibTarget, "Reapplied mini-panel position after delay");
  });
}

void revalidate_position_after_delay(Shell& shell) {
  (void)shell.post_after(kRevalidateDelay, [&shell] {
    Window* window = shell.window(kMiniPanelLabel);
    if (window == nullptr) {
      return;
    }
    auto monitor = current_monitor(shell, *window);
    if ((monitor && monitor->has_value()) || is_on_any_monitor(shell, *window)) {
      return;
    }
    log::debug(log::kLibTarget, "Mini-panel offscreen after restore; repositioning");
    position_mini_panel_bottom_right(shell);
  });
}

void ensure_on_top_after_delay(Shell& shell, Window* window) {
  (void)shell.post_after(kEnsureOnTopDelay, [&shell, window] {
    // Only the window it was started for: a panel closed meanwhile is left alone.
    if (shell.window(kMiniPanelLabel) == window && window != nullptr) {
      window->set_always_on_top(true);
    }
  });
}

// The page fits the window to its card once it has loaded, and the card with the buttons is taller than
// the panel's designed size: a panel placed in the corner would then reach past the screen's bottom edge,
// buttons and all. Whenever its size changes, a panel that was flush with its screen's right or bottom
// edge stays flush with it, and any panel moves back inside the screen it is on.
void keep_on_screen_when_resized(Shell& shell, Window& window) {
  // Shared: the shell calls copies of its handlers.
  auto last = std::make_shared<std::optional<PhysicalSize>>();
  window.on_event([&shell, last](Window& panel, WindowEvent& event) {
    if (event.kind() != WindowEventKind::Resized) {
      return;
    }
    const PhysicalPosition position = panel.outer_position();
    const PhysicalSize size = panel.outer_size();
    const std::optional<PhysicalSize> before = std::exchange(*last, size);
    auto monitors = shell.monitors();
    if (!monitors) {
      return;
    }
    const auto monitor = monitor_under_window(*monitors, position, size);
    if (!monitor) {
      return;
    }
    const std::int64_t right = std::int64_t{monitor->position.x} + monitor->size.width;
    const std::int64_t bottom = std::int64_t{monitor->position.y} + monitor->size.height;
    PhysicalPosition target = position;
    if (before && position.x + std::int64_t{before->width} == right) {
      target.x = static_cast<std::int32_t>(right - size.width);
    }
    if (before && position.y + std::int64_t{before->height} == bottom) {
      target.y = static_cast<std::int32_t>(bottom - size.height);
    }
    target = constrain_to_monitor(target, size, *monitor);
    if (target == position) {
      return;
    }
    const double scale = monitor->scale_factor > 0 ? monitor->scale_factor : 1.0;
    panel.set_position(LogicalPosition{target.x / scale, target.y / scale});
    log::debug(log::kLibTarget, "Kept the resized mini-panel on its screen",
               {{"x", target.x}, {"y", target.y}});
  });
}

void restore_or_place(Shell& shell, Window& window) {
  if (restore_mini_panel_position(shell, window)) {
    revalidate_position_after_delay(shell);
  } else {
    position_mini_panel_bottom_right(shell);
    reapply_position_after_delay(shell);
  }
}

// Only the panel that stands in for the tray answers a secondary click with the tray's menu; any other
// leaves the page's own.
void set_secondary_click(Window& window, MiniPanelRule rule, const TrayMenuOpener& tray_menu) {
  if (rule == MiniPanelRule::StandsInForTray && tray_menu) {
    window.set_context_menu_handler(tray_menu);
  } else {
    window.set_context_menu_handler({});
  }
}

void sync_on_main_thread(Shell& shell, bool enabled, MiniPanelRule rule, const TrayMenuOpener& tray_menu) {
  Window* window = shell.window(kMiniPanelLabel);
  if (!enabled) {
    if (window != nullptr) {
      window->close();
    }
    return;
  }
  if (window == nullptr) {
    auto created = shell.create_window(mini_panel_window_description(rule));
    if (!created) {
      log::warn(log::kLibTarget, "Failed to show mini panel window", {{"error", created.error()}});
      return;
    }
    window = *created;
    set_secondary_click(*window, rule, tray_menu);
    keep_on_screen_when_resized(shell, *window);
    restore_or_place(shell, *window);
    window->set_always_on_top(true);
    ensure_on_top_after_delay(shell, window);
    return;
  }
  set_secondary_click(*window, rule, tray_menu);
  // The tray came or went since the panel opened: its buttons come or go with a fresh page, which fits
  // the window to its card again.
  const std::string route = mini_panel_route(rule);
  if (window->url() != page_url(route)) {
    window->navigate(route);
  }
  // A window that exists is held to the panel's smallest size and may grow to fit its page.
  window->set_min_size(LogicalSize{kMiniPanelWidth, kMiniPanelHeight});
  window->set_max_size(std::nullopt);
  restore_or_place(shell, *window);
  window->set_always_on_top(true);
  window->show();
}

}  // namespace

std::string mini_panel_route(MiniPanelRule rule) {
  return rule == MiniPanelRule::StandsInForTray ? "/mini-panel?controls=1" : "/mini-panel?controls=0";
}

WindowDescription mini_panel_window_description(MiniPanelRule rule) {
  WindowDescription window;
  window.label = std::string(kMiniPanelLabel);
  window.route = mini_panel_route(rule);
  window.title = "Halcyra";
  window.inner_size = LogicalSize{kMiniPanelWidth, kMiniPanelHeight};
  window.min_inner_size = LogicalSize{kMiniPanelWidth, kMiniPanelHeight};
  // Until the page has painted, the desktop shows through where a compositor runs; without one the
  // shell keeps its opaque default.
  window.background = Rgba{0, 0, 0, 0};
  window.resizable = false;
  window.decorations = false;
  window.always_on_top = true;
  window.visible = true;
  return window;
}

LogicalPosition mini_panel_fallback_position(const std::optional<MonitorInfo>& primary) {
  if (!primary) {
    return {0, 0};
  }
  const double scale = primary->scale_factor > 0 ? primary->scale_factor : 1.0;
  auto clamp = [](double value) { return std::isnan(value) || value < 0 ? 0.0 : value; };
  const double x = static_cast<double>(primary->size.width) / scale + primary->position.x / scale -
                   kMiniPanelWidth - kMiniPanelMargin;
  const double y = static_cast<double>(primary->size.height) / scale + primary->position.y / scale -
                   kMiniPanelHeight - kMiniPanelMargin;
  return {clamp(x), clamp(y)};
}

bool overlaps_any_monitor(PhysicalPosition position, PhysicalSize size,
                          const std::vector<MonitorInfo>& monitors) {
  const std::int64_t x = position.x;
  const std::int64_t y = position.y;
  const std::int64_t w = size.width;
  const std::int64_t h = size.height;
  for (const MonitorInfo& monitor : monitors) {
    const std::int64_t mx = monitor.position.x;
    const std::int64_t my = monitor.position.y;
    const std::int64_t mw = monitor.size.width;
    const std::int64_t mh = monitor.size.height;
    if (x < mx + mw && mx < x + w && y < my + mh && my < y + h) {
      return true;
    }
  }
  return false;
}

void position_mini_panel_bottom_right(Shell& shell) {
  Window* window = shell.window(kMiniPanelLabel);
  if (window == nullptr) {
    return;
  }
  auto monitor = current_monitor(shell, *window);
  if (!monitor) {
    log::debug(log::kLibTarget, "Positioner monitor lookup failed for mini-panel",
               {{"error", monitor.error()}});
  } else if (!monitor->has_value()) {
    log::debug(log::kLibTarget, "Positioner skipped mini-panel; window not on a monitor yet");
  } else if (auto positioner = shell.state().try_get<Positioner>()) {
    auto moved = positioner->move_window(*window, WindowPlace::BottomRight);
    if (moved) {
      log::debug(log::kLibTarget, "Positioner moved mini-panel to BottomRight");
      return;
    }
    log::debug(log::kLibTarget, "Positioner failed to move mini-panel, falling back",
               {{"error", moved.error()}});
  }
  const LogicalPosition position = mini_panel_fallback_position(shell.primary_monitor());
  window->set_position(position);
  log::debug(log::kLibTarget, "Fallback positioned mini-panel", {{"x", position.x}, {"y", position.y}});
}

void sync_mini_panel_window(Shell& shell, const AppSettings& settings, MiniPanelRule rule,
                            TrayMenuOpener tray_menu) {
  const bool enabled = settings.mini_panel_enabled || rule != MiniPanelRule::FollowSetting;
  auto done = run_on_main_thread_with_result(
      shell, [&shell, enabled, rule, &tray_menu]() -> std::expected<void, std::string> {
        sync_on_main_thread(shell, enabled, rule, tray_menu);
        return {};
      });
  if (!done) {
    log::warn(log::kLibTarget, "Failed to show mini panel window", {{"error", done.error()}});
  }
}

}  // namespace halcyra
