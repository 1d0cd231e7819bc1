/*
 * Follows a global shortcut from its text to its effect: cleaning what the user typed, binding the
 * stored combinations to a fake hotkey desk, and carrying out the action on a key press. The
 * fixture joins the parts, as register_from binds combinations to a callback that ends in
 * handle_shortcut with the fixture's state, clock and debounce record. That record outlasts a
 * single use, so a test must advance the clock between two uses of one action if the second is to
 * count. The validate_shortcut command is tested last, through the command registry.
 */
#include "app/shortcuts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/action_fakes.h"
#include "app/app_state.h"
#include "core/commands.h"
#include "engine/engine_app_fixture.h"
#include "support/fake_hotkeys.h"

namespace halcyra {
namespace {

using app_fakes::RecordingActions;
using platform::KeyState;

TEST(NormalizeShortcutTest, CleansOrRefusesTheText) {
  struct Case {
    std::optional<std::string_view> input;
    // Three outcomes are kept apart: a text is a usable shortcut, an empty optional means that
    // none is set, and an error is a refusal to show to the user.
    std::expected<std::optional<std::string>, std::string> expected;
  };
  // Blank input counts as no shortcut, not as a mistake. Accepted text loses its outer spaces and
  // keeps its spelling, so ctrl+alt+k stays in lower case. F5 is refused here for want of a
  // modifier, although registration takes it when it is already stored.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"   ", std::nullopt},
      {"", std::nullopt},
      {"  CmdOrCtrl+Shift+P  ", "CmdOrCtrl+Shift+P"},
      {"ctrl+alt+k", "ctrl+alt+k"},
      {"F5", std::unexpected(std::string(kShortcutNeedsModifier))},
      {"Ctrl+Banana", std::unexpected(std::string("Invalid shortcut format: unknown key \"Banana\""))},
      {"+", std::unexpected(
                std::string("Invalid shortcut format: empty part in \"+\" (write the plus key as Plus)"))},
  };
  for (const Case& c : cases) {
    // A missing input gets a label of its own, so a failure message can tell it from an empty one.
    SCOPED_TRACE(std::string(c.input.value_or("<none>")));
    EXPECT_EQ(normalize_shortcut_input(c.input), c.expected);
  }
}

class ShortcutsTest : public testing::EngineAppFixture<AppState> {
 protected:
  ShortcutsTest() { register_shortcut_commands(registry); }

  // Built anew for each use. What carries over from one use to the next is the fixture's debounce
  // member, without which two quick presses would both count.
  ShortcutContext context() { return ShortcutContext{managed, *host, actions, clock, debounce}; }
  void use(std::string_view action, KeyState state = KeyState::Pressed) {
    handle_shortcut(context(), action, state);
  }
  void register_from(const AppSettings& settings) {
    // Sends a press on the fake desk down the same path as a direct call of use, so both kinds of
    // test exercise handle_shortcut.
    register_global_shortcuts(shortcuts, settings,
                              [this](std::string_view action, KeyState state) { use(action, state); });
  }
  std::vector<std::string> used_actions() const {
    std::vector<std::string> actions_used;
    for (const auto& event : host->events.events()) {
      if (event.name == "shortcut_used") {
        actions_used.push_back(event.properties.at("shortcut_action"));
      }
    }
    return actions_used;
  }

  RecordingActions actions;
  ShortcutDebounce debounce;
  // Shared between the test, which presses keys and reads the bindings, and the FakeHotkeys object
  // owned by shortcuts. It has to be declared before shortcuts, whose initialiser uses it.
  std::shared_ptr<testing::FakeHotkeyDesk> desk = std::make_shared<testing::FakeHotkeyDesk>();
  GlobalShortcuts shortcuts{std::make_unique<testing::FakeHotkeys>(desk)};
};

TEST_F(ShortcutsTest, RegistersTheStoredShortcutsInOrderAndTheFirstKeepsASharedCombination) {
  AppSettings settings = AppSettings::defaults();
  settings.shortcuts_enabled = true;
  settings.shortcut_no_interruptions = "Shift+Ctrl+P";  // the pause shortcut, written differently
  settings.shortcut_open_settings = "F5";               // no modifier: registered all the same
  settings.shortcut_skip_break = "Ctrl+Nope";
  register_from(settings);

  // Two of the four combinations discussed here get through: pause and F5. The no-interruptions
  // one is already taken by pause, and Ctrl+Nope cannot be parsed.
  EXPECT_EQ(desk->bound.size(), 2u);
  // Bindings are kept in one fixed form, so Shift+Ctrl+P and Ctrl+Shift+P meet as the same key and
  // the second registration fails.
  EXPECT_TRUE(desk->bound.contains("<Control><Shift>p"));
  EXPECT_TRUE(desk->bound.contains("F5"));
  auto invalid = logs.find("Invalid shortcut format");
  ASSERT_EQ(invalid.size(), 1u);
  EXPECT_EQ(invalid[0].field("shortcut")->text, "Ctrl+Nope");
  auto failed = logs.find("Failed to register shortcut");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].field("action")->text, "no_interruptions");
  EXPECT_EQ(logs.find("Registered global shortcut").size(), 2u);

  // Pausing shows in the timer state during a work period, so one has to be running before the key
  // is pressed.
  app->scheduler->start_working_internal(PostureCount::Reset);
  desk->press("<Control><Shift>p");
  EXPECT_TRUE(timer_state().is_paused);
  // The press reached the first owner of the combination and not the action that was refused.
  EXPECT_FALSE(app->no_interruptions->load());

  // A later registration replaces the earlier one; switched off, none stays.
  settings.shortcut_no_interruptions = "Alt+N";
  register_from(settings);
  EXPECT_TRUE(desk->bound.contains("<Alt>n"));
  settings.shortcuts_enabled = false;
  register_from(settings);
  EXPECT_TRUE(desk->bound.empty());
}

