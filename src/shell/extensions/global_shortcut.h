#pragma once

// Global shortcuts: key combinations that work whichever application has the focus. A shortcut text is
// modifier names and one key joined by "+": "CmdOrCtrl+Shift+P", "Alt+F5", "Super+Space".
//
// Modifiers (any case): CmdOrCtrl, CommandOrControl, Control, Ctrl (the Control key); Shift; Alt, Option
// (the Alt key); Super, Meta, Cmd, Command (the Super key).
// Keys (any case): A-Z, 0-9, F1-F24, Space, Tab, Enter/Return, Escape/Esc, Backspace, Delete/Del, Insert,
// Home, End, PageUp, PageDown, Up, Down, Left, Right, Plus, Minus, Equal, Comma, Period, Slash, Backslash,
// Semicolon, Quote, Backquote, BracketLeft, BracketRight, PrintScreen, the punctuation characters
// - = , . / ; ' ` [ ] \, and the KeyA/Digit1 forms of letters and digits.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/global_hotkeys.h"
#include "shell/shell.h"

namespace halcyra {

enum ShortcutModifier : std::uint8_t {
  kModifierControl = 1,
  kModifierShift = 2,
  kModifierAlt = 4,
  kModifierSuper = 8,
};

struct Accelerator {
  std::uint8_t modifiers = 0;  // ShortcutModifier bits
  std::string key;             // the X key name ("p", "F5", "space")

  // GTK's accelerator syntax, as the desktop grabs it: "<Control><Shift>p".
  std::string gtk_text() const;
  bool operator==(const Accelerator&) const = default;
};

// Reads a shortcut text; the error says what could not be read.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

// The registered shortcuts of the program, each with its handler. A combination is registered once: a
// second registration of the same combination is refused and the first keeps it.
class GlobalShortcuts {
 public:
  using Handler = std::function<void(platform::KeyState state)>;

  // Without hotkeys (`hotkeys` holds why) every registration fails with that reason.
  explicit GlobalShortcuts(std::expected<std::unique_ptr<platform::GlobalHotkeys>, std::string> hotkeys);

  // Main thread.
  std::expected<void, std::string> register_shortcut(const Accelerator& accelerator, Handler handler);
  std::expected<void, std::string> unregister_all();
  bool is_registered(const Accelerator& accelerator) const;

 private:
  std::unique_ptr<platform::GlobalHotkeys> m_hotkeys;  // none where the desktop offers no grabs
  std::string m_unavailable;                           // why there are none
  std::vector<std::string> m_registered;
};

// Makes the program's GlobalShortcuts over the desktop's hotkeys and places it in the shell's managed
// state. Where the desktop has no global hotkeys every registration fails with that reason.
std::shared_ptr<GlobalShortcuts> register_global_shortcut_extension(
    Shell& shell,
    std::function<std::expected<std::unique_ptr<platform::GlobalHotkeys>, std::string>()> hotkeys =
        platform::create_keybinder_hotkeys);

}  // namespace halcyra
