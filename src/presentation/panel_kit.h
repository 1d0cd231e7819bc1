#pragma once

// What the native panels share: the application as their buttons see it, the slots that hand it to
// them, the Inter fonts, the rule by which a panel asks for a face, and the buttons with their hover
// colours. Everything but the handle slots is for the main thread.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/break_scheduler.h"
#include "platform/panels.h"
#include "settings/app_settings.h"
#include "statistics/records.h"

namespace halcyra {

// The services a click acts on; there are none until the set-up steps have placed the program's state.
struct PanelServices {
  std::shared_ptr<BreakScheduler> scheduler;
  // A copy of the current settings, taken under the settings' locks and released at once.
  std::function<AppSettings()> settings;
  std::function<void(BreakType, BreakOutcome)> record_break;
};

// The running application as the panels see it.
class PanelAppHandle {
 public:
  virtual ~PanelAppHandle() = default;
  virtual std::optional<PanelServices> services() = 0;
  // Where the Inter font files lie.
  virtual std::expected<std::filesystem::path, std::string> font_directory() = 0;
  // Opens the full-screen break windows for the running break (their background chosen from the current
  // settings) in a task of its own; does not wait. A failure is logged there.
  virtual void show_full_break(bool is_long_break) = 0;
};

// A process-wide slot with the handle a surface's buttons use; set before each showing of the surface.
class AppHandleSlot {
 public:
  void set(std::shared_ptr<PanelAppHandle> handle) {
    std::lock_guard lock(m_mutex);
    m_handle = std::move(handle);
  }
  // Holds the slot for a whole button action, so an action sees one handle from start to end.
  std::unique_lock<std::mutex> lock() { return std::unique_lock(m_mutex); }
  // Only under lock().
  const std::shared_ptr<PanelAppHandle>& held() const { return m_handle; }

 private:
  std::mutex m_mutex;
  std::shared_ptr<PanelAppHandle> m_handle;
};

// The four Inter faces, registered for the process once.
class InterFonts {
 public:
  explicit InterFonts(platform::PanelToolkit& toolkit) : m_toolkit(toolkit) {}

  // Registers "Inter-Regular", "Inter-Medium", "Inter-SemiBold" and "Inter-Bold" from the handle's font
  // folder. A missing or refused file is logged and skipped; only a folder that cannot be found is an
  // error, and the next call then tries again.
  std::expected<void, std::string> register_fonts(PanelAppHandle& handle);
  bool registered() const { return m_registered.load(); }

  // The face when it is available, otherwise the desktop's font at the same size with the face's weight.
  platform::PanelFont face(std::string_view face, double size);

 private:
  platform::PanelToolkit& m_toolkit;
  std::atomic<bool> m_registered{false};
};

// The font files, in the order they are registered.
inline constexpr std::string_view kInterFontFiles[] = {"Inter-Regular.otf", "Inter-Medium.otf",
                                                       "Inter-SemiBold.otf", "Inter-Bold.otf"};

// The system font's weight that stands in for an Inter face (CSS scale).
int fallback_weight(std::string_view face);

// A button's colours on hover and at rest, by its tag: what changes; what is unset stays as it is.
struct HoverLook {
  enum class Background { Keep, Set, Clear };
  Background background = Background::Keep;
  platform::Rgba background_colour;
  std::optional<platform::Rgba> border;
  std::optional<platform::Rgba> tint;
};
HoverLook hover_look(int tag, bool entered);

// The pointer entered or left a button: a disabled button ignores it; otherwise the hand cursor comes or
// goes and the tag's colours apply.
void apply_hover(platform::PanelWindow& window, platform::ViewId button, bool entered);

// A button view with an empty title, no border, the given font and tag.
platform::View make_button(platform::PanelFont font, int tag);
// A label view with empty text.
platform::View make_label(platform::PanelFont font, platform::Rgba colour, platform::TextAlign align);

}  // namespace halcyra
