#include "app/app_host.h"

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "app/orderly_quit.h"
#include "app/settings_commands.h"
#include "app/settings_window.h"
#include "app/shortcuts.h"
#include "app/timer_event_listener.h"
#include "core/log.h"
#include "presence/meeting_detector.h"
#include "presentation/mini_panel.h"
#include "presentation/screens.h"
#include "settings/settings_manager.h"
#include "statistics/statistics_manager.h"

namespace halcyra {
namespace {

// Where Debian's fonts-inter package puts the faces the native panels ask for.
constexpr std::string_view kInterFontDirectory = "/usr/share/fonts/opentype/inter";

// The program as the native panels' buttons see it.
class AppPanelHandle final : public PanelAppHandle {
 public:
  AppPanelHandle(Shell& shell, AppHost& host, TaskRuntime& tasks)
      : m_shell(shell), m_host(host), m_tasks(tasks) {}

  std::optional<PanelServices> services() override {
    auto state = m_shell.state().try_get<AppState>();
    if (state == nullptr) {
      return std::nullopt;
    }
    return PanelServices{
        state->scheduler,
        [settings = state->settings_manager] { return settings->lock()->get_settings(); },
        [statistics = state->statistics](BreakType type, BreakOutcome outcome) {
          statistics->record_break(type, outcome);
        },
    };
  }

  std::expected<std::filesystem::path, std::string> font_directory() override {
    return std::filesystem::path(kInterFontDirectory);
  }

  void show_full_break(bool is_long_break) override {
    auto state = m_shell.state().try_get<AppState>();
    if (state == nullptr) {
      return;
    }
    const std::string theme = state->settings_manager->lock()->get_settings().theme;
    std::string route = break_overlay_route(theme, {});
    m_tasks.spawn([&host = m_host, route = std::move(route), is_long_break] {
      if (auto shown = host.show_break_overlay_windows(route, is_long_break); !shown) {
        log::warn(log::kLibTarget, "Failed to show fullscreen break overlay", {{"error", shown.error()}});
      }
    });
  }

