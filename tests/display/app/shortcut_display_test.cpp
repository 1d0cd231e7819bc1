// Global shortcuts grabbed on a real X display and pressed with xdotool.

#include "app/app_state.h"
#include "app/shortcuts.h"
#include "display/shell/shell_fixture.h"
#include "engine/break_scheduler.h"
#include "engine/engine_fakes.h"
#include "settings/settings_manager.h"
#include "support/child_process.h"

namespace halcyra {
namespace {

// Runs the whole path of a shortcut: a real key press, the X grab, the handler, and then the
// scheduler or the recorded action. Only time is faked, so the debounce can be stepped exactly
// while the keys are real.
class ShortcutDisplayTest : public testing_shell::ShellDisplayTest {
 protected:
  void SetUp() override {
    ShellDisplayTest::SetUp();
    auto settings = SettingsManager::create(dir().path() / "data");
    ASSERT_TRUE(settings.has_value());
    app->settings_manager = std::make_shared<Mutexed<SettingsManager>>(std::move(*settings));
    auto created = BreakScheduler::create(BreakConfig{}, WorkingHoursConfig{}, host, &milestones);
    app->scheduler = created.scheduler;
    // Held by the fixture so that the scheduler's receiving end lives as long as the test.
    receiver = std::move(created.receiver);
    place_app_state(shell->state(), app);
    // The scheduler is set working so that the first press has something to pause.
    app->scheduler->start_working_internal(PostureCount::Reset);
  }

  // Presses a combination the way a user does and lets the main loop take the key events.
  void press(const std::string& keys) {
    auto tool = ChildProcess::spawn({"xdotool", "key", "--clearmodifiers", keys});
    ASSERT_TRUE(tool.has_value()) << tool.error();
    // When this returns xdotool is done, but the main loop has not handled the keys yet; callers
    // must spin until the effect shows.
    EXPECT_EQ(tool->wait(), 0);
  }

  // Counts the presses that were acted on; a debounced press adds nothing.
  std::size_t uses() const {
    std::size_t count = 0;
    for (const auto& event : host->events.events()) {
      count += event.name == "shortcut_used" ? 1 : 0;
    }
    return count;
  }

