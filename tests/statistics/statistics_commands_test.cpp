/*
 * Checks what callers of the statistics commands see: the reply text, the errors for bad
 * arguments, and the refusal when there is no state. Calls go by name through a CommandRegistry
 * and reach the same StatisticsManager that the tests hold as `store`. The tests fill that store
 * directly, move the fake clock to get known time stamps, then compare replies as exact strings,
 * so key order, spacing and number format all count. SetUp has to open the store and hand it to
 * the managed state before a command can answer.
 */
#include "statistics/statistics_commands.h"

#include <limits>

#include "core/commands.h"
#include "statistics/statistics_state.h"
#include "statistics_fixture.h"

namespace halcyra {
namespace {

using namespace std::chrono;

class StatisticsCommandsTest : public StatisticsFixture {
 protected:
  void SetUp() override {
    auto app = std::make_shared<StatisticsState>();
    app->statistics = open();
    store = app->statistics;
    state.manage(app);
    register_statistics_commands(registry);
  }

  // The registry is built from the state and the task runtime, so both must stay declared above
  // it: members are constructed in declaration order and destroyed in reverse.
  ManagedState state;
  TaskRuntime tasks{1};
  CommandRegistry registry{state, tasks};
  std::shared_ptr<StatisticsManager> store;
};

TEST_F(StatisticsCommandsTest, AllFiveAreRegisteredToRunOnTheMainThread) {
  for (const char* name : {"get_statistics", "get_work_history", "get_recent_breaks",
                           "get_today_work_summary", "reset_statistics"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(registry.thread_of(name), CommandThread::Main);
  }
  // The loop would still pass with an extra command registered; the count catches that.
  EXPECT_EQ(registry.size(), 5u);
}

TEST_F(StatisticsCommandsTest, RepliesAreTheStoreRecordsAsCompactJson) {
  // With no session running, the `activeSession` key is left out altogether. It appears in the
  // later reply, once a session has been started.
  EXPECT_EQ(registry.call("get_statistics"),
            R"({"breaks":{"history":[],"currentStreak":0,"longestStreak":0},"dailyWork":[]})");
  EXPECT_EQ(registry.call("get_today_work_summary"),
            R"({"date":"2026-03-02","sessions":[],"totalSeconds":0})");
  EXPECT_TRUE(store->get_statistics().daily_work.empty());  // the empty summary is not stored

  // Break and session both begin at 09:00:00. The 90 seconds come from the increment, and the
  // clock moves by the same amount so that the end time reads 09:01:30. The extra 500 ms give the
  // second break and the second session a fractional time stamp.
  store->record_break(BreakType::Short, BreakOutcome::Completed);
  store->start_work_session();
  store->increment_active_session(90);
  clock.advance(90s);
  store->end_work_session();
  clock.advance(500ms);
  store->record_break(BreakType::Long, BreakOutcome::Skipped);
  store->start_work_session();

  struct Case {
    const char* name;
    nlohmann::json args;
    std::string reply;
  };
  const std::string first_break =
      R"({"timestamp":"2026-03-02T09:00:00Z","breakType":"short","outcome":"completed"})";
  const std::string second_break =
      R"({"timestamp":"2026-03-02T09:01:30.500Z","breakType":"long","outcome":"skipped"})";
  const std::string today =
      R"({"date":"2026-03-02","sessions":[{"startTime":"2026-03-02T09:00:00Z","endTime":"2026-03-02T09:01:30Z",)"
      R"("durationSeconds":90}],"totalSeconds":90})";
  // Zero days still includes today, and the largest u32 is accepted, as is an unknown extra key. A
  // count of 10 with two breaks held returns both, oldest first. The skip after one completed
  // break gives a current streak of 0 and a longest of 1.
  const Case cases[] = {
      {"get_statistics", nlohmann::json::object(),
       R"({"breaks":{"history":[)" + first_break + "," + second_break +
           R"(],"currentStreak":0,"longestStreak":1},"dailyWork":[)" + today +
           R"(],"activeSession":{"startTime":"2026-03-02T09:01:30.500Z","endTime":null,"durationSeconds":0}})"},
      {"get_work_history", {{"days", 0}}, "[" + today + "]"},
      {"get_work_history", {{"days", 4294967295u}, {"extra", true}}, "[" + today + "]"},
      {"get_recent_breaks", {{"count", 0}}, "[]"},
      {"get_recent_breaks", {{"count", 1}}, "[" + second_break + "]"},
      {"get_recent_breaks", {{"count", 10}}, "[" + first_break + "," + second_break + "]"},
      {"get_today_work_summary", nlohmann::json::object(), today},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    EXPECT_EQ(registry.call(c.name, c.args), c.reply);
  }
}

TEST_F(StatisticsCommandsTest, MissingOrMalformedArgumentsAreRefusedBeforeTheStoreIsTouched) {
  struct Case {
    const char* command;
    nlohmann::json args;
    std::string error;
  };
  // 4294967296 is one past the largest u32. An explicit null is a type error, not a missing key,
  // and `days` given to `get_recent_breaks` does not stand in for `count`.
  const Case cases[] = {
      {"get_work_history", nlohmann::json::object(),
       "invalid args `days` for command `get_work_history`: command get_work_history missing required key "
       "days"},
      {"get_work_history",
       {{"days", "7"}},
       "invalid args `days` for command `get_work_history`: invalid type: string \"7\", expected u32"},
      {"get_work_history",
       {{"days", -1}},
       "invalid args `days` for command `get_work_history`: invalid value: integer `-1`, expected u32"},
      {"get_work_history",
       {{"days", 1.5}},
       "invalid args `days` for command `get_work_history`: invalid type: floating point `1.5`, expected "
       "u32"},
      {"get_work_history",
       {{"days", 4294967296u}},
       "invalid args `days` for command `get_work_history`: invalid value: integer `4294967296`, expected "
       "u32"},
      {"get_work_history",
       {{"days", nullptr}},
       "invalid args `days` for command `get_work_history`: invalid type: null, expected u32"},
      {"get_recent_breaks",
       {{"days", 3}},
       "invalid args `count` for command `get_recent_breaks`: command get_recent_breaks missing required key "
       "count"},
      {"get_recent_breaks",
       {{"count", true}},
       "invalid args `count` for command `get_recent_breaks`: invalid type: boolean `true`, expected u32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    // Opening the store in SetUp has already logged, so the capture is emptied before each call;
    // otherwise the check below would see older records.
    logs.clear();
    EXPECT_EQ(registry.call(c.command, c.args), std::unexpected(c.error));
    EXPECT_TRUE(logs.records().empty());  // the body never ran
  }
}

TEST_F(StatisticsCommandsTest, ResetAnswersNullAndKeepsTodayAndTheRunningSession) {
  // The February session exists to be dropped: the reset has to tell an earlier day from today.
  // Both closed sessions have no counted seconds and are still filed, which is why today shows a
  // session with a total of 0.
  clock.set_utc(utc(year{2026} / February / 27, 9h));
  store->start_work_session();
  store->end_work_session();
  clock.set_utc(utc(year{2026} / March / 2, 9h));
  store->start_work_session();
  store->end_work_session();
  store->record_break(BreakType::Long, BreakOutcome::Completed);
  store->start_work_session();
  store->increment_active_session(12);

  // A command with nothing to return still answers with valid JSON text.
  EXPECT_EQ(registry.call("reset_statistics"), "null");
  EXPECT_EQ(
      registry.call("get_statistics"),
      R"({"breaks":{"history":[],"currentStreak":0,"longestStreak":0},"dailyWork":[{"date":"2026-03-02",)"
      R"("sessions":[{"startTime":"2026-03-02T09:00:00Z","endTime":"2026-03-02T09:00:00Z","durationSeconds":0}],)"
      R"("totalSeconds":0}],"activeSession":{"startTime":"2026-03-02T09:00:00Z","endTime":null,)"
      R"("durationSeconds":12}})");
}

TEST_F(StatisticsCommandsTest, WithoutTheApplicationStateTheCallIsRefused) {
  // Registering works without any application state. The state is missed when a command is called,
  // and the refusal names that command.
  ManagedState empty;
  CommandRegistry bare(empty, tasks);
  register_statistics_commands(bare);
  auto reply = bare.call("get_statistics");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "the application state is not available yet for command `get_statistics`");
}

}  // namespace
}  // namespace halcyra
