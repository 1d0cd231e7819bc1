#pragma once

// The cursor badge: during the pre-break warning a 48 x 48 badge (the application icon over a progress
// ring) follows the pointer, letting every click through. The ring spins until the toast's first update
// and then shows the same remaining share as the toast's strip. Main thread only; the badge follows the
// pointer from a main-thread timer, so a stop ends the following at once.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/panels.h"

namespace halcyra {

// Whether an update of the toast's countdown also moves the badge's ring, or leaves it spinning.
enum class CursorRing : std::uint8_t { Follows, KeepsSpinning };

class CursorBadgeSurface {
 public:
  static constexpr std::chrono::milliseconds kTrackingPeriod{33};

  explicit CursorBadgeSurface(platform::PanelToolkit& toolkit) : m_toolkit(toolkit) {}

  // Shows the badge (built at the pointer when there is none; an existing one is not moved here) and
  // starts following the pointer.
  void start();
  // Stops following the pointer and closes the badge; logged even when there was none.
  void stop();
  // The ring shows `fraction`, clamped to 0..1; nothing visible without a badge.
  void set_ring_progress(double fraction);

  // One step of the pointer tracker: moves the badge to the pointer. After a stop it does nothing and
  // never builds a badge.
  void track_pointer();

  bool active() const { return m_active; }
  platform::PanelWindow* window() const { return m_window.get(); }

 private:
  void ensure_window();

  platform::PanelToolkit& m_toolkit;
  std::unique_ptr<platform::PanelWindow> m_window;
  std::optional<platform::ViewId> m_ring;
  std::unique_ptr<platform::PanelTimer> m_tracker;
  platform::PanelRect m_primary;
  std::optional<platform::PanelPoint> m_last_pointer;
  bool m_active = false;
};

}  // namespace halcyra
