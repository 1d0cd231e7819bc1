#pragma once

// The light-break panel: in the light break mode a break is a 380 x 330 card floating on the first
// screen, with the break's title, a short/long badge, the countdown, a notice while the break waits for
// the user to step away, a progress bar, and the actions the discipline allows (take the full break,
// snooze, skip, or a strict-mode notice), plus two close buttons when it is a preview. The panel is built
// at its first showing and kept for the life of the process. Main thread only, except the handle slot.

#include <memory>
#include <optional>

#include "engine/timer_state.h"
#include "platform/panels.h"
#include "presentation/cursor_badge.h"
#include "presentation/light_break_layout.h"
#include "presentation/panel_kit.h"
#include "presentation/prebreak_toast.h"
#include "settings/app_settings.h"

namespace halcyra {

struct LightBreakViews {
  platform::ViewId card;
  platform::ViewId title_label;
  platform::ViewId badge_label;
  platform::ViewId timer_label;
  platform::ViewId paused_box;
  platform::ViewId paused_label;
  platform::ViewId progress_track;
  platform::ViewId progress_fill;
  platform::ViewId take_break_button;
  platform::ViewId snooze_button;
  platform::ViewId skip_button;
  platform::ViewId strict_label;
  platform::ViewId close_preview_top_button;
  platform::ViewId close_preview_bottom_button;
};

class LightBreakSurface {
 public:
  LightBreakSurface(platform::PanelToolkit& toolkit, InterFonts& fonts, PrebreakToastSurface& toast,
                    CursorBadgeSurface& badge)
      : m_toolkit(toolkit), m_fonts(fonts), m_toast(toast), m_badge(badge) {}

  // Any thread.
  void set_app_handle(std::shared_ptr<PanelAppHandle> handle) { m_handle.set(std::move(handle)); }

  // Registers the fonts through `handle` (their error is returned and nothing else happens), builds the
  // panel at its first showing, sets every text, colour, the layout and the progress, and puts it on the
  // first screen at `position` without taking the focus.
  std::expected<void, std::string> show(PanelAppHandle& handle, LightBreakPosition position,
                                        const TimerState& timer, const AppSettings& settings, bool preview);
  // The countdown, layout and progress for a new timer state; never brings a hidden panel back.
  void update(const TimerState& timer, const AppSettings& settings);
  void hide();

  // The buttons.
  void on_take_full_break();
  void on_snooze();
  void on_skip();
  void on_close_preview();

  bool preview() const { return m_preview; }
  platform::PanelWindow* window() const { return m_window.get(); }
  const std::optional<LightBreakViews>& views() const { return m_views; }

 private:
  void build(LightBreakPosition position);
  void refresh(const TimerState& timer, const AppSettings& settings, bool preview);
  void on_click(platform::ViewId view);

  platform::PanelToolkit& m_toolkit;
  InterFonts& m_fonts;
  PrebreakToastSurface& m_toast;
  CursorBadgeSurface& m_badge;
  AppHandleSlot m_handle;
  std::unique_ptr<platform::PanelWindow> m_window;
  std::optional<LightBreakViews> m_views;
  bool m_preview = false;
};

}  // namespace halcyra
