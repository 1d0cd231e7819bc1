#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <keybinder.h>

#include <map>

#include "core/log.h"
#include "platform/global_hotkeys.h"

namespace halcyra::platform {
namespace {

class KeybinderHotkeys final : public GlobalHotkeys {
 public:
  explicit KeybinderHotkeys(GdkWindow* root) : m_root(root) {
    gdk_window_add_filter(m_root, on_root_event, this);
  }

  ~KeybinderHotkeys() override {
    for (auto& [accelerator, binding] : m_bindings) {
      keybinder_unbind(accelerator.c_str(), on_key);
    }
    gdk_window_remove_filter(m_root, on_root_event, this);
  }

  std::expected<void, std::string> bind(std::string_view accelerator, HotkeyHandler handler) override {
    std::string text(accelerator);
    if (m_bindings.contains(text)) {
      return std::unexpected("the combination " + text + " is already registered");
    }
    auto binding = std::make_unique<Binding>(Binding{text, std::move(handler), false});
    if (keybinder_bind_full(text.c_str(), on_key, binding.get(), nullptr) == FALSE) {
      return std::unexpected("the combination " + text + " is taken by another program or cannot be grabbed");
    }
    m_bindings.emplace(std::move(text), std::move(binding));
    return {};
  }

  void unbind(std::string_view accelerator) override {
    auto found = m_bindings.find(std::string(accelerator));
    if (found == m_bindings.end()) {
      return;
    }
    keybinder_unbind(found->first.c_str(), on_key);
    m_bindings.erase(found);
  }

 private:
  struct Binding {
    std::string accelerator;
    HotkeyHandler handler;
    bool held = false;  // pressed and not yet released: a repeat of a held key is no new press
  };

  static void deliver(Binding& binding, KeyState state) noexcept {
    try {
      binding.handler(state);
    } catch (const std::exception& error) {
      log::error("halcyra_lib", "Global shortcut handler failed", {{"error", error.what()}});
    } catch (...) {
      log::error("halcyra_lib", "Global shortcut handler failed");
    }
  }

  static void on_key(const char*, void* data) noexcept {
    auto* binding = static_cast<Binding*>(data);
    if (binding->held) {
      return;
    }
    binding->held = true;
    deliver(*binding, KeyState::Pressed);
  }

  // The grab sends the keyboard's events to the root window until the keys are let go; any release ends
  // the current presses.
  static GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data) noexcept {
    auto* self = static_cast<KeybinderHotkeys*>(data);
    if (static_cast<XEvent*>(native)->type == KeyRelease) {
      for (auto& [accelerator, binding] : self->m_bindings) {
        if (binding->held) {
          binding->held = false;
          deliver(*binding, KeyState::Released);
        }
      }
    }
    return GDK_FILTER_CONTINUE;
  }

  GdkWindow* m_root;
  std::map<std::string, std::unique_ptr<Binding>, std::less<>> m_bindings;
};

}  // namespace

std::expected<std::unique_ptr<GlobalHotkeys>, std::string> create_keybinder_hotkeys() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return std::unexpected(std::string("global shortcuts need an X display"));
  }
  static const bool initialised = [] {
    keybinder_init();
    // Combinations are matched by key and modifiers as written: in the "cooked" mode "<Shift>p" would
    // have to be written "<Shift>P" to match, since Shift turns p into P.
    keybinder_set_use_cooked_accelerators(FALSE);
    return true;
  }();
  (void)initialised;
  if (keybinder_supported() == FALSE) {
    return std::unexpected(std::string("global shortcuts are not supported on this display"));
  }
  // Without this a held key sends a release before every repeated press, and each repeat would count as a
  // new use of the shortcut.
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(gdk_x11_display_get_xdisplay(display), True, &detectable);
  if (detectable == False) {
    log::debug("halcyra_lib", "Key repeat cannot be made detectable; a held shortcut may repeat");
  }
  return std::make_unique<KeybinderHotkeys>(gdk_get_default_root_window());
}

}  // namespace halcyra::platform
