/*
 * Keeps at most one toast window in m_built and drives it through a countdown. Both show and
 * update go through ensure_built, and show ends by calling update, so the text, strip and badge
 * ring are set in one place. A click runs from on_click through on_skip or on_postpone to
 * button_action, which checks the permissions, calls the scheduler, then closes the toast and
 * stops the badge. Because hide destroys the window, view ids must be read from the current
 * m_built and not kept across it.
 */
#include "presentation/prebreak_toast.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/log.h"
#include "presentation/light_break_layout.h"
#include "presentation/panel_geometry.h"

namespace halcyra {
namespace {

using platform::PanelRect;
using platform::rgb;
using platform::View;
using platform::ViewKind;

// The toast's views are placed from the card's bottom-left corner, as they were designed.
PanelRect at(PanelRect bottom_up) {
  // With the card 140 high, the icon's {20, 68, 48, 48} gets y = 140 - 116 = 24, and the 6-high
  // strip at 0 gets y = 134.
  return view_from_bottom_up(bottom_up, kToastHeight);
}

}  // namespace

// Returns true at once when a window exists. A new one is assembled in a local and moved into
// m_built at the end, so a false return leaves the surface without a toast.
bool PrebreakToastSurface::ensure_built() {
  if (m_built) {
    return true;
  }
  const auto screens = m_toolkit.screens();
  if (screens.empty()) {
    // Nothing to show the toast on; the next show or update looks again.
    log::debug(log::kLibTarget, "Pre-break toast not built: no screen");
    return false;
  }
  Built built;
  built.window = m_toolkit.create_window(
      platform::PanelWindowSpec{"Halcyra pre-break toast", toast_frame(screens.front()), true, true});
  platform::ViewTree& views = built.window->views();
  View& root = views[platform::kRootView];
  root.frame = {0, 0, kToastWidth, kToastHeight};
  root.corner_radius = 16;
  root.background = rgb(255, 255, 255);

  View strip;
  strip.kind = ViewKind::Label;
  strip.frame = at({0, 0, kToastWidth, 6});
  strip.background = rgb(238, 119, 17);
  strip.corner_radius = 3;
  built.views.strip = views.add(platform::kRootView, strip);

  if (m_toolkit.has_app_icon()) {
    View icon;
    icon.kind = ViewKind::AppIcon;
    icon.frame = at({20, 68, 48, 48});
    views.add(platform::kRootView, icon);
  }

  // The face is chosen while building; fonts registered later do not change a toast that already
  // stands.
  View text = make_label(m_fonts.face("Inter-SemiBold", 18), rgb(41, 37, 36), platform::TextAlign::Left);
  text.frame = at({80, 78, 264, 48});
  built.views.text = views.add(platform::kRootView, text);

  auto button = [&](PanelRect frame, std::string title, bool bordered, platform::Rgba colour) {
    // Tag 0 takes hover_look's default case: a background on entering, none on leaving, with
    // border and text colour untouched.
    View view = make_button(m_fonts.face("Inter-Medium", 13), 0);
    view.frame = at(frame);
    view.text = std::move(title);
    view.corner_radius = 8;
    if (bordered) {
      view.border = rgb(231, 229, 228);
      view.border_width = 1;
    }
    view.text_color = colour;
    return views.add(platform::kRootView, view);
  };
  // The buttons are 108 wide with gaps of 8: 4 to 112, 120 to 228, 236 to 344. Their titles stand
  // until show replaces them.
  built.views.skip = button({4, 14, 108, 28}, "Skip", false, rgb(120, 113, 108));
  built.views.postpone1 = button({120, 14, 108, 28}, "Postpone 1 min", true, rgb(68, 64, 60));
  built.views.postpone5 = button({236, 14, 108, 28}, "Postpone 5 min", true, rgb(68, 64, 60));

  built.window->set_click_handler([this](platform::ViewId view) { on_click(view); });
  // Taken before the move below: moving the unique_ptr leaves the window at the same address, so
  // the hover handler's pointer stays good.
  platform::PanelWindow* window = built.window.get();
  built.window->set_hover_handler(
      [window](platform::ViewId view, bool entered) { apply_hover(*window, view, entered); });
  m_built = std::move(built);
  return true;
}

void PrebreakToastSurface::show(const ToastContent& content) {
  {
    // Fonts first, so that the build's lookups by face find them.
    auto lock = m_handle.lock();
    // A registration error is dropped, because face can fall back to the system font. The lock
    // ends with this block, before the window is built.
    if (const auto& handle = m_handle.held()) {
      (void)m_fonts.register_fonts(*handle);
    }
  }
  const bool built = ensure_built();
  m_can_skip = content.can_skip;
  m_can_postpone = content.can_postpone;
  // Must be set before update, which passes it to toast_fraction as the full length. A countdown
  // of 0 is stored as 1, so the length is not zero.
  m_total = content.remaining_seconds == 0 ? 1 : content.remaining_seconds;
  if (!built) {
    return;
  }
  platform::ViewTree& views = m_built->window->views();
  views[m_built->views.text].text = content.text;
  views[m_built->views.skip].text = content.skip_title;
  views[m_built->views.skip].hidden = !content.can_skip;
  views[m_built->views.postpone1].text = content.postpone1_title;
  views[m_built->views.postpone1].hidden = !content.can_postpone;
  views[m_built->views.postpone5].text = content.postpone5_title;
  views[m_built->views.postpone5].hidden = !content.can_postpone;
  // Runs before the window is shown, so the toast first appears with the right strip, and it also
  // sets the badge's ring.
  update(content.remaining_seconds, content.text);
  m_built->window->show();
  m_built->shown = true;
  log::debug(log::kLibTarget, fmt::format("Pre-break toast shown (can_skip={}, can_postpone={})",
                                          content.can_skip, content.can_postpone));
}

void PrebreakToastSurface::update(std::uint32_t remaining_seconds, std::string_view text, CursorRing ring) {
  const double fraction = toast_fraction(remaining_seconds, m_total);
  if (ensure_built()) {
    platform::ViewTree& views = m_built->window->views();
    views[m_built->views.text].text = std::string(text);
    const double width = views[platform::kRootView].frame.width;
    // The share is taken of the root's full width, not of the strip's last width, so repeated
    // updates do not compound: 360 at a fraction of 0.5 gives 180. The lower bound keeps a
    // negative fraction from giving a negative width.
    views[m_built->views.strip].frame = at({0, 0, std::max(width * fraction, 0.0), 6});
    m_built->window->refresh();
  }
  // Outside the block above, so the ring moves on even when there is no screen for the toast.
  if (ring == CursorRing::Follows) {
    m_badge.set_ring_progress(fraction);
  }
}

void PrebreakToastSurface::hide() {
  if (m_built) {
    m_built->window->hide();
    // The next build reads the screen list afresh, so it follows a change of first screen. The
    // badge is left running here.
    m_built.reset();
  }
  log::debug(log::kLibTarget, "Pre-break toast hidden");
}

PrebreakToastSurface::Life PrebreakToastSurface::life() const {
  if (!m_built) {
    return Life::Absent;
  }
  // Built without Shown arises when update made the window and show has not yet run on it.
  return m_built->shown ? Life::Shown : Life::Built;
}

std::optional<PrebreakToastSurface::Views> PrebreakToastSurface::views() const {
  if (!m_built) {
    return std::nullopt;
  }
  return m_built->views;
}

void PrebreakToastSurface::on_click(platform::ViewId view) {
  if (!m_built) {
    return;
  }
  // A click on the text, strip or icon matches none of the three ids and does nothing.
  if (view == m_built->views.skip) {
    on_skip();
  } else if (view == m_built->views.postpone1) {
    on_postpone(1);
  } else if (view == m_built->views.postpone5) {
    on_postpone(5);
  }
}

void PrebreakToastSurface::on_skip() {
  button_action("Skip", 0);
}

// Expects at least 1, since button_action reads 0 seconds as Skip. 5 minutes become 300 seconds.
void PrebreakToastSurface::on_postpone(std::uint32_t minutes) {
  button_action(minutes == 1 ? "Postpone 1" : "Postpone 5", minutes * 60);
}

void PrebreakToastSurface::button_action(std::string_view which, std::uint32_t postpone_seconds) {
  const bool skip = postpone_seconds == 0;
  const std::string_view kind = skip ? "Skip" : "Postpone";
  // First of two checks: these flags date from the last show, while the discipline may have
  // changed since. The second check, below, reads the settings as they are now.
  if (!(skip ? m_can_skip : m_can_postpone)) {
    log::debug(log::kLibTarget,
               fmt::format("Pre-break toast: {} clicked but not allowed by discipline mode", kind));
    return;
  }
  // Held to the end of the function, so set_app_handle on another thread waits until the action is
  // over.
  auto lock = m_handle.lock();
  const std::shared_ptr<PanelAppHandle> handle = m_handle.held();
  if (!handle) {
    log::warn(log::kLibTarget,
              fmt::format("Pre-break toast: {} clicked but no application handle is stored", which));
    return;
  }
  log::debug(log::kLibTarget, skip ? std::string("Pre-break toast: Skip clicked")
                                   : fmt::format("Pre-break toast: {} min clicked", which));
  // Without services the scheduler is not called, yet the toast still closes.
  if (auto services = handle->services()) {
    const AppSettings settings = services->settings();
    // Skip needs Relaxed, while a postponement is refused only under Strict. A refusal returns
    // early and leaves the toast and badge up.
    const bool refused = skip ? settings.break_discipline != BreakDiscipline::Relaxed
                              : settings.break_discipline == BreakDiscipline::Strict;
    if (refused) {
      log::debug(log::kLibTarget, fmt::format("Pre-break toast: {} blocked by current settings", kind));
      return;
    }
    if (skip) {
      services->scheduler->skip(SkipSource::PreBreak);
    } else {
      // A refusal (the work period has already ended) leaves no trace beyond the scheduler's own.
      (void)services->scheduler->postpone_current_work(postpone_seconds);
    }
  }
  hide();
  m_badge.stop();
}

}  // namespace halcyra
