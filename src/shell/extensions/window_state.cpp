/*
 * Keeps window records in memory, loaded from a JSON file at construction and written back whole
 * after a change. Window events and page saves go through update_from, which marks the map dirty;
 * write clears the mark on success alone, so a later save tries again after a failure. Moves and
 * resizes are written after a delay that each new change restarts, while a close request, a
 * destroyed window and the destructor write at once. The map, the mark and the timer id have no
 * lock and rely on the main thread.
 */
#include "shell/extensions/window_state.h"

#include <fmt/format.h>
#include <glib.h>

#include <nlohmann/json.hpp>

#include "core/commands.h"
#include "core/file_io.h"
#include "core/json/json.h"
#include "core/log.h"
#include "core/text.h"
#include "shell/callback_guard.h"
#include "shell/extensions/extension_support.h"

namespace halcyra {
namespace {

// How long a moved window must be still before its position is written: a drag moves it many times a
// second, and each write is flushed to disk.
constexpr guint kWriteDelayMs = 500;

}  // namespace

const json::RecordSchema<WindowRecord>& WindowRecord::json_schema() {
  static const json::RecordSchema<WindowRecord> schema(
      "WindowState",
      {json::field("width", &WindowRecord::width).or_default(),
       json::field("height", &WindowRecord::height).or_default(),
       json::field("x", &WindowRecord::x).or_default(), json::field("y", &WindowRecord::y).or_default(),
       json::field("prev_x", &WindowRecord::prev_x).or_default(),
       json::field("prev_y", &WindowRecord::prev_y).or_default(),
       json::field("maximized", &WindowRecord::maximized).or_default(),
       json::field("visible", &WindowRecord::visible).or_default(),
       json::field("decorated", &WindowRecord::decorated).or_default(),
       json::field("fullscreen", &WindowRecord::fullscreen).or_default()});
  return schema;
}

std::string window_state_text(const WindowRecords& records) {
  nlohmann::ordered_json file = nlohmann::ordered_json::object();
  for (const auto& [label, record] : records) {
    // Each record goes through its own text and is parsed again, so its schema decides the fields
    // and ordered_json keeps the order they had there. The labels come out sorted, because the map
    // is.
    file[label] = nlohmann::ordered_json::parse(json::to_text(record));
  }
  return file.dump(2) + "\n";
}

std::expected<WindowRecords, std::string> parse_window_state(std::string_view text) {
  // A label that is not UTF-8 could never be written back: the next save would throw.
  if (!is_valid_utf8(text)) {
    return std::unexpected(std::string("the window state is not UTF-8 text"));
  }
  auto parsed = json::parse(text);
  if (!parsed) {
    return std::unexpected(parsed.error());
  }
  if (!parsed->is_object()) {
    return std::unexpected(std::string("the window state is not a JSON object"));
  }
  WindowRecords records;
  for (const auto& [label, value] : parsed->items()) {
    // A record dropped here is also missing from the next write, which replaces the whole file
    // with the map.
    auto record = json::from_value<WindowRecord>(value);
    if (!record) {
      log::warn(kExtensionLog, "Skipped an unreadable window-state record",
                {{"label", label}, {"error", record.error()}});
      continue;
    }
    records.emplace(label, *record);
  }
  return records;
}

bool saved_position_on_screen(const WindowRecord& record, const std::vector<MonitorInfo>& monitors) {
  // The sums need 64 bits: a 32-bit position plus an unsigned width may not fit in 32, and mixing
  // the two types would turn a negative x into a huge number.
  const std::int64_t left = record.x;
  const std::int64_t top = record.y;
  const std::int64_t right = left + record.width;
  const std::int64_t bottom = top + record.height;
  // A window at (-100, 50) of 300 by 200 has its right corners at x = 200, so on a 1920 by 1080
  // screen at (0, 0) it passes although its left corners are outside. With width and height 0, the
  // defaults, the four corners coincide and the position alone is tested.
  const std::pair<std::int64_t, std::int64_t> corners[] = {
      {left, top}, {right, top}, {left, bottom}, {right, bottom}};
  for (const auto& monitor : monitors) {
    const std::int64_t mx = monitor.position.x;
    const std::int64_t my = monitor.position.y;
    for (const auto& [x, y] : corners) {
      if (x >= mx && x < mx + monitor.size.width && y >= my && y < my + monitor.size.height) {
        return true;
      }
    }
  }
  return false;
}

WindowRecord updated_record(const WindowRecord& previous, const WindowSnapshot& now, std::uint32_t flags) {
  WindowRecord record = previous;
  if ((flags & kStatePosition) != 0) {
    record.x = now.outer_position.x;
    record.y = now.outer_position.y;
    record.width = now.inner_size.width;
    record.height = now.inner_size.height;
    // A window moved to (100, 80) and then maximised at (0, 0) ends with x and y at 0 but prev_x
    // and prev_y still at 100 and 80.
    if (!now.maximized) {
      record.prev_x = record.x;
      record.prev_y = record.y;
    }
  }
  if ((flags & kStateSize) != 0) {
    record.width = now.inner_size.width;
    record.height = now.inner_size.height;
  }
  if ((flags & kStateMaximized) != 0) {
    record.maximized = now.maximized;
  }
  if ((flags & kStateVisible) != 0) {
    record.visible = now.visible;
  }
  if ((flags & kStateDecorations) != 0) {
    record.decorated = now.decorated;
  }
  if ((flags & kStateFullscreen) != 0) {
    record.fullscreen = now.fullscreen;
  }
  return record;
}

WindowStateExtension::WindowStateExtension(Shell& shell, WindowStateConfig config)
    : m_shell(shell), m_config(std::move(config)) {
  auto exists = file_exists(m_config.file);
  // A missing file is normal on a first run, so the map starts empty without a warning.
  if (!exists || !*exists) {
    return;
  }
  auto text = read_file(m_config.file);
  auto records = text ? parse_window_state(*text)
                      : std::expected<WindowRecords, std::string>(std::unexpected(text.error()));
  if (!records) {
    // A file we cannot use is replaced by the next save; the windows start where they are put.
    log::warn(kExtensionLog, "Failed to read the saved window state",
              {{"file", m_config.file.string()}, {"error", records.error()}});
    return;
  }
  m_records = std::move(*records);
}

WindowStateExtension::~WindowStateExtension() {
  // The timer holds a bare pointer to this object. save_now cannot be relied on to cancel it,
  // since it returns before write when nothing is dirty.
  cancel_scheduled_write();
  save_now();
}

std::optional<WindowRecord> WindowStateExtension::record(std::string_view label) const {
  // The map's std::less<> lets the view be looked up without building a string.
  auto found = m_records.find(label);
  if (found == m_records.end()) {
    return std::nullopt;
  }
  return found->second;
}

bool WindowStateExtension::update_from(Window& window, std::uint32_t flags) {
  // An empty filter tracks no window; calling it would throw.
  if (!m_config.tracks || !m_config.tracks(window.label())) {
    return false;
  }
  const WindowSnapshot now{window.outer_position(), window.inner_size(),   window.is_maximized(),
                           window.is_visible(),     window.is_decorated(), window.is_fullscreen()};
  auto [entry, added] = m_records.try_emplace(window.label());
  // The configured flags limit what a caller can ask for: a page that sends 63 (everything) to a
  // configuration of 2 (position) gets 63 & 2 = 2, so the maximized, visible and other flags in
  // the record stay as they were.
  WindowRecord updated = updated_record(entry->second, now, flags & m_config.flags);
  // A new entry counts as a change even when it equals the default record, so that the window gets
  // its place in the file.
  if (!added && updated == entry->second) {
    return false;
  }
  entry->second = updated;
  m_dirty = true;
  return true;
}

std::expected<void, std::string> WindowStateExtension::write() {
  // The whole map is written now, which leaves a pending timer nothing to do.
  cancel_scheduled_write();
  if (auto written = write_file_atomically(m_config.file, window_state_text(m_records)); !written) {
    return std::unexpected(
        fmt::format("Failed to save the window state to {}: {}", m_config.file.string(), written.error()));
  }
  m_dirty = false;
  return {};
}

void WindowStateExtension::save_now() {
  if (!m_dirty) {
    return;
  }
  if (auto written = write(); !written) {
    log::warn(kExtensionLog, "Failed to save window state", {{"error", written.error()}});
  }
}

void WindowStateExtension::schedule_write() {
  // Restarting the timer merges a burst into one write: changes at 0, 200 and 400 ms are written
  // once, at about 900 ms.
  if (m_write_source != 0) {
    g_source_remove(m_write_source);
  }
  m_write_source = g_timeout_add(
      kWriteDelayMs,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<WindowStateExtension*>(data);
        guarded("window-state write", [&] {
          // Cleared before the save, because save_now can reach cancel_scheduled_write, which
          // would otherwise remove the source that is running now. When nothing is dirty, the
          // stale id would stay behind for the next schedule_write to remove.
          self->m_write_source = 0;
          self->save_now();
        });
        return G_SOURCE_REMOVE;
      },
      this);
}

