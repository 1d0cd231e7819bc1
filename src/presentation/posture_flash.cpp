/*
 * Puts up one self-expiring window per screen. Each window is built and shown, then stored in
 * m_windows under a fresh id, and a toolkit timer erases that id, which destroys the window.
 * Flashes may overlap: a new one adds windows beside those still up, and each keeps its own timer.
 */
#include "presentation/posture_flash.h"

#include "core/log.h"
#include "presentation/panel_geometry.h"

namespace halcyra {

void PostureFlashSurface::show_on_all_screens(std::uint32_t duration_ms) {
  const auto screens = m_toolkit.screens();
  for (std::size_t i = 0; i < screens.size(); ++i) {
    create_window(i, screens[i], duration_ms);
  }
}

void PostureFlashSurface::create_window(std::size_t index, platform::PanelRect screen,
                                        std::uint32_t duration_ms) {
  auto window = m_toolkit.create_window(platform::PanelWindowSpec{"Halcyra posture", screen, false});
  platform::ViewTree& views = window->views();
  // Measured inside the window, so the root starts at (0, 0) even when the screen itself lies at x
  // = 1920.
  views[platform::kRootView].frame = {0, 0, screen.width, screen.height};
  const PostureLayout layout = posture_layout(screen.width, screen.height);
  if (m_toolkit.has_app_icon()) {
    platform::View icon;
    icon.kind = platform::ViewKind::AppIcon;
    icon.frame = layout.icon;
    views.add(platform::kRootView, icon);
  }
  platform::View label;
  label.kind = platform::ViewKind::Label;
  // The same word in every language.
  label.text = "Postura";
  label.font = platform::PanelFont{"system", 48, 400};
  label.text_color = platform::rgb(255, 255, 255);
  label.align = platform::TextAlign::Center;
  label.frame = layout.label;
  views.add(platform::kRootView, label);
  window->refresh();
  window->show();

  // Ids go up and are not reused, so a timer cannot erase a later flash's window, and the map's
  // order is the order of creation.
  const std::uint64_t id = m_next++;
  m_windows.emplace(id, std::move(window));
  // The weak pointer is tested before this is touched, since the timer may outlive the surface.
  m_toolkit.after(std::chrono::milliseconds(duration_ms), [this, id, alive = std::weak_ptr<bool>(m_alive)] {
    if (alive.lock()) {
      m_windows.erase(id);
    }
  });
  log::debug(log::kLibTarget, "Created native posture window", {{"monitor", index}});
}

std::vector<platform::PanelWindow*> PostureFlashSurface::windows() const {
  std::vector<platform::PanelWindow*> windows;
  for (const auto& [id, window] : m_windows) {
    // Borrowed pointers: each is valid until its window's timer erases it.
    windows.push_back(window.get());
  }
  return windows;
}

}  // namespace halcyra
