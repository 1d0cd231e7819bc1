#include "app/settings_window.h"

#include "core/log.h"

namespace halcyra {
namespace {

constexpr std::string_view kLog = "halcyra_lib";

void show_on_main_thread(Shell& shell, UsageEvents& events, std::string_view source) {
  Window* window = shell.window("settings");
  if (window == nullptr) {
    log::error(
        kLog,
        "Settings window not found! This indicates a critical issue - the window may have been destroyed "
        "unexpectedly");
    return;
  }
  const bool was_visible = window->is_visible();
  const bool was_minimized = window->is_minimized();
  log::debug(kLog, "Settings window state before show",
             {{"is_visible", was_visible}, {"is_minimized", was_minimized}});
  if (was_minimized) {
    window->unminimize();
  }
  window->show();
  window->set_focus();
  const bool is_visible = window->is_visible();
  log::debug(kLog, "Settings window show sequence completed",
             {{"is_visible_before", was_visible}, {"is_visible_after", is_visible}});
  events.track_event("app_opened", {{"source", source},
                                    {"route", "/settings"},
                                    {"was_visible_before", was_visible},
                                    {"was_minimized_before", was_minimized}});
  if (!was_visible && is_visible) {
    log::info(kLog, "Settings window successfully shown after being hidden");
  } else if (was_visible && is_visible) {
    log::debug(kLog, "Settings window was already visible, focused it");
  } else {
    log::debug(kLog, "Settings window show requested but is_visible() is still false");
  }
}

}  // namespace

void show_settings_window_internal(Shell& shell, std::shared_ptr<UsageEvents> events,
                                   std::string_view source) {
  log::debug(kLog, "Attempting to show settings window", {{"route", "none"}});
  auto posted = shell.post([&shell, events = std::move(events), source = std::string(source)] {
    show_on_main_thread(shell, *events, source);
  });
  if (!posted) {
    log::warn(kLog, "Failed to dispatch show_settings_window_internal to main thread",
              {{"error", posted.error()}});
  }
}

}  // namespace halcyra
