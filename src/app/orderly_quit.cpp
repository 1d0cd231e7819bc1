/*
 * Collects what has to be saved from the shell's managed state, then runs the quit's steps on it.
 * The signal handler comes in through quit_application, which fills a QuitTargets with the parts
 * that exist and passes it to quit_in_order; a part that is missing leaves its member empty and
 * its step is skipped.
 */
#include "app/orderly_quit.h"

#include <fmt/format.h>
#include <string.h>

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "core/log.h"
#include "shell/extensions/window_state.h"
#include "statistics/statistics_manager.h"

namespace halcyra {

std::string_view exit_source_text(ExitSource source) {
  switch (source) {
    case ExitSource::TrayQuit:
      return "tray_quit";
    case ExitSource::Signal:
      return "signal";
  }
  // Serves only a value outside the enumeration. Without a default in the switch, the compiler can
  // warn about a new source that has no case.
  return "tray_quit";
}

void quit_in_order(const QuitTargets& targets, ExitSource source) {
  log::info(log::kLibTarget, "Quitting application", {{"exit_source", exit_source_text(source)}});
  // Sent by a task of its own: the quit does not wait for its delivery.
  targets.events.track_event("app_session_ended", {{"exit_source", exit_source_text(source)}});
  if (targets.statistics) {
    targets.statistics->save_now();
  }
  if (targets.save_window_state) {
    targets.save_window_state();
  }
  log::flush();
  targets.end_event_loop(0);
}

void quit_application(Shell& shell, UsageEvents& events, ExitSource source) {
  // Taken out of the application state, so the manager stays alive for save_now after `state` has
  // gone out of scope.
  std::shared_ptr<StatisticsManager> statistics;
  if (auto state = shell.state().try_get<AppState>()) {
    statistics = state->statistics;
  }
  std::function<void()> save_window_state;
  if (auto window_state = shell.state().try_get<WindowStateExtension>()) {
    save_window_state = [window_state] { window_state->save_now(); };
  }
  quit_in_order(QuitTargets{events, std::move(statistics), std::move(save_window_state),
                            [&shell](int code) { shell.exit(code); }},
                source);
}

void quit_on_session_signals(Shell& shell, std::shared_ptr<UsageEvents> events) {
  shell.add_quit_signal_handler([&shell, events = std::move(events)](int signal) {
    log::info(log::kLibTarget, "Quit signal received",
              {{"signal", fmt::format("SIG{}", sigabbrev_np(signal))}});
    quit_application(shell, *events, ExitSource::Signal);
  });
}

}  // namespace halcyra