void WindowStateExtension::cancel_scheduled_write() {
  if (m_write_source != 0) {
    g_source_remove(m_write_source);
    m_write_source = 0;
  }
}

std::expected<void, std::string> WindowStateExtension::save_window_state(std::uint32_t flags) {
  // Records of windows that are not open keep their last values and are written along with the
  // rest.
  for (const auto& label : m_shell.window_labels()) {
    if (Window* window = m_shell.window(label)) {
      // The result is not needed: m_dirty also covers earlier changes still waiting for the timer,
      // and this save writes those too.
      update_from(*window, flags);
    }
  }
  if (!m_dirty) {
    return {};
  }
  return write();
}

std::expected<void, std::string> WindowStateExtension::restore_state(Window& window, std::uint32_t flags) {
  const auto saved = record(window.label());
  if (!saved || !m_config.tracks || !m_config.tracks(window.label())) {
    return {};
  }
  // The position bit must be set on both sides. A request of 1 (size) gives 1 & 2 = 0, and the
  // window is left alone.
  if ((flags & m_config.flags & kStatePosition) == 0) {
    return {};
  }
  auto monitors = m_shell.monitors();
  if (!monitors) {
    return std::unexpected(monitors.error());
  }
  if (!saved_position_on_screen(*saved, *monitors)) {
    log::debug(kExtensionLog, "Saved window position is on no screen", {{"window", window.label()}});
    return {};
  }
  // Windows are moved in logical pixels; the desktop uses one scale for all of them.
  const double scale = window.scale_factor() > 0 ? window.scale_factor() : 1.0;
  // A saved x of 300 physical pixels at a scale of 1.5 becomes 200 logical pixels.
  window.set_position(LogicalPosition{saved->x / scale, saved->y / scale});
  return {};
}