 private:
  Shell& m_shell;
  AppHost& m_host;
  TaskRuntime& m_tasks;
};

}  // namespace

AppHost::AppHost(Shell& shell, TaskRuntime& tasks, std::shared_ptr<UsageEvents> usage_events,
                 PresentationServices presentation_services)
    : m_shell(shell),
      m_usage_events(std::move(usage_events)),
      m_presentation(
          std::make_shared<BreakPresentation>(shell, tasks, *this, std::move(presentation_services))) {}

AppHost::~AppHost() = default;

void AppHost::attach_native_surfaces(std::unique_ptr<platform::PanelToolkit> toolkit, TaskRuntime& tasks) {
  m_surfaces = std::make_unique<NativeSurfaces>(std::move(toolkit));
  m_panel_handle = std::make_shared<AppPanelHandle>(m_shell, *this, tasks);
}

void AppHost::post_to_surfaces(std::function<void(NativeSurfaces&)> work) {
  if (!m_surfaces) {
    log::debug(log::kLibTarget, "The native panels are not available");
    return;
  }
  if (auto posted = m_shell.post([this, work = std::move(work)] { work(*m_surfaces); }); !posted) {
    log::debug(log::kLibTarget, "Dropped work for the native panels", {{"error", posted.error()}});
  }
}

void AppHost::track_event(std::string_view name, nlohmann::json properties) {
  m_usage_events->track_event(name, std::move(properties));
}

void AppHost::track_ordered_event(std::string_view name, nlohmann::ordered_json properties) {
  m_usage_events->track_ordered_event(name, std::move(properties));
}

std::expected<void, std::string> AppHost::update_tray_status() {
  // Every refresh runs on the main thread, one at a time, so two refreshes can never both insert a line.
  return run_on_main_thread_with_result(m_shell, [&shell = m_shell]() -> std::expected<void, std::string> {
    return halcyra::update_tray_status(shell.state());
  });
}

TimerUpdateOutcome AppHost::publish_timer_update(std::string payload_json) {
  // One hop for both: the event is delivered at once on the main thread, and the tray refresh follows in
  // the same turn.
  auto done = run_on_main_thread_with_result(
      m_shell,
      [&shell = m_shell,
       payload = std::move(payload_json)]() -> std::expected<TimerUpdateOutcome, std::string> {
        TimerUpdateOutcome outcome;
        outcome.emitted = shell.emit("timer-update", payload);
        outcome.tray_refreshed = halcyra::update_tray_status(shell.state());
        return outcome;
      });
  if (!done) {
    return {std::unexpected(done.error()), std::unexpected(done.error())};
  }
  return std::move(*done);
}

std::expected<void, std::string> AppHost::retitle_tray_items(std::string_view locale) {
  const bool paused =
      timer_state().transform([](const TimerState& state) { return state.is_paused; }).value_or(false);
  return run_on_main_thread_with_result(
      m_shell,
      [&shell = m_shell, locale = std::string(locale), paused]() -> std::expected<void, std::string> {
        TrayStateItems items;
        items.tray = shell.state().try_get<TrayState>();
        if (items.tray == nullptr) {
          return {};
        }
        return halcyra::retitle_tray_items(items, locale, paused);
      });
}

void AppHost::show_settings_window(std::optional<std::string_view> route, std::string_view source) {
  show_settings_window_internal(m_shell, m_usage_events, route, source);
}

void AppHost::register_global_shortcuts(const AppSettings& settings) {
  auto shortcuts = m_shell.state().try_get<GlobalShortcuts>();
  if (shortcuts == nullptr) {
    return;
  }
  // The last uses are kept for the whole run, whichever registration made the shortcut.
  static ShortcutDebounce debounce;
  halcyra::register_global_shortcuts(
      *shortcuts, settings, [this](std::string_view action, platform::KeyState state) {
        handle_shortcut(ShortcutContext{m_shell.state(), *this, *this, Clock::system(), debounce}, action,
                        state);
      });
}

void AppHost::quit() {
  quit_application(m_shell, *m_usage_events, ExitSource::TrayQuit);
}

std::expected<void, std::string> AppHost::emit_event(std::string_view name, const nlohmann::json& payload) {
  return m_shell.emit(name, payload.dump());
}

std::expected<void, std::string> AppHost::emit_event_text(std::string_view name, std::string payload_json) {
  return m_shell.emit(name, payload_json);
}

std::expected<void, std::string> AppHost::hide_prebreak_ui() {
  // The pre-break surface is native only: no page window named "prebreak" or "cursor-badge" is ever made.
  post_to_surfaces([](NativeSurfaces& surfaces) { surfaces.hide_prebreak(); });
  return {};
}

void AppHost::post_hide_light_break_panel() {
  post_to_surfaces([](NativeSurfaces& surfaces) { surfaces.light_break().hide(); });
}

std::expected<void, std::string> AppHost::hide_light_break_panel_and_wait() {
  return run_on_main_thread_with_result(m_shell, [this]() -> std::expected<void, std::string> {
    if (m_surfaces) {
      m_surfaces->light_break().hide();
    }
    return {};
  });
}

std::expected<void, std::string> AppHost::hide_break_overlay_windows() {
  return m_presentation->hide_break_overlay_windows();
}

std::expected<void, std::string> AppHost::show_break_overlay_windows(std::string_view route,
                                                                     bool is_long_break) {
  return m_presentation->show_break_overlay_windows(route, is_long_break);
}

void AppHost::play_notification_sound(std::string_view sound_id) {
  m_presentation->play_notification_sound(sound_id);
}

std::expected<bool, std::string> AppHost::destroy_onboarding_window() {
  return run_on_main_thread_with_result(m_shell, [this]() -> std::expected<bool, std::string> {
    Window* window = m_shell.window("onboarding");
    if (window == nullptr) {
      return false;
    }
    // A destroy skips the close request, which the window's guard would refuse.
    window->destroy();
    return true;
  });
}

void AppHost::sync_mini_panel_window(const AppSettings& settings) {
  halcyra::sync_mini_panel_window(m_shell, settings, m_mini_panel_rule.load());
}

bool AppHost::is_in_meeting() {
  auto state = m_shell.state().try_get<AppState>();
  return state != nullptr && state->meeting_detector != nullptr && state->meeting_detector->is_in_meeting();
}

std::expected<void, std::string> AppHost::show_posture_flash() {
  auto monitors = get_all_monitors(m_shell);
  if (!monitors) {
    return std::unexpected(monitors.error());
  }
  log::info(log::kLibTarget, "Showing posture flash overlays", {{"monitors", monitors->size()}});
  std::uint32_t duration_ms = 600;
  if (auto state = m_shell.state().try_get<AppState>()) {
    duration_ms = state->settings_manager->lock()->get_settings().posture_flash_duration_ms;
  }
  if (!m_surfaces) {
    log::debug(log::kLibTarget, "The native panels are not available");
    return {};
  }
  if (auto posted =
          m_shell.post([this, duration_ms] { m_surfaces->posture().show_on_all_screens(duration_ms); });
      !posted) {
    return std::unexpected("Failed to dispatch to main thread: " + posted.error());
  }
  return {};
}

std::expected<void, std::string> AppHost::show_light_break_panel_and_wait(LightBreakPosition position,
                                                                          const TimerState& state,
                                                                          const AppSettings& settings) {
  return show_light_break(position, state, settings, false);
}

std::expected<void, std::string> AppHost::show_light_break_preview_and_wait(LightBreakPosition position,
                                                                            const TimerState& state,
                                                                            const AppSettings& settings) {
  return show_light_break(position, state, settings, true);
}

std::expected<void, std::string> AppHost::show_light_break(LightBreakPosition position,
                                                           const TimerState& state,
                                                           const AppSettings& settings, bool preview) {
  return run_on_main_thread_with_result(m_shell, [&, this]() -> std::expected<void, std::string> {
    if (!m_surfaces) {
      log::debug(log::kLibTarget, "The native panels are not available");
      return {};
    }
    m_surfaces->light_break().set_app_handle(m_panel_handle);
    return m_surfaces->light_break().show(*m_panel_handle, position, state, settings, preview);
  });
}

void AppHost::post_update_light_break_panel(const TimerState& state, const AppSettings& settings) {
  post_to_surfaces(
      [state, settings](NativeSurfaces& surfaces) { surfaces.light_break().update(state, settings); });
}

std::expected<void, std::string> AppHost::post_show_prebreak_toast(const PrebreakToast& toast) {
  if (!m_surfaces) {
    log::debug(log::kLibTarget, "The native panels are not available");
    return {};
  }
  m_surfaces->toast().set_app_handle(m_panel_handle);
  ToastContent content{toast.remaining_seconds, toast.text,     toast.skip_title,  toast.postpone1_title,
                       toast.postpone5_title,   toast.can_skip, toast.can_postpone};
  return m_shell.post([this, content = std::move(content)] { m_surfaces->toast().show(content); });
}

void AppHost::post_update_prebreak_toast(std::uint32_t remaining_seconds, std::string text) {
  post_to_surfaces([remaining_seconds, text = std::move(text)](NativeSurfaces& surfaces) {
    surfaces.toast().update(remaining_seconds, text);
  });
}

void AppHost::start_cursor_badge() {
  post_to_surfaces([](NativeSurfaces& surfaces) { surfaces.badge().start(); });
}

void AppHost::post_to_main_thread(std::function<void()> task) {
  if (auto posted = m_shell.post(std::move(task)); !posted) {
    log::debug(log::kLibTarget, "Dropped work for the main thread", {{"error", posted.error()}});
  }
}

std::expected<void, std::string> AppHost::show_break_notification(std::string_view title,
                                                                  std::string_view body) {
  return m_presentation->show_break_notification(title, body);
}

std::optional<AppSettings> AppHost::settings() {
  auto state = m_shell.state().try_get<AppState>();
  if (state == nullptr || state->settings_manager == nullptr) {
    return std::nullopt;
  }
  return state->settings_manager->lock()->get_settings();
}

std::optional<TimerState> AppHost::timer_state() {
  auto state = m_shell.state().try_get<AppState>();
  if (state == nullptr || state->scheduler == nullptr) {
    return std::nullopt;
  }
  return state->scheduler->get_state();
}

}  // namespace halcyra
