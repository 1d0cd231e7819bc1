/*
 * Keeps a small badge window beside the pointer from start to stop. start builds the window if
 * needed and sets a repeating timer, whose ticks move the window when the pointer has moved; stop
 * drops the timer and the window together. The window pointer is the shared state: progress
 * updates and ticks do nothing while it is null.
 */
#include "presentation/cursor_badge.h"

#include <algorithm>

#include "core/log.h"
#include "presentation/panel_geometry.h"

namespace halcyra {

void CursorBadgeSurface::ensure_window() {
  if (m_window) {
    return;
  }
  const auto screens = m_toolkit.screens();
  // With no screens an empty rectangle stands in. The value is read once per window and reused by
  // each later move.
  m_primary = screens.empty() ? platform::PanelRect{} : screens.front();
  const platform::PanelPoint pointer = m_toolkit.pointer();
  m_last_pointer = pointer;
  m_window = m_toolkit.create_window(
      platform::PanelWindowSpec{"Halcyra cursor badge", badge_frame(pointer, m_primary), false});
  platform::ViewTree& views = m_window->views();
  views[platform::kRootView].frame = {0, 0, kBadgeSize, kBadgeSize};
  platform::View ring;
  ring.kind = platform::ViewKind::Ring;
  ring.frame = {0, 0, kBadgeSize, kBadgeSize};
  m_ring = views.add(platform::kRootView, ring);
  if (m_toolkit.has_app_icon()) {
    platform::View icon;
    icon.kind = platform::ViewKind::AppIcon;
    // The inset is taken off twice so that the icon keeps the same margin on both sides.
    icon.frame = {kBadgeIconInset, kBadgeIconInset, kBadgeSize - 2 * kBadgeIconInset,
                  kBadgeSize - 2 * kBadgeIconInset};
    views.add(platform::kRootView, icon);
  }
  m_window->refresh();
}

void CursorBadgeSurface::start() {
  ensure_window();
  m_window->show();
  m_active = true;
  // A repeated start keeps the running timer, so two never track at once.
  if (!m_tracker) {
    m_tracker = m_toolkit.every(kTrackingPeriod, [this] { track_pointer(); });
  }
  log::debug(log::kLibTarget, "Cursor badge started");
}

void CursorBadgeSurface::stop() {
  m_active = false;
  m_tracker.reset();
  // Moving the pointer out clears m_window before hide runs; the window itself is destroyed when
  // this block ends.
  if (auto window = std::move(m_window)) {
    window->hide();
  }
  m_last_pointer.reset();
  log::debug(log::kLibTarget, "Cursor badge stopped");
}

void CursorBadgeSurface::set_ring_progress(double fraction) {
  // m_ring keeps its old id after a stop, so the window check is what guards the lookup until a
  // rebuild replaces the id.
  if (!m_window || !m_ring) {
    return;
  }
  m_window->views()[*m_ring].progress = std::clamp(fraction, 0.0, 1.0);
  m_window->refresh();
}

void CursorBadgeSurface::track_pointer() {
  if (!m_active || !m_window) {
    return;
  }
  const platform::PanelPoint pointer = m_toolkit.pointer();
  // A pointer at rest costs one position query per period and nothing else.
  if (m_last_pointer == pointer) {
    return;
  }
  m_last_pointer = pointer;
  const platform::PanelRect frame = badge_frame(pointer, m_primary);
  m_window->move_to({frame.x, frame.y});
}

}  // namespace halcyra
