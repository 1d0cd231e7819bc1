#pragma once

// The posture flash: for a moment, one window on every screen with the application icon and the word
// "Postura" in the middle. The windows ignore the mouse, need no dismissal, and are destroyed when their
// time is up, so no window is left behind by any flash. Main thread only.

#include <cstdint>
#include <map>
#include <memory>

#include "platform/panels.h"

namespace halcyra {

class PostureFlashSurface {
 public:
  explicit PostureFlashSurface(platform::PanelToolkit& toolkit)
      : m_toolkit(toolkit), m_alive(std::make_shared<bool>(true)) {}

  // A window on every screen, in the toolkit's screen order, each for `duration_ms`.
  void show_on_all_screens(std::uint32_t duration_ms);
  // One window covering `screen`, destroyed after `duration_ms`.
  void create_window(std::size_t index, platform::PanelRect screen, std::uint32_t duration_ms);

  // The windows still up, oldest first.
  std::vector<platform::PanelWindow*> windows() const;

 private:
  platform::PanelToolkit& m_toolkit;
  std::map<std::uint64_t, std::unique_ptr<platform::PanelWindow>> m_windows;
  std::uint64_t m_next = 0;
  // Ends with the surface, so that a flash's timer that fires later finds nothing to destroy.
  std::shared_ptr<bool> m_alive;
};

}  // namespace halcyra
