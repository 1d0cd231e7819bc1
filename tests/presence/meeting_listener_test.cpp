/*
 * Checks the listener that turns meeting changes into usage events and desktop notifications. The
 * listener takes changes from a broadcast receiver until the channel closes; for each one it
 * records an event and posts a task to the main thread, and that task shows the notification. The
 * fake host holds the posted tasks, so a test decides when the "main thread" runs them. Most tests
 * run the listener on their own thread with a channel that is already closed; the last one runs it
 * as a task.
 */
#include "presence/meeting_listener.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "core/task_runtime.h"
#include "engine/engine_fakes.h"
#include "presence_fakes.h"

namespace halcyra::testing {
namespace {

using enum MeetingStateChange;

const ShownNotification kEnteredEnglish{"Meeting Detected",
                                        "Break reminders will be suppressed during your meeting"};
const ShownNotification kExitedEnglish{"Meeting Ended", "Break reminders are active again"};

class MeetingListenerTest : public ::testing::Test {
 protected:
  // A posted task holds the host and the host holds the task, a cycle that would keep both alive
  // in tests that never run the main thread.
  ~MeetingListenerTest() override { notifications->discard_posted(); }

  // Sends the changes, closes the channel and lets the listener handle everything up to the close on
  // this thread.
  void listen(const std::vector<MeetingStateChange>& changes, const std::string& locale = "en-US") {
    // Has to come before the sends, as a receiver misses what was sent before it subscribed.
    auto receiver = channel.subscribe();
    for (auto change : changes) {
      channel.send(change);
    }
    // The listener returns when the channel closes. Left open, the call below would wait on this
    // thread for ever; changes already sent are still delivered after the close.
    channel.close();
    run_meeting_state_listener(std::move(receiver), events, notifications, locale, {});
  }

  log::Capture logs;
  Broadcast<MeetingStateChange> channel{MeetingDetector::kChannelCapacity};
  RecordingEvents events;
  std::shared_ptr<RecordingNotifications> notifications = std::make_shared<RecordingNotifications>();
};

TEST_F(MeetingListenerTest, AnnouncesEachChangeWithAUsageEventAndANotification) {
  listen({Entered, Exited});
  EXPECT_EQ(events.names(), (std::vector<std::string>{"meeting_detected", "meeting_ended"}));
  for (const auto& event : events.events()) {
    EXPECT_EQ(event.properties, nlohmann::json::object());
  }
  // Nothing is shown before the main thread runs what was posted to it.
  EXPECT_TRUE(notifications->shown().empty());
  // One task for each change, run in the order posted.
  EXPECT_EQ(notifications->run_main_thread(), 2u);
  EXPECT_EQ(notifications->shown(), (std::vector{kEnteredEnglish, kExitedEnglish}));

  auto sent = logs.find("Meeting state notification sent");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].field("state")->text, "Entered");
  EXPECT_EQ(sent[1].field("state")->text, "Exited");
  EXPECT_EQ(logs.find("Meeting state listener started").size(), 1u);
  EXPECT_EQ(logs.find("Meeting state listener exited").size(), 1u);
}

TEST_F(MeetingListenerTest, TextsAreInTheStartUpLanguage) {
  // Both Spanish locales give the same texts, so the region does not matter, and a language
  // without texts of its own falls back to English.
  struct Case {
    const char* locale;
    std::vector<ShownNotification> shown;
  };
  const Case cases[] = {
      {"es-ES",
       {{"Reunión Detectada", "Los recordatorios de descanso se suprimirán durante tu reunión"},
        {"Reunión Finalizada", "Los recordatorios de descanso están activos de nuevo"}}},
      {"es-MX",
       {{"Reunión Detectada", "Los recordatorios de descanso se suprimirán durante tu reunión"},
        {"Reunión Finalizada", "Los recordatorios de descanso están activos de nuevo"}}},
      {"fr-FR", {kEnteredEnglish, kExitedEnglish}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // Closing the channel is what ends a listener, so each locale needs its own.
    Broadcast<MeetingStateChange> fresh(MeetingDetector::kChannelCapacity);
    auto receiver = fresh.subscribe();
    fresh.send(Entered);
    fresh.send(Exited);
    fresh.close();
    // A host for each case keeps the notifications of the earlier locales out of the comparison.
    auto shown = std::make_shared<RecordingNotifications>();
    run_meeting_state_listener(std::move(receiver), events, shown, c.locale, {});
    shown->run_main_thread();
    EXPECT_EQ(shown->shown(), c.shown);
  }
}

TEST_F(MeetingListenerTest, AFailedNotificationIsLoggedAndTheListenerGoesOn) {
  notifications->show_result = std::unexpected(std::string("Failed to show notification: no server"));
  listen({Entered, Exited, Entered});
  // The host's error comes back inside the posted task, so the warnings appear only once the tasks
  // have run, after the listener has ended.
  notifications->run_main_thread();
  EXPECT_EQ(events.names().size(), 3u);
  auto failed = logs.find("Failed to show meeting notification");
  ASSERT_EQ(failed.size(), 3u);
  EXPECT_EQ(failed[0].level, log::Level::Warn);
  EXPECT_EQ(failed[0].field("error")->text, "Failed to show notification: no server");
  // This line is logged for each change, whatever the host answered.
  EXPECT_EQ(logs.find("Meeting state notification sent").size(), 3u);
}

// Falling behind the channel used to end the listener for good; now it reports what it missed and
// announces what is still held, which ends with the detector's latest change.
TEST_F(MeetingListenerTest, FallingBehindIsReportedAndTheListenerGoesOn) {
  std::vector<MeetingStateChange> changes;
  // Twenty changes go into a channel that keeps the latest 16, so numbers 0 to 3 are lost and 4
  // are reported as missed. Number 4 is even, hence Entered, and number 19 is odd, hence Exited.
  for (int i = 0; i < 20; ++i) {
    changes.push_back(i % 2 == 0 ? Entered : Exited);
  }
  listen(changes);
  auto behind = logs.find("Meeting state listener fell behind; continuing with the latest changes");
  // One warning covers the whole gap, not one for each lost change.
  ASSERT_EQ(behind.size(), 1u);
  EXPECT_EQ(behind[0].level, log::Level::Warn);
  EXPECT_EQ(behind[0].field("missed")->text, "4");
  auto names = events.names();
  ASSERT_EQ(names.size(), MeetingDetector::kChannelCapacity);
  EXPECT_EQ(names.front(), "meeting_detected");  // the fifth change
  EXPECT_EQ(names.back(), "meeting_ended");      // the last one
  EXPECT_EQ(logs.find("Meeting state listener exited").size(), 1u);
}

TEST_F(MeetingListenerTest, RunsAsATaskUntilTheChannelCloses) {
  TaskRuntime tasks(1);
  auto shared_events = std::make_shared<RecordingEvents>();
  // The receiver is made here, before the send, so the change is not lost even if the task starts
  // later.
  start_meeting_state_listener(tasks, channel.subscribe(), shared_events, notifications, "en-US");
  channel.send(Entered);
  channel.close();
  // Reading the events before this would race with the worker thread.
  tasks.shutdown();  // waits for the listener, which drains the channel before it ends
  EXPECT_EQ(shared_events->names(), std::vector<std::string>{"meeting_detected"});
  EXPECT_EQ(notifications->run_main_thread(), 1u);
  EXPECT_EQ(logs.find("Meeting state listener exited").size(), 1u);
}

}  // namespace
}  // namespace halcyra::testing
