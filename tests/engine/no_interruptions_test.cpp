/*
 * Exercises the no-interruptions switch through its commands and through the functions beneath
 * them. Switching sets an atomic flag and a locked start time in the application state, then
 * refreshes the tray, emits an event and tracks usage. The start time exists only while the mode
 * is on, and it supplies the duration reported when the mode goes off. The fake clock makes those
 * durations exact.
 */
#include "engine/no_interruptions.h"

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "engine_app_fixture.h"

namespace halcyra::testing {
namespace {

using NoInterruptionsTest = EngineAppTest;

// The reply to a toggle is the new value of the flag. Each switch must reach the tray, then the
// event, then the usage tracking, in that order.
TEST_F(NoInterruptionsTest, ToggleFlipsTheFlagAndTellsTrayPagesAndAnalytics) {
  EXPECT_EQ(registry.call("get_no_interruptions_mode"), "false");
  EXPECT_EQ(registry.call("toggle_no_interruptions_mode"), "true");
  EXPECT_EQ(registry.call("get_no_interruptions_mode"), "true");
  clock.advance(std::chrono::milliseconds(90'700));
  EXPECT_EQ(registry.call("toggle_no_interruptions_mode"), "false");
  EXPECT_EQ(host->calls(), (std::vector<std::string>{
                               "update_tray_status",
                               "emit_event no-interruptions-changed true",
                               "track_event no_interruptions_mode_toggled",
                               "update_tray_status",
                               "emit_event no-interruptions-changed false",
                               "track_event no_interruptions_mode_toggled",
                           }));
  auto events = host->events.events();
  // Switching on has no finished period to report, so duration_seconds is absent and not zero.
  EXPECT_EQ(events[0].properties, (nlohmann::json{{"enabled", true}}));
  // Whole seconds since it was switched on, truncated.
  EXPECT_EQ(events[1].properties, (nlohmann::json{{"enabled", false}, {"duration_seconds", 90}}));
  EXPECT_EQ(logs.find("No Interruptions Mode toggled").size(), 2u);
}

// Setting the value it already has is not skipped: all four calls are logged and tracked. The
// first switches off a mode that was not on, so it carries no duration. The second "on" restarts
// the measurement, which is why the last call reports 12 seconds and not 42.
TEST_F(NoInterruptionsTest, SetRepeatsEverythingAndSwitchingOnAgainMovesTheStart) {
  EXPECT_EQ(registry.call("set_no_interruptions_mode", {{"enabled", false}}), "null");
  EXPECT_EQ(registry.call("set_no_interruptions_mode", {{"enabled", true}}), "null");
  clock.advance(std::chrono::seconds(30));
  EXPECT_EQ(registry.call("set_no_interruptions_mode", {{"enabled", true}}), "null");
  clock.advance(std::chrono::seconds(12));
  EXPECT_EQ(registry.call("set_no_interruptions_mode", {{"enabled", false}}), "null");
  std::vector<nlohmann::json> properties;
  for (const auto& event : host->events.events()) {
    EXPECT_EQ(event.name, "no_interruptions_mode_toggled");
    properties.push_back(event.properties);
  }
  EXPECT_EQ(properties, (std::vector<nlohmann::json>{{{"enabled", false}},
                                                     {{"enabled", true}},
                                                     {{"enabled", true}},
                                                     {{"enabled", false}, {"duration_seconds", 12}}}));
  EXPECT_FALSE(app->no_interruptions->load());
  // Switching off clears the start time, so a later repeated "off" cannot report an old period.
  EXPECT_FALSE(app->no_interruptions_since->lock()->has_value());
  EXPECT_EQ(logs.find("No Interruptions Mode set").size(), 4u);
}

// Neither failure reaches the caller or undoes the switch: the toggle answers false, which shows
// that the preceding set had turned the flag on. Usage is still tracked for both switches.
TEST_F(NoInterruptionsTest, FailedTrayRefreshAndEventAreLoggedAndTheSwitchStands) {
  host->tray_result = std::unexpected(std::string("no tray"));
  host->emit_result = std::unexpected(std::string("no pages"));
  EXPECT_EQ(registry.call("set_no_interruptions_mode", {{"enabled", true}}), "null");
  EXPECT_EQ(registry.call("toggle_no_interruptions_mode"), "false");
  // Taking the first entry presumes that the message was logged. Both failures are looked up under
  // two wordings, so changing a log text means changing it here too.
  EXPECT_EQ(logs.find("Failed to update tray status after no_interruptions toggle")[0].field("error")->text,
            "no tray");
  EXPECT_EQ(logs.find("Failed to emit no-interruptions-changed event")[0].field("error")->text, "no pages");
  EXPECT_EQ(logs.find("Failed to update tray status").size(), 1u);
  EXPECT_EQ(logs.find("Failed to emit event")[0].field("error")->text, "no pages");
  EXPECT_EQ(host->events.events().size(), 2u);
}

// Two toggles at the same moment must each flip the flag: as many toggles answer "on" as answer "off",
// and an even number of them leaves the flag where it started.
TEST_F(NoInterruptionsTest, SimultaneousTogglesAreNeverLost) {
  // 4 threads with 2000 toggles each make 8000, an even number, so exactly 4000 must answer "on".
  // A lost flip would give two equal answers in a row and upset that balance.
  constexpr int kThreads = 4;
  constexpr int kTogglesEach = 2000;
  std::atomic<int> switched_on{0};
  {
    // Each jthread joins when it is destroyed, so leaving this block waits for all toggles. The
    // totals below must be read after that.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int i = 0; i < kTogglesEach; ++i) {
          // Called directly and not through the registry, so that the toggles really run at the
          // same time on these threads.
          if (toggle_no_interruptions_mode(*app, *host, clock)) {
            switched_on.fetch_add(1);
          }
        }
      });
    }
  }
  EXPECT_EQ(switched_on.load(), kThreads * kTogglesEach / 2);
  EXPECT_FALSE(app->no_interruptions->load());
}

// The caller passes in the time and gets back the properties for the usage event. Switching off
// without a start gives no duration, whereas 999 milliseconds after a start give a duration of 0,
// because the seconds are truncated.
TEST_F(NoInterruptionsTest, SwitchBookkeepingServesTheTrayAndTheShortcutToo) {
  MonoTime start = clock.now();
  EXPECT_EQ(record_no_interruptions_switch(*app, false, start), (nlohmann::json{{"enabled", false}}));
  EXPECT_EQ(record_no_interruptions_switch(*app, true, start), (nlohmann::json{{"enabled", true}}));
  EXPECT_EQ(record_no_interruptions_switch(*app, false, start + std::chrono::milliseconds(999)),
            (nlohmann::json{{"enabled", false}, {"duration_seconds", 0}}));
}

}  // namespace
}  // namespace halcyra::testing
