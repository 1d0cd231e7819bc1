#pragma once

// The native panels (pre-break toast, cursor badge, light-break panel, posture flash) as the program's
// hosts reach them from any thread. The panels live on the main thread: every operation gets there
// itself, waiting only where the name says so. Until `attach` has run the operations only log.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "core/task_runtime.h"
#include "engine/timer_state.h"
#include "platform/panels.h"
#include "presentation/break_presentation.h"
#include "presentation/native_surfaces.h"
#include "settings/app_settings.h"
#include "shell/shell.h"

namespace halcyra {

class AppPanels {
 public:
  // `shell` must outlive the panels.
  explicit AppPanels(Shell& shell);
  ~AppPanels();

  // Main thread, once, before the panels are used from other threads: the panels on `toolkit`, whose
  // buttons open the full-screen break of `presentation` in tasks of `tasks`.
  void attach(std::unique_ptr<platform::PanelToolkit> toolkit, TaskRuntime& tasks,
              BreakPresentation& presentation);

  // Runs `work` with the panels on the main thread without waiting; a failure to post is dropped.
  void post(std::function<void(NativeSurfaces&)> work);

  // Posts the posture flash on every screen for `duration_ms`; the error reads "Failed to dispatch to
  // main thread: " and the cause.
  std::expected<void, std::string> post_posture_flash(std::uint32_t duration_ms);
  // Hands the toast what its buttons need and posts its showing; the error is a failure to post.
  std::expected<void, std::string> post_show_toast(ToastContent content);

  // On the main thread, waiting: hands the light-break panel what its buttons need and shows it (as a
  // preview or for this break). The error is the panel's or the hop's.
  std::expected<void, std::string> show_light_break_and_wait(LightBreakPosition position,
                                                             const TimerState& state,
                                                             const AppSettings& settings, bool preview);
  // Hides the light-break panel on the main thread and waits; the error is the hop's.
  std::expected<void, std::string> hide_light_break_and_wait();

 private:
  Shell& m_shell;
  // Set once at start-up; the surfaces themselves are touched on the main thread only.
  std::unique_ptr<NativeSurfaces> m_surfaces;
  std::shared_ptr<PanelAppHandle> m_panel_handle;
};

}  // namespace halcyra
