#pragma once

// The native surfaces together: the pre-break toast, the cursor badge, the light-break panel and the
// posture flash, on one panel toolkit, sharing the Inter fonts. Made and used on the main thread; only
// the surfaces' handle slots may be set from other threads.

#include <memory>

#include "platform/panels.h"
#include "presentation/cursor_badge.h"
#include "presentation/light_break_panel.h"
#include "presentation/panel_kit.h"
#include "presentation/posture_flash.h"
#include "presentation/prebreak_toast.h"

namespace halcyra {

class NativeSurfaces {
 public:
  // `toolkit` must outlive the surfaces.
  explicit NativeSurfaces(platform::PanelToolkit& toolkit)
      : m_toolkit(toolkit),
        m_fonts(toolkit),
        m_badge(toolkit),
        m_toast(toolkit, m_fonts, m_badge),
        m_light_break(toolkit, m_fonts, m_toast, m_badge),
        m_posture(toolkit) {}
  explicit NativeSurfaces(std::unique_ptr<platform::PanelToolkit> toolkit) : NativeSurfaces(*toolkit) {
    m_owned = std::move(toolkit);
  }

  platform::PanelToolkit& toolkit() { return m_toolkit; }
  InterFonts& fonts() { return m_fonts; }
  CursorBadgeSurface& badge() { return m_badge; }
  PrebreakToastSurface& toast() { return m_toast; }
  LightBreakSurface& light_break() { return m_light_break; }
  PostureFlashSurface& posture() { return m_posture; }

  // The whole pre-break surface goes: the toast, then the badge.
  void hide_prebreak() {
    m_toast.hide();
    m_badge.stop();
  }

 private:
  std::unique_ptr<platform::PanelToolkit> m_owned;
  platform::PanelToolkit& m_toolkit;
  InterFonts m_fonts;
  CursorBadgeSurface m_badge;
  PrebreakToastSurface m_toast;
  LightBreakSurface m_light_break;
  PostureFlashSurface m_posture;
};

}  // namespace halcyra
