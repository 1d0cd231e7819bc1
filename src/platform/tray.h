#pragma once

// The tray item: an icon in the desktop's notification area with a menu and, where the desktop shows
// one, a short text next to the icon. Menu entries are named by an id; some entries are made without a
// place in the menu and are inserted and removed later by id. Every method is for the main thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace halcyra::platform {

struct TrayMenuEntry {
  std::string id;  // empty for a separator
  std::string text;
  bool enabled = true;

  bool is_separator() const { return id.empty(); }
  static TrayMenuEntry separator() { return {}; }
};

struct TrayIconPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;  // 8-bit RGBA rows from the top
};

struct TraySpec {
  std::string id;  // also the name the icon is known by on the desktop bus
  std::string tooltip;
  TrayIconPicture icon;
  // A folder of our own where the icon's picture is written for the desktop to read.
  std::filesystem::path icon_folder;
  std::vector<TrayMenuEntry> menu;      // in menu order
  std::vector<TrayMenuEntry> detached;  // made now, placed later with insert()
};

// Called on the main thread with the id of the chosen menu entry.
using TrayActivation = std::function<void(std::string_view item_id)>;

class TrayIcon {
 public:
  // Destroying the icon removes it, its menu and its handler from the desktop.
  virtual ~TrayIcon() = default;

  virtual std::expected<void, std::string> set_text(std::string_view item_id, std::string_view text) = 0;
  virtual std::expected<void, std::string> set_enabled(std::string_view item_id, bool enabled) = 0;
  // Places a detached entry at `position` of the menu (counted over the entries in the menu, separators
  // included; a position past the end appends); an entry already in the menu stays where it is.
  virtual std::expected<void, std::string> insert(std::string_view item_id, std::size_t position) = 0;
  // Takes an entry out of the menu; it keeps its text and can be inserted again.
  virtual std::expected<void, std::string> remove(std::string_view item_id) = 0;
  // Where an entry stands in the menu (counted as insert() counts); none when it is not in the menu or
  // unknown.
  virtual std::optional<std::size_t> position_of(std::string_view item_id) const = 0;
  // The text next to the icon; empty clears it.
  virtual std::expected<void, std::string> set_title(std::string_view title) = 0;
  // Opens the same menu (its entries, texts, states and handler) as a popup at the pointer, for a window
  // of ours that stands in for the icon where nothing on the desktop shows it. `trigger_event` is the
  // toolkit's record of the click that asked for it (a GdkEvent here), or null.
  virtual std::expected<void, std::string> popup_menu(const void* trigger_event) = 0;
};

using TrayFactory =
    std::function<std::expected<std::unique_ptr<TrayIcon>, std::string>(const TraySpec&, TrayActivation)>;

// A StatusNotifierItem through libayatana-appindicator, which falls back to an icon in an XEmbed tray
// where no StatusNotifierItem host runs. The picture is written as a PNG file into `icon_folder`.
std::expected<std::unique_ptr<TrayIcon>, std::string> create_appindicator_tray(const TraySpec& spec,
                                                                               TrayActivation activate);

// Whether a panel shows StatusNotifierItems: "org.kde.StatusNotifierWatcher" runs on the session bus and
// says that a host has registered with it. Asks the bus and waits at most a second for the answer; false
// without a session bus. Any thread.
bool status_notifier_host_registered();

// Whether an XEmbed tray runs: some window owns the default screen's "_NET_SYSTEM_TRAY_S<n>" selection.
// False on a display that is not X11. Main thread.
bool xembed_tray_present();

// Whether the desktop can show the tray icon at all, by either of the two ways above. Main thread.
bool tray_host_present();

// Follows tray_host_present() while the program runs, without polling: the bus tells when the watcher's
// name changes hands and when hosts register with it or leave (the watcher is asked again each time),
// and the X server tells when the tray selection changes hands.
class TrayHostWatch {
 public:
  // Destroying the watch stops it; no call of its handler follows.
  virtual ~TrayHostWatch() = default;
  // The answer as last heard.
  virtual bool present() const = 0;
};

// Called on the main thread with the new answer each time it changes.
using TrayHostChanged = std::function<void(bool present)>;

// Asks once, as tray_host_present() does, then follows. Main thread.
std::unique_ptr<TrayHostWatch> watch_tray_host(TrayHostChanged changed);

}  // namespace halcyra::platform
