#pragma once

// Saved window state: the outer rectangle of the windows it tracks, kept in ".window-state.json" in the
// application configuration folder and written atomically. The program tracks the mini panel only and
// only its position is ever restored, and never by itself: the mini panel asks for it when it is placed.
//
// The file is read once, when the extension is registered. A tracked window's record is brought up to
// date when the window moves or is resized (written once the window has been still for a moment), when
// it is asked to close, and when a page saves; what is pending is written when the extension goes.
//
// Page commands (main thread):
//   "plugin:window-state|save_window_state" {flags}        -> null
//   "plugin:window-state|restore_state"     {label, flags} -> null
//   "plugin:window-state|filename"                         -> ".window-state.json"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/declare.h"
#include "shell/geometry.h"
#include "shell/shell.h"

namespace halcyra {

// What a save or a restore covers; the pages send these as numbers.
enum StateFlags : std::uint32_t {
  kStateSize = 1,
  kStatePosition = 2,
  kStateMaximized = 4,
  kStateVisible = 8,
  kStateDecorations = 16,
  kStateFullscreen = 32,
  kStateAll = 63,
};

inline constexpr std::string_view kWindowStateFilename = ".window-state.json";

// One window's record. Positions and sizes in physical pixels; prev_x/prev_y are the position before the
// window was last maximised.
struct WindowRecord {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = false;
  bool decorated = false;
  bool fullscreen = false;
  bool operator==(const WindowRecord&) const = default;
  static const json::RecordSchema<WindowRecord>& json_schema();
};

// Window label -> record: the whole file.
using WindowRecords = std::map<std::string, WindowRecord, std::less<>>;

// The file's text: one JSON object keyed by window label.
std::string window_state_text(const WindowRecords& records);
// Reads the file's text. Records that cannot be read are skipped; a text that is not a JSON object fails.
std::expected<WindowRecords, std::string> parse_window_state(std::string_view text);

// Whether a saved position may be restored: a corner of the saved rectangle (x, y, width, height) lies on
// a screen, left and top edges included, right and bottom edges excluded.
bool saved_position_on_screen(const WindowRecord& record, const std::vector<MonitorInfo>& monitors);

// What a window looks like now, as its record would hold it.
struct WindowSnapshot {
  PhysicalPosition outer_position;
  PhysicalSize inner_size;
  bool maximized = false;
  bool visible = false;
  bool decorated = false;
  bool fullscreen = false;
};

// The record after saving `now` with `flags` over `previous`. The position flag brings the rectangle (the
// position and, for the restore test, the size) up to date, and keeps prev_x/prev_y at the last position
// the window had while not maximised; each other flag brings its own field.
WindowRecord updated_record(const WindowRecord& previous, const WindowSnapshot& now, std::uint32_t flags);

struct WindowStateConfig {
  std::filesystem::path file;                    // the configuration folder / ".window-state.json"
  std::function<bool(std::string_view)> tracks;  // which window labels are tracked
  std::uint32_t flags = kStatePosition;          // what is saved and restored
};

class WindowStateExtension {
 public:
  WindowStateExtension(Shell& shell, WindowStateConfig config);
  ~WindowStateExtension();
  WindowStateExtension(const WindowStateExtension&) = delete;
  WindowStateExtension& operator=(const WindowStateExtension&) = delete;

  // Everything below is for the main thread.

  // Brings the records of every open tracked window up to date (within the configured flags) and writes
  // the file.
  std::expected<void, std::string> save_window_state(std::uint32_t flags = kStateAll);
  // Applies the saved state of `window` within `flags` and the configured flags: with the position flag,
  // moves it to the saved position when that lies on a screen. Succeeds also when there is nothing to
  // restore or the saved position is on no screen (the window then stays where it is).
  std::expected<void, std::string> restore_state(Window& window, std::uint32_t flags = kStateAll);
  std::string_view filename() const { return kWindowStateFilename; }

  // The record the extension holds for a label, if any.
  std::optional<WindowRecord> record(std::string_view label) const;
  // Writes the file now when records changed since it was last written.
  void save_now();

  // The window-event listener it is registered with.
  void on_window_event(Window& window, const WindowEvent& event);

 private:
  bool update_from(Window& window, std::uint32_t flags);
  std::expected<void, std::string> write();
  void schedule_write();
  void cancel_scheduled_write();

  Shell& m_shell;
  WindowStateConfig m_config;
  WindowRecords m_records;
  bool m_dirty = false;
  unsigned m_write_source = 0;
};

// Reads the file and registers the three commands and the window-event listener; places the extension in
// the shell's managed state. Call on the main thread.
std::shared_ptr<WindowStateExtension> register_window_state_extension(Shell& shell, WindowStateConfig config);

// The configuration this program registers: the file in the application configuration folder, the
// windows that `tracks` accepts (the mini panel's filter), their position only.
WindowStateConfig window_state_config(const AppPaths& paths, std::function<bool(std::string_view)> tracks);

}  // namespace halcyra
