#pragma once

// System-wide key combinations: a combination is grabbed for the whole desktop, whichever window has the
// focus, and its handler hears each press and release. Every method is for the main thread, and handlers
// are called there.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace halcyra::platform {

enum class KeyState { Pressed, Released };

using HotkeyHandler = std::function<void(KeyState state)>;

class GlobalHotkeys {
 public:
  virtual ~GlobalHotkeys() = default;

  // Grabs the combination, given in GTK's accelerator syntax ("<Control><Shift>p"). Fails when it cannot
  // be read or another program holds it.
  virtual std::expected<void, std::string> bind(std::string_view accelerator, HotkeyHandler handler) = 0;
  // Lets go of a combination this object grabbed.
  virtual void unbind(std::string_view accelerator) = 0;
};

// Through keybinder on the X display. A held key repeats as one press: key repeat is made detectable, so a
// press without a release between is no new press. Fails where keybinder cannot grab keys (no X display).
std::expected<std::unique_ptr<GlobalHotkeys>, std::string> create_keybinder_hotkeys();

}  // namespace halcyra::platform