void WindowStateExtension::on_window_event(Window& window, const WindowEvent& event) {
  switch (event.kind()) {
    case WindowEventKind::Moved:
    case WindowEventKind::Resized:
      if (update_from(window, m_config.flags)) {
        schedule_write();
      }
      break;
    case WindowEventKind::CloseRequested:
      // The result is ignored because save_now must also write a move whose delay has not yet run
      // out.
      update_from(window, m_config.flags);
      save_now();
      break;
    case WindowEventKind::Destroyed:
      // The window's geometry is not read again here; what earlier events recorded is written.
      save_now();
      break;
    case WindowEventKind::Focused:
      break;
  }
}

std::shared_ptr<WindowStateExtension> register_window_state_extension(Shell& shell,
                                                                      WindowStateConfig config) {
  auto extension = std::make_shared<WindowStateExtension>(shell, std::move(config));
  // The listener holds the extension weakly and drops events once it is gone. The command handlers
  // below hold it strongly, so it lives at least as long as they do.
  std::weak_ptr<WindowStateExtension> weak = extension;
  shell.add_window_event_listener([weak](Window& window, WindowEvent& event) {
    if (auto live = weak.lock()) {
      live->on_window_event(window, event);
    }
  });
  shell.add_plugin_command("plugin:window-state|save_window_state", CommandThread::Main,
                           [extension](CommandContext& context) -> CommandReply {
                             HALCYRA_TRY(flags, context.arg<std::uint32_t>("flags"));
                             HALCYRA_TRY_VOID(extension->save_window_state(*flags));
                             return reply_null();
                           });
  shell.add_plugin_command("plugin:window-state|restore_state", CommandThread::Main,
                           [&shell, extension](CommandContext& context) -> CommandReply {
                             HALCYRA_TRY(label, context.arg<std::string>("label"));
                             HALCYRA_TRY(flags, context.arg<std::uint32_t>("flags"));
                             Window* window = shell.window(*label);
                             if (window == nullptr) {
                               return std::unexpected(fmt::format("Window '{}' not found", *label));
                             }
                             HALCYRA_TRY_VOID(extension->restore_state(*window, *flags));
                             return reply_null();
                           });
  shell.add_plugin_command("plugin:window-state|filename", CommandThread::Main,
                           [extension](CommandContext&) -> CommandReply {
                             return reply_json(std::string(extension->filename()));
                           });
  shell.state().manage(extension);
  return extension;
}

WindowStateConfig window_state_config(const AppPaths& paths, std::function<bool(std::string_view)> tracks) {
  // With the position flag alone, width and height still follow the window, while maximized,
  // visible, decorated and fullscreen keep their loaded or default values.
  return WindowStateConfig{paths.config_dir / kWindowStateFilename, std::move(tracks), kStatePosition};
}

}  // namespace halcyra
