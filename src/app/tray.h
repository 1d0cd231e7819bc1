#pragma once

// The tray item "main-tray": its menu of status lines (next short break, next long break, posture
// reminder, worked today, and while they apply a meeting line and a clock-out line) and actions (Pause or
// Resume, No Interruptions, Settings, Quit, and an update item while an update is known), the short title
// next to the icon, and what each menu choice does.
//
// Every tray operation runs on the main thread, one at a time: the timer-event listener's refreshes are
// carried there (ShellTimerEventHost), so two refreshes can never both insert the meeting or clock-out
// line. A tray that fails to build leaves nothing behind (no icon, no menu handler, no TrayState), so the
// retries can never give two icons.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/tray_status.h"
#include "core/clock.h"
#include "core/managed_state.h"
#include "core/mutexed.h"
#include "engine/engine_host.h"
#include "platform/tray.h"

namespace halcyra {

struct AppState;

inline constexpr std::string_view kTrayIconId = "main-tray";
inline constexpr std::string_view kTrayTooltip = "Halcyra - Break Timer";

namespace tray_item {
inline constexpr std::string_view kMeetingStatus = "meeting-status";
inline constexpr std::string_view kTimerShort = "timer-short";
inline constexpr std::string_view kTimerLong = "timer-long";
inline constexpr std::string_view kTimerPosture = "timer-posture";
inline constexpr std::string_view kWorkToday = "timer-work-today";
inline constexpr std::string_view kClockOut = "timer-clock-out";
inline constexpr std::string_view kPauseResume = "pause-resume";
inline constexpr std::string_view kNoInterruptions = "no-interruptions";
inline constexpr std::string_view kSettings = "settings";
inline constexpr std::string_view kQuit = "quit";
inline constexpr std::string_view kUpdateAvailable = "update-available";
}  // namespace tray_item

// Menu positions of the lines that come and go: the meeting line goes first; the clock-out line follows
// the worked-today line.
inline constexpr std::size_t kMeetingLinePosition = 0;
inline constexpr std::size_t kClockOutLinePosition = 4;

// The tray's managed record: made by setup_tray once the icon and the first refresh succeeded, then
// never replaced.
struct TrayState {
  std::unique_ptr<platform::TrayIcon> icon;  // the icon, its menu and every item by id
  Mutexed<std::optional<std::string>> update_version;
  std::atomic<bool> meeting_status_shown{false};
  std::atomic<bool> clock_out_shown{false};
  std::atomic<bool> update_available{false};
};

// What the tray's and the shortcuts' actions need of the running program besides the engine's host.
class ActionHost {
 public:
  virtual ~ActionHost() = default;
  // Shows, focuses and (with a route) navigates the settings window; reports "app_opened" with `source`.
  virtual void show_settings_window(std::optional<std::string_view> route, std::string_view source) = 0;
  // Ends the program the way the tray's Quit does (`quit_application` with the exit source "tray_quit":
  // the usage event, statistics and window state saved, logs flushed, event loop ended with status 0);
  // returns at once.
  virtual void quit() = 0;
};

// The items of the tray menu whose texts follow the language.
class TrayMenuItems {
 public:
  virtual ~TrayMenuItems() = default;
  // Sets the text of the item with that id; the error is the window shell's.
  virtual std::expected<void, std::string> set_item_text(std::string_view item_id, std::string_view text) = 0;
};

// The running tray's items, through its managed record; `tray` must be set before use. Main thread.
class TrayStateItems final : public TrayMenuItems {
 public:
  std::shared_ptr<TrayState> tray;
  std::expected<void, std::string> set_item_text(std::string_view item_id, std::string_view text) override;
};

// Gives the tray's fixed items (Pause or Resume as `paused` says, Settings, Quit) their texts in `locale`.
// The first refused text ends it.
std::expected<void, std::string> retitle_tray_items(TrayMenuItems& tray, std::string_view locale,
                                                    bool paused);

// Reads what the tray shows from the program's state (timer, settings, statistics, meeting, No
// Interruptions).
TrayReading read_tray_state(const AppState& state);

// Writes a status into the menu and the title. Stops at the first item whose text or enabled state
// cannot be set and answers that error; a line that cannot be inserted or removed is passed over; a
// title that cannot be set is logged. Main thread.
std::expected<void, std::string> apply_tray_status(TrayState& tray, const TrayStatus& status);

// The tray refresh: does nothing while there is no TrayState; without an AppState shows placeholders.
// Main thread.
std::expected<void, std::string> update_tray_status(ManagedState& managed);

struct TraySetup {
  ManagedState& managed;
  platform::TrayFactory factory;
  platform::TrayIconPicture picture;
  std::filesystem::path icon_folder;
  // The tray action handler, given the chosen item's id.
  platform::TrayActivation on_action;
};

// Builds the icon, its menu and TrayState and runs the first refresh; needs the AppState. On failure
// nothing of the attempt stays behind. Main thread.
std::expected<void, std::string> setup_tray(const TraySetup& setup);

// Runs a task on the main thread after a delay; false when the main loop no longer takes work.
using DelayedPost = std::function<bool(std::chrono::milliseconds delay, std::function<void()> task)>;

inline constexpr std::chrono::milliseconds kTrayRetryDelay{3000};
inline constexpr int kTrayRetryAttempts = 3;

// After a failed first attempt: up to three more, each 3 seconds after the one before, stopping at the
// first success. Each attempt runs on the main thread.
void retry_tray_setup(DelayedPost post_after, std::function<std::expected<void, std::string>()> attempt,
                      int attempt_number = 1);

// What the tray's menu choices act on.
struct TrayActionContext {
  ManagedState& managed;
  EngineHost& engine;  // usage events, page events, the tray refresh
  ActionHost& actions;
  const Clock& clock;
};

// The tray action handler: one menu choice by item id. Main thread.
void handle_tray_action(const TrayActionContext& context, std::string_view item_id);

}  // namespace halcyra
