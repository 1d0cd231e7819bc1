// The native panels reached from any thread, and the program as their buttons see it.

#include "app/app_panels.h"

#include "app/app_state.h"
#include "app/timer_event_listener.h"
#include "core/log.h"
#include "settings/settings_manager.h"
#include "statistics/statistics_manager.h"

namespace halcyra {
namespace {

// Where Debian's fonts-inter package puts the faces the native panels ask for.
constexpr std::string_view kInterFontDirectory = "/usr/share/fonts/opentype/inter";

// The program as the native panels' buttons see it.
class AppPanelHandle final : public PanelAppHandle {
 public:
  // Keeps references only, so the shell, the presentation and the task runtime must outlive every
  // holder of this handle.
  AppPanelHandle(Shell& shell, BreakPresentation& presentation, TaskRuntime& tasks)
      : m_shell(shell), m_presentation(presentation), m_tasks(tasks) {}

  std::optional<PanelServices> services() override {
    auto state = m_shell.state().try_get<AppState>();
    if (state == nullptr) {
      return std::nullopt;
    }
    // The closures hold copies of the service pointers rather than the application state. Settings
    // are fetched under the lock on each call, so a button sees the values of that moment, not
    // those from when the services were handed out.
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
    // The theme is copied out within one statement, so the lock is released at its end, before the
    // route is built and the task is started.
    const std::string theme = state->settings_manager->lock()->get_settings().theme;
    std::string route = break_overlay_route(theme, {});
    // The task captures the presentation and not this handle, so it may still run after the handle
    // is gone. Nobody waits for its result, which is why a failure ends in the log.
    m_tasks.spawn([&presentation = m_presentation, route = std::move(route), is_long_break] {
      if (auto shown = presentation.show_break_overlay_windows(route, is_long_break); !shown) {
        log::warn(log::kLibTarget, "Failed to show fullscreen break overlay", {{"error", shown.error()}});
      }
    });
  }

 private:
  Shell& m_shell;
  BreakPresentation& m_presentation;
  TaskRuntime& m_tasks;
};

void log_panels_unavailable() {
  log::debug(log::kLibTarget, "The native panels are not available");
}

}  // namespace

AppPanels::AppPanels(Shell& shell) : m_shell(shell) {}

AppPanels::~AppPanels() = default;

void AppPanels::attach(std::unique_ptr<platform::PanelToolkit> toolkit, TaskRuntime& tasks,
                       BreakPresentation& presentation) {
  m_surfaces = std::make_unique<NativeSurfaces>(std::move(toolkit));
  // Other methods use the handle only after finding m_surfaces set, so the two must be set
  // together.
  m_panel_handle = std::make_shared<AppPanelHandle>(m_shell, presentation, tasks);
}

void AppPanels::post(std::function<void(NativeSurfaces&)> work) {
  if (!m_surfaces) {
    log_panels_unavailable();
    return;
  }
  // The check above runs on the caller's thread, but the work runs later on the main thread
  // through `this`; the panels must therefore outlive whatever is still queued.
  if (auto posted = m_shell.post([this, work = std::move(work)] { work(*m_surfaces); }); !posted) {
    log::debug(log::kLibTarget, "Dropped work for the native panels", {{"error", posted.error()}});
  }
}

std::expected<void, std::string> AppPanels::post_posture_flash(std::uint32_t duration_ms) {
  if (!m_surfaces) {
    // Absent panels count as success here, so a caller cannot tell from the result that nothing
    // was shown. An error means that panels exist but the post failed.
    log_panels_unavailable();
    return {};
  }
  if (auto posted =
          m_shell.post([this, duration_ms] { m_surfaces->posture().show_on_all_screens(duration_ms); });
      !posted) {
    return std::unexpected("Failed to dispatch to main thread: " + posted.error());
  }
  return {};
}

std::expected<void, std::string> AppPanels::post_show_toast(ToastContent content) {
  if (!m_surfaces) {
    log_panels_unavailable();
    return {};
  }
  m_surfaces->toast().set_app_handle(m_panel_handle);
  // The content is moved into the closure because the caller does not wait and its own copy may be
  // gone when the toast is shown. Unlike the posture flash, the post's error is returned without a
  // prefix.
  return m_shell.post([this, content = std::move(content)] { m_surfaces->toast().show(content); });
}

std::expected<void, std::string> AppPanels::show_light_break_and_wait(LightBreakPosition position,
                                                                      const TimerState& state,
                                                                      const AppSettings& settings,
                                                                      bool preview) {
  // Capturing the arguments by reference works only because this call waits for the closure to
  // finish. If it were turned into a plain post, `state` and `settings` could dangle.
  return run_on_main_thread_with_result(m_shell, [&, this]() -> std::expected<void, std::string> {
    if (!m_surfaces) {
      log_panels_unavailable();
      return {};
    }
    // The handle is given before showing, so the buttons have what they need from the moment the
    // panel appears.
    m_surfaces->light_break().set_app_handle(m_panel_handle);
    return m_surfaces->light_break().show(*m_panel_handle, position, state, settings, preview);
  });
}

std::expected<void, std::string> AppPanels::hide_light_break_and_wait() {
  return run_on_main_thread_with_result(m_shell, [this]() -> std::expected<void, std::string> {
    // Without surfaces there is nothing to hide, so this succeeds without the log line that the
    // showing methods write.
    if (m_surfaces) {
      m_surfaces->light_break().hide();
    }
    return {};
  });
}

}  // namespace halcyra
