#pragma once

// How the program ends on purpose, whoever asks: the tray's Quit item and the signals that a desktop
// session or a terminal sends (SIGTERM at log-out, SIGINT, SIGHUP). In this order it reports the usage
// event "app_session_ended" with where the quit came from, writes the statistics (the running session's
// seconds counted since the last full minute) and the saved window state, flushes the logs, and asks
// the window shell to end its event loop with status 0. It returns at once; the process ends when the
// loop has returned. The standard application menu's Quit (Control+Q) ends the loop directly, with none
// of this.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/engine_host.h"
#include "shell/shell.h"

namespace halcyra {

class StatisticsManager;

enum class ExitSource : std::uint8_t {
  TrayQuit,  // "tray_quit"
  Signal,    // "signal"
};

// The usage event's `exit_source`.
std::string_view exit_source_text(ExitSource source);

// What an orderly quit touches; `quit_application` fills it from the running program.
struct QuitTargets {
  UsageEvents& events;
  // Null before the set-up steps have opened the store.
  std::shared_ptr<StatisticsManager> statistics;
  // Empty without the window-state extension.
  std::function<void()> save_window_state;
  std::function<void(int code)> end_event_loop;
};

// The steps of the orderly quit, on whatever the targets are.
void quit_in_order(const QuitTargets& targets, ExitSource source);

// The orderly quit of the running program. Main thread; any time after the window shell exists (before
// the set-up steps there are no statistics yet, and they are skipped).
void quit_application(Shell& shell, UsageEvents& events, ExitSource source);

// Makes SIGTERM, SIGINT and SIGHUP quit the program as quit_application does (source "signal"), handled
// from the event loop rather than inside the signal handler. Main thread, before the shell runs.
void quit_on_session_signals(Shell& shell, std::shared_ptr<UsageEvents> events);

}  // namespace halcyra
