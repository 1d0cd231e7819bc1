#pragma once

// Small native windows drawn by the program itself: the pre-break toast, the cursor badge, the light-break
// panel and the posture flash. A window holds a tree of simple views (boxes, labels, buttons, the
// application icon, a progress ring) that the caller fills and changes; the toolkit draws the tree and
// reports clicks and the pointer entering and leaving buttons. Everything here is for the main thread.
//
// Coordinates are logical pixels with the origin at the top left and y growing downwards: window frames
// in the desktop's coordinates (the primary screen's top-left corner is 0, 0), view frames relative to
// their parent view. Panels never take the keyboard focus and never show in a task bar or pager.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halcyra::platform {

struct PanelPoint {
  double x = 0;
  double y = 0;
  bool operator==(const PanelPoint&) const = default;
};

struct PanelRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const PanelRect&) const = default;
};

// An sRGB colour from 0-255 components and an alpha from 0 to 1.
struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  double a = 1.0;
  bool operator==(const Rgba&) const = default;
};

constexpr Rgba rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return Rgba{r, g, b, 1.0};
}

// A font asked for by face ("Inter-SemiBold") and size in logical pixels. "system" asks for the desktop's
// interface font at the given weight (CSS scale, 400 regular).
struct PanelFont {
  std::string face = "system";
  double size = 13;
  int system_weight = 400;
  bool operator==(const PanelFont&) const = default;
};

enum class ViewKind : std::uint8_t { Box, Label, Button, AppIcon, Ring };
enum class TextAlign : std::uint8_t { Left, Center };

using ViewId = std::size_t;
// The window's content view: the root of every tree.
inline constexpr ViewId kRootView = 0;

struct View {
  ViewKind kind = ViewKind::Box;
  ViewId parent = kRootView;
  PanelRect frame;
  bool hidden = false;
  bool enabled = true;  // buttons: a disabled button takes no clicks and draws its title faded
  // Layer look: background, border and corner radius; a view clips its children to its rounded bounds.
  std::optional<Rgba> background;
  std::optional<Rgba> border;
  double border_width = 0;
  double corner_radius = 0;
  // Text of labels and titles of buttons.
  std::string text;
  Rgba text_color = rgb(0, 0, 0);
  PanelFont font;
  TextAlign align = TextAlign::Left;
  int max_lines = 1;  // more than one: the text wraps at word boundaries
  // Rings: the remaining share from 0 to 1; none while the ring spins.
  std::optional<double> progress;
  // Free for the caller (the hover colours of the panels' buttons follow it).
  int tag = 0;
};

// The views of one window, in drawing order (later above earlier); index 0 is the content view.
class ViewTree {
 public:
  ViewTree() { m_views.push_back(View{}); }
  ViewId add(ViewId parent, View view) {
    view.parent = parent;
    m_views.push_back(std::move(view));
    return m_views.size() - 1;
  }
  View& operator[](ViewId id) { return m_views.at(id); }
  const View& operator[](ViewId id) const { return m_views.at(id); }
  std::size_t size() const { return m_views.size(); }
  // The view's frame in window coordinates.
  PanelRect window_frame(ViewId id) const {
    PanelRect frame = m_views.at(id).frame;
    for (ViewId at = id; at != kRootView;) {
      at = m_views[at].parent;
      frame.x += m_views[at].frame.x;
      frame.y += m_views[at].frame.y;
    }
    return frame;
  }
  // Whether the view and all its parents are shown.
  bool is_shown(ViewId id) const {
    for (ViewId at = id;; at = m_views[at].parent) {
      if (m_views[at].hidden) {
        return false;
      }
      if (at == kRootView) {
        return true;
      }
    }
  }

 private:
  std::vector<View> m_views;
};

struct PanelWindowSpec {
  // The window's title: window managers and tests find it by this name; it is never shown.
  std::string title;
  PanelRect frame;
  // False: clicks pass through to whatever lies below (an empty input shape).
  bool accepts_mouse = true;
  // A soft shadow around the content view's rounded card where the desktop composites windows, and a
  // light outline along its edge where it does not. The shadow is drawn inside the window, which grows
  // by the shadow's margin on every side while `frame` (and every position the window reports or is
  // moved to) stays the card's; clicks on the shadow reach whatever lies below.
  bool shadow = false;
};

class PanelWindow {
 public:
  virtual ~PanelWindow() = default;

  virtual ViewTree& views() = 0;
  // Draws the tree again after the caller changed it.
  virtual void refresh() = 0;

  // Shows the window above other windows without taking the focus.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool is_visible() const = 0;
  virtual void move_to(PanelPoint top_left) = 0;
  virtual PanelRect frame() const = 0;

  // The pointing-hand cursor over the window; pushes nest, each pop undoes one push.
  virtual void push_hand_cursor() = 0;
  virtual void pop_cursor() = 0;

  // A click on a shown, enabled button; the pointer entering (true) or leaving a shown button.
  virtual void set_click_handler(std::function<void(ViewId)> handler) = 0;
  virtual void set_hover_handler(std::function<void(ViewId, bool entered)> handler) = 0;
};

// Stops its timer when it goes.
class PanelTimer {
 public:
  virtual ~PanelTimer() = default;
};

class PanelToolkit {
 public:
  virtual ~PanelToolkit() = default;

  // The screens' frames, the primary first.
  virtual std::vector<PanelRect> screens() = 0;
  virtual PanelPoint pointer() = 0;
  // Made hidden.
  virtual std::unique_ptr<PanelWindow> create_window(const PanelWindowSpec& spec) = 0;
  // Whether the program has an icon picture that AppIcon views can show.
  virtual bool has_app_icon() = 0;

  // Adds a font file to the fonts this process may use.
  virtual std::expected<void, std::string> add_font_file(const std::filesystem::path& file) = 0;
  // Whether a face asked for by name ("Inter-Medium") is available.
  virtual bool has_font_face(std::string_view face) = 0;
  // The width of `text` set in `font`.
  virtual double text_width(std::string_view text, const PanelFont& font) = 0;

  // Calls `tick` every `period` on the main thread until the handle goes.
  virtual std::unique_ptr<PanelTimer> every(std::chrono::milliseconds period, std::function<void()> tick) = 0;
  // Calls `done` once after `delay` on the main thread.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> done) = 0;
};

// The toolkit on GTK 3 and the default display. `icon_png` is the application's picture (PNG bytes) for
// AppIcon views; without one (or when it cannot be read) the default window icon serves, if any.
// Fails without a display.
std::expected<std::unique_ptr<PanelToolkit>, std::string> create_gtk_panel_toolkit(
    std::vector<std::uint8_t> icon_png = {});

}  // namespace halcyra::platform