  log::Capture logs;
  FakeClock clock;
  ShortcutDebounce debounce;
  std::shared_ptr<testing::RecordingHost> host = std::make_shared<testing::RecordingHost>();
  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  MilestoneFlags milestones;
  BreakScheduler::Receiver receiver;
  // Records each opening as route, space, source, so one string comparison checks both.
  struct Actions final : ActionHost {
    void show_settings_window(std::optional<std::string_view> route, std::string_view source) override {
      opened.push_back(std::string(route.value_or("")) + " " + std::string(source));
    }
    void quit() override {}
    std::vector<std::string> opened;
  } actions;
};

TEST_F(ShortcutDisplayTest, APressedShortcutPausesAndASecondPressWithin200MsIsIgnored) {
  auto hotkeys = platform::create_keybinder_hotkeys();
  ASSERT_TRUE(hotkeys.has_value()) << hotkeys.error();
  GlobalShortcuts shortcuts(std::move(hotkeys));
  AppSettings settings = AppSettings::defaults();
  settings.shortcuts_enabled = true;
  register_global_shortcuts(shortcuts, settings, [this](std::string_view action, platform::KeyState state) {
    // The context is built anew for each key event, but the debounce is the fixture's own, so the
    // time of the last press is remembered between events.
    handle_shortcut(ShortcutContext{shell->state(), *host, actions, clock, debounce}, action, state);
  });
  ASSERT_EQ(logs.find("Registered global shortcut").size(), 3u);

  press("ctrl+shift+p");
  ASSERT_TRUE(spin_until([&] { return app->scheduler->get_state().is_paused; }));
  EXPECT_EQ(uses(), 1u);

  // 150 ms after the accepted press is still inside the 200 ms window, so this press is dropped
  // and the pause stays.
  clock.advance(std::chrono::milliseconds(150));
  press("ctrl+shift+p");
  ASSERT_TRUE(spin_until([&] { return !logs.find("Shortcut debounced (called too soon)").empty(); }));
  EXPECT_TRUE(app->scheduler->get_state().is_paused);
  EXPECT_EQ(uses(), 1u);

  // Now 150 + 100 = 250 ms have passed since the accepted press, but only 100 ms since the dropped
  // one. The press counts, so a dropped press must not restart the window.
  clock.advance(std::chrono::milliseconds(100));
  press("ctrl+shift+p");
  ASSERT_TRUE(spin_until([&] { return !app->scheduler->get_state().is_paused; }));
  EXPECT_EQ(uses(), 2u);

  // Another shortcut is its own action; a combination not registered does nothing.
  press("ctrl+shift+r");
  // The clock has not moved since the last accepted press, so the debounce must be kept per
  // action.
  ASSERT_TRUE(spin_until([&] { return !actions.opened.empty(); }));
  EXPECT_EQ(actions.opened, std::vector<std::string>{"/settings shortcut"});
  // Key events arrive in order: once a later probe is heard, an earlier press had its chance.
  bool probed = false;
  ASSERT_TRUE(shortcuts.register_shortcut(*parse_accelerator("Alt+F12"), [&](platform::KeyState state) {
    // The `or` keeps the key's release from setting the flag back to false.
    probed = probed || state == platform::KeyState::Pressed;
  }));
  press("ctrl+shift+x");
  press("alt+F12");
  ASSERT_TRUE(spin_until([&] { return probed; }));
  // The third use is the settings shortcut; the unregistered combination added none.
  EXPECT_EQ(uses(), 3u);

  // Switched off, the keys are let go.
  settings.shortcuts_enabled = false;
  register_global_shortcuts(shortcuts, settings, [](std::string_view, platform::KeyState) {});
  probed = false;
  ASSERT_TRUE(shortcuts.register_shortcut(*parse_accelerator("Alt+F12"), [&](platform::KeyState state) {
    probed = probed || state == platform::KeyState::Pressed;
  }));
  // Takes the clock past the debounce window, so a press that still reached the old handler would
  // be acted on and show up below.
  clock.advance(std::chrono::seconds(1));
  press("ctrl+shift+p");
  press("alt+F12");
  ASSERT_TRUE(spin_until([&] { return probed; }));
  EXPECT_EQ(uses(), 3u);
  EXPECT_FALSE(app->scheduler->get_state().is_paused);
}

TEST_F(ShortcutDisplayTest, AShortcutHeldDownIsOnePressAndOneRelease) {
  auto hotkeys = platform::create_keybinder_hotkeys();
  ASSERT_TRUE(hotkeys.has_value()) << hotkeys.error();
  GlobalShortcuts shortcuts(std::move(hotkeys));
  std::vector<platform::KeyState> heard;
  ASSERT_TRUE(shortcuts.register_shortcut(*parse_accelerator("Ctrl+Alt+H"),
                                          [&](platform::KeyState state) { heard.push_back(state); }));

  // Longer than the key-repeat delay, so the server repeats the key while it is held.
  auto tool = ChildProcess::spawn({"xdotool", "keydown", "ctrl+alt+h", "sleep", "1", "keyup", "ctrl+alt+h"});
  ASSERT_TRUE(tool.has_value()) << tool.error();
  // Two events are enough to go on, as a press and a release are expected.
  ASSERT_TRUE(spin_until([&] { return heard.size() >= 2; }));
  EXPECT_EQ(tool->wait(), 0);
  // Gives stray repeats a further 100 ms to arrive. Running out of time is the expected end, so
  // the result is not checked.
  spin_until([&] { return heard.size() > 2; }, std::chrono::milliseconds(100));
  EXPECT_EQ(heard,
            (std::vector<platform::KeyState>{platform::KeyState::Pressed, platform::KeyState::Released}));
}

}  // namespace
}  // namespace halcyra
