/*
 * Checks the reading of shortcut texts and the registry that binds them to callbacks.
 * parse_accelerator turns the text into a normal form, and GlobalShortcuts compares and binds that
 * form, so two spellings of one combination collide. The hotkey backend is a fake whose desk the
 * test shares, to press keys and to mark combinations as taken by others.
 */
#include "shell/extensions/global_shortcut.h"

#include <gtest/gtest.h>

#include "support/fake_hotkeys.h"

namespace halcyra {
namespace {

TEST(AcceleratorParserTest, ReadsModifiersAndKeys) {
  struct Case {
    const char* text;
    const char* gtk;
  };
  // Modifiers come out in a fixed order, without repeats, whatever the text says: "Meta+Shift+1"
  // gives Shift before Super, and a doubled Shift counts once. CmdOrCtrl means Control here, while
  // Cmd alone means Super. Case and the spaces around the parts are ignored.
  const Case cases[] = {
      {"CmdOrCtrl+Shift+P", "<Control><Shift>p"},
      {"CommandOrControl+Shift+S", "<Control><Shift>s"},
      {"ctrl+alt+delete", "<Control><Alt>Delete"},
      {"Control+Option+F12", "<Control><Alt>F12"},
      {"Super+Space", "<Super>space"},
      {"Meta+Shift+1", "<Shift><Super>1"},
      {"Cmd+KeyK", "<Super>k"},
      {"Command+Digit7", "<Super>7"},
      {" Shift + PageDown ", "<Shift>Page_Down"},
      {"Alt+Plus", "<Alt>plus"},
      {"Ctrl+/", "<Control>slash"},
      {"Ctrl+Esc", "<Control>Escape"},
      {"Shift+Shift+Enter", "<Shift>Return"},
      {"F5", "F5"},
      {"F24", "F24"},
      {"a", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->gtk_text(), c.gtk);
  }
}

TEST(AcceleratorParserTest, RefusesWhatItCannotRead) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The text is split at plus signs, so "Ctrl++" has empty parts and the plus key needs its name.
  // The parts before the last must be modifiers, which is why "A+B" complains about A. Function
  // keys run from F1 to F24, with no leading zero.
  const Case cases[] = {
      {"", "the shortcut is empty"},
      {"   ", "the shortcut is empty"},
      {"Ctrl+Shift", "the shortcut \"Ctrl+Shift\" has no key"},
      {"Ctrl+", "empty part in \"Ctrl+\" (write the plus key as Plus)"},
      {"Ctrl++", "empty part in \"Ctrl++\" (write the plus key as Plus)"},
      {"Hyper+P", "unknown modifier \"Hyper\""},
      {"A+B", "unknown modifier \"A\""},
      {"Ctrl+Banana", "unknown key \"Banana\""},
      {"Ctrl+F25", "unknown key \"F25\""},
      {"Ctrl+F0", "unknown key \"F0\""},
      {"Ctrl+F01", "unknown key \"F01\""},
      {"Ctrl+é", "unknown key \"é\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse_accelerator(c.text);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(GlobalShortcutsTest, ACombinationBelongsToItsFirstRegistration) {
  // The test keeps its own share of the desk, since the fake backend is handed over to the
  // registry below.
  auto desk = std::make_shared<testing::FakeHotkeyDesk>();
  GlobalShortcuts shortcuts(std::make_unique<testing::FakeHotkeys>(desk));
  int first = 0;
  ASSERT_TRUE(shortcuts.register_shortcut(*parse_accelerator("CmdOrCtrl+Shift+P"), [&](auto) { ++first; }));
  // The same combination written differently is the same combination.
  auto again = shortcuts.register_shortcut(*parse_accelerator("shift+control+p"), [](auto) {});
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "the shortcut <Control><Shift>p is already registered");
  desk->press("<Control><Shift>p");
  EXPECT_EQ(first, 1);

  // A combination that another program holds is refused by the backend, and the failed attempt
  // must not leave it listed as registered.
  desk->taken_elsewhere.insert("<Alt>F1");
  EXPECT_FALSE(shortcuts.register_shortcut(*parse_accelerator("Alt+F1"), [](auto) {}).has_value());
  EXPECT_FALSE(shortcuts.is_registered(*parse_accelerator("Alt+F1")));

  // Both sides must be emptied: the bindings on the desk and the registry's own record.
  ASSERT_TRUE(shortcuts.unregister_all().has_value());
  EXPECT_TRUE(desk->bound.empty());
  EXPECT_FALSE(shortcuts.is_registered(*parse_accelerator("CmdOrCtrl+Shift+P")));
}

TEST(GlobalShortcutsTest, WithoutHotkeysEveryRegistrationFailsWithTheReason) {
  GlobalShortcuts shortcuts(std::unexpected(std::string("global shortcuts need an X display")));
  auto registered = shortcuts.register_shortcut(*parse_accelerator("Ctrl+P"), [](auto) {});
  ASSERT_FALSE(registered.has_value());
  EXPECT_EQ(registered.error(), "global shortcuts need an X display");
  // Clearing succeeds even without a backend, as there is nothing to release.
  EXPECT_TRUE(shortcuts.unregister_all().has_value());
}

}  // namespace
}  // namespace halcyra
