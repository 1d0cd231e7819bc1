#pragma once

// The full-screen break: one window per screen showing the break page ("overlay-0", "overlay-1", ...),
// the preview windows of the settings page ("overlay-preview-0", ...), the full break taken from the
// light break, the notice shown when another program is full screen, and the sounds.
//
// Every window is made and changed on the main thread. The operations a task calls wait for the main
// thread where they need an answer and post without waiting where they need none.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/task_runtime.h"
#include "engine/timer_state.h"
#include "platform/screen_windows.h"
#include "platform/sound_player.h"
#include "presentation/break_routes.h"
#include "presentation/sounds.h"
#include "settings/app_settings.h"
#include "shell/shell.h"

namespace halcyra {

// What the break presentation needs of the rest of the program.
class PresentationHost {
 public:
  virtual ~PresentationHost() = default;

  // A copy of the current settings; none while the application state is not there.
  virtual std::optional<AppSettings> settings() = 0;
  // A copy of the timer's state; none while the application state is not there.
  virtual std::optional<TimerState> timer_state() = 0;

  // On the main thread, waiting: hands the light-break panel what its buttons need and shows it as a
  // preview with this position, timer state and settings.
  virtual std::expected<void, std::string> show_light_break_preview_and_wait(LightBreakPosition position,
                                                                             const TimerState& state,
                                                                             const AppSettings& settings) = 0;
  // Hides the light-break panel on the main thread and waits; the error is the hop's.
  virtual std::expected<void, std::string> hide_light_break_panel_and_wait() = 0;
};

using WindowFactory = std::function<std::expected<Window*, std::string>(WindowDescription)>;

struct PresentationServices {
  std::shared_ptr<platform::SoundPlayer> sound_player;      // null: no sound plays
  std::shared_ptr<platform::ScreenWindows> screen_windows;  // null: nothing counts as full screen
  RandomSource random;                                      // empty: the system's
  // How windows are made; empty: the shell's create_window. Tests make a build fail through it.
  WindowFactory create_window;
  // The process whose windows never count as another program's; 0: this process.
  std::int32_t own_pid = 0;
};

inline constexpr std::string_view kBreakWindowTitle = "Halcyra Break";
inline constexpr std::string_view kPreviewWindowTitle = "Halcyra Break Preview";
inline constexpr Rgba kBreakBackground{15, 32, 39, 255};

// Labels: "overlay-" + screen index for break windows, "overlay-preview-" + index for previews.
std::string break_window_label(std::size_t index);
std::string preview_window_label(std::size_t index);
bool is_break_window_label(std::string_view label);
bool is_preview_window_label(std::string_view label);

// The window of a break or preview on `screen` (from the logical screen list): undecorated, full screen,
// above the others on every workspace, out of the task bar, dark until the page paints, with its own
// title strip; built hidden.
WindowDescription break_window_description(std::string label, std::string_view title,
                                           const MonitorInfo& screen, std::string_view route);

class BreakPresentation {
 public:
  // `shell`, `tasks` and `host` must outlive the presentation.
  BreakPresentation(Shell& shell, TaskRuntime& tasks, PresentationHost& host, PresentationServices services);

  // --- from a task (they wait for the main thread; on the main thread they run at once) ---

  // Opens the break windows on every screen with `route`, reusing those that are open; when another
  // program is full screen the break is also announced by a notification (`is_long` picks its text).
  // The route is recorded on success.
  std::expected<void, std::string> show_break_overlay_windows(std::string_view route, bool is_long);
  // Posts the closing of every break window (whatever the number of screens now) and forgets the route.
  std::expected<void, std::string> hide_break_overlay_windows();

  // "show_break_overlay_preview", "hide_break_overlay_preview", "take_full_break".
  std::expected<void, std::string> show_break_overlay_preview();
  void hide_break_overlay_preview();
  std::expected<void, std::string> take_full_break();

  // Records the route of the break windows on screen in the managed OverlayControl (none: hidden).
  void update_current_route(std::optional<std::string> route);

  // --- main thread ---

  // Builds the break window of one screen (hidden); "Failed to create overlay window: {}".
  std::expected<void, std::string> create_overlay_for_monitor(std::size_t index, const MonitorInfo& screen,
                                                              std::string_view route);
  // Replaces the preview window of one screen (hidden); "Failed to create preview overlay window: {}".
  std::expected<void, std::string> create_preview_overlay_for_monitor(std::size_t index,
                                                                      const MonitorInfo& screen,
                                                                      std::string_view route);
  // "activate_overlay_window": focuses and raises a break or preview window.
  std::expected<void, std::string> activate_overlay_window(std::string_view label);
  bool is_any_app_fullscreen();

  // --- any thread ---

  // A system notification through the notification extension; "Failed to show notification: {}".
  std::expected<void, std::string> show_break_notification(std::string_view title, std::string_view body);
  // The timer's sounds, by the settings' switch and volume.
  void play_notification_sound(std::string_view sound_id);
  // "preview_sound": at the settings' volume whatever their switch.
  std::expected<void, std::string> preview_sound(std::string_view sound_id);

  Sounds& sounds() { return m_sounds; }
  Shell& shell() { return m_shell; }

 private:
  std::expected<void, std::string> open_break_windows(const std::string& route);
  void close_windows(bool (*matches)(std::string_view label), std::string_view what);
  void post_fullscreen_notice(bool is_long);

  Shell& m_shell;
  TaskRuntime& m_tasks;
  PresentationHost& m_host;
  PresentationServices m_services;
  Sounds m_sounds;
};

// Registers "get_monitors", "activate_overlay_window", "preview_sound", "get_available_sounds" (main
// thread) and "show_break_overlay_preview", "hide_break_overlay_preview", "take_full_break" (tasks).
void register_presentation_commands(CommandRegistry& registry,
                                    std::shared_ptr<BreakPresentation> presentation);

}  // namespace halcyra
