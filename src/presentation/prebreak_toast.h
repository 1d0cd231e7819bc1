#pragma once

// The pre-break toast: a 360 x 140 card at the top right of the first screen with the application icon,
// the countdown line, a strip along its bottom edge that shrinks as the break comes closer, and the Skip,
// Postpone 1 min and Postpone 5 min buttons that the break discipline allows. Its buttons act on the break
// scheduler directly. Main thread only, except the handle slot.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/panels.h"
#include "presentation/cursor_badge.h"
#include "presentation/panel_kit.h"

namespace halcyra {

struct ToastContent {
  std::uint32_t remaining_seconds = 0;
  std::string text;
  std::string skip_title;
  std::string postpone1_title;
  std::string postpone5_title;
  bool can_skip = false;
  bool can_postpone = false;
};

class PrebreakToastSurface {
 public:
  enum class Life { Absent, Built, Shown };

  PrebreakToastSurface(platform::PanelToolkit& toolkit, InterFonts& fonts, CursorBadgeSurface& badge)
      : m_toolkit(toolkit), m_fonts(fonts), m_badge(badge) {}

  // Any thread.
  void set_app_handle(std::shared_ptr<PanelAppHandle> handle) { m_handle.set(std::move(handle)); }

  // Builds the toast or reuses the one there is, sets its texts, buttons and countdown, and shows it.
  // With no screen there is nothing to show, and nothing is built.
  void show(const ToastContent& content);
  // New countdown text and strip; builds a toast that stays unshown when there is none. The cursor
  // badge's ring shows the same share unless `ring` keeps it spinning.
  void update(std::uint32_t remaining_seconds, std::string_view text, CursorRing ring = CursorRing::Follows);
  // Closes the toast; the next show or update builds a new one.
  void hide();

  // The buttons.
  void on_skip();
  void on_postpone(std::uint32_t minutes);

  Life life() const;
  platform::PanelWindow* window() const { return m_built ? m_built->window.get() : nullptr; }
  // The views, for tests: the countdown, the strip and the three buttons.
  struct Views {
    platform::ViewId text;
    platform::ViewId strip;
    platform::ViewId skip;
    platform::ViewId postpone1;
    platform::ViewId postpone5;
  };
  std::optional<Views> views() const;

 private:
  struct Built {
    std::unique_ptr<platform::PanelWindow> window;
    Views views;
    bool shown = false;
  };
  bool ensure_built();
  void button_action(std::string_view which, std::uint32_t postpone_seconds);
  void on_click(platform::ViewId view);

  platform::PanelToolkit& m_toolkit;
  InterFonts& m_fonts;
  CursorBadgeSurface& m_badge;
  AppHandleSlot m_handle;
  std::optional<Built> m_built;
  bool m_can_skip = true;
  bool m_can_postpone = true;
  std::uint32_t m_total = 0;
};

}  // namespace halcyra