TEST_F(ShortcutsTest, DebouncesEachActionOnItsOwnOnTheMonotonicClock) {
  app->scheduler->start_working_internal(PostureCount::Reset);
  use("pause_resume");
  clock.advance(std::chrono::milliseconds(150));
  use("pause_resume");  // dropped
  EXPECT_TRUE(timer_state().is_paused);
  EXPECT_EQ(logs.find("Shortcut debounced (called too soon)").size(), 1u);

  // The dropped press did not restart the wait. This use comes just 100 ms after it but 250 ms
  // after the last accepted one, and it goes through.
  clock.advance(std::chrono::milliseconds(100));  // 250 ms after the first use
  use("pause_resume");
  EXPECT_FALSE(timer_state().is_paused);

  // Other actions are not held back by it, and releases do nothing.
  use("no_interruptions");
  use("pause_resume", KeyState::Released);
  // Neither the dropped press nor the release is in the list: the usage event is sent for accepted
  // presses alone.
  EXPECT_EQ(used_actions(), (std::vector<std::string>{"pause_resume", "pause_resume", "no_interruptions"}));

  // A wall clock stepping back does not matter.
  clock.set_utc(clock.utc_now() - std::chrono::hours(2));
  // 300 ms pass since the last accepted pause_resume, although the wall clock now shows nearly two
  // hours earlier. Measured on the wall clock, the interval would be negative and the press could
  // be dropped.
  clock.advance(std::chrono::milliseconds(300));
  use("pause_resume");
  EXPECT_TRUE(timer_state().is_paused);
}

TEST_F(ShortcutsTest, SkipFollowsTheDiscipline) {
  app->scheduler->start_working_internal(PostureCount::Reset);
  edit_settings([](AppSettings& settings) { settings.break_discipline = BreakDiscipline::Balanced; });
  use("skip_break");
  // The timer was working before the press as well, so this line alone proves little; the log
  // record below shows that the skip was refused.
  EXPECT_EQ(timer_state().state, BreakState::Working);
  EXPECT_EQ(logs.find("Skip shortcut ignored - discipline mode does not allow skipping").size(), 1u);

  edit_settings([](AppSettings& settings) { settings.break_discipline = BreakDiscipline::Relaxed; });
  app->scheduler->start_break(BreakKind::Short);
  // Moves past the debounce interval, since the refused press above counts as a use of skip_break.
  clock.advance(std::chrono::seconds(1));
  use("skip_break");
  EXPECT_EQ(timer_state().state, BreakState::Working);
  // Both presses are reported, the refused one included: the usage event tells that the shortcut
  // was used, not that it had an effect.
  EXPECT_EQ(used_actions(), (std::vector<std::string>{"skip_break", "skip_break"}));
}

TEST_F(ShortcutsTest, OpenSettingsAndNoInterruptions) {
  use("open_settings");
  EXPECT_EQ(actions.calls, std::vector<std::string>{"show_settings /settings shortcut"});

  use("no_interruptions");
  // Serves two ends: it gets the second press past the debounce, and it gives the duration of 10
  // seconds expected in the second event.
  clock.advance(std::chrono::seconds(10));
  use("no_interruptions");
  std::vector<nlohmann::json> toggles;
  for (const auto& event : host->events.events()) {
    if (event.name == "no_interruptions_mode_toggled") {
      toggles.push_back(event.properties);
    }
  }
  EXPECT_EQ(toggles, (std::vector<nlohmann::json>{
                         {{"enabled", true}, {"source", "shortcut"}},
                         {{"enabled", false}, {"source", "shortcut"}, {"duration_seconds", 10}}}));
  const auto calls = host->calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "emit_event no-interruptions-changed true"), calls.end());
  // One tray refresh for each of the two toggles.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "update_tray_status"), 2);
}

TEST_F(ShortcutsTest, WithoutTheStateOnlyTheUsageEventIsSent) {
  ManagedState empty;
  // Shares the fixture's host but has an empty managed state, so the actions find nothing to work
  // on and must return without touching a null pointer.
  ShortcutContext bare{empty, *host, actions, clock, debounce};
  handle_shortcut(bare, "pause_resume", KeyState::Pressed);
  handle_shortcut(bare, "no_interruptions", KeyState::Pressed);
  EXPECT_EQ(used_actions(), (std::vector<std::string>{"pause_resume", "no_interruptions"}));
  EXPECT_FALSE(app->no_interruptions->load());
}

TEST_F(ShortcutsTest, ValidateShortcutCommand) {
  struct Case {
    nlohmann::json args;
    // A good reply is JSON text, so a string comes back with its quotes and an absent shortcut as
    // null. Leaving the argument out gives the same reply as passing null.
    CommandReply reply;
  };
  const Case cases[] = {
      {{{"shortcut", "  CmdOrCtrl+Shift+P  "}}, "\"CmdOrCtrl+Shift+P\""},
      {{{"shortcut", nullptr}}, "null"},
      {nlohmann::json::object(), "null"},
      {{{"shortcut", "F5"}}, std::unexpected(std::string(kShortcutNeedsModifier))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // The reply arrives through a callback. The optional tells a command that did not answer from
    // one that answered with an error.
    std::optional<CommandReply> reply;
    ASSERT_TRUE(
        registry.dispatch(CommandCall("validate_shortcut", c.args), [&](CommandReply r) { reply = r; }));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, c.reply);
  }
}

}  // namespace
}  // namespace halcyra
