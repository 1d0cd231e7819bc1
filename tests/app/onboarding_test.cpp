/*
 * Tests the first-start wizard from the JSON record it sends to the stored settings and the
 * running timer. The OnboardingSettingsTest cases only read records. The OnboardingCommandsTest
 * cases call the commands by name through a registry, with a real scheduler and settings file, and
 * a journal in place of the desktop. Applying stores the choices and configures the timer but
 * leaves it idle; finishing removes the window and starts the work period. The fixture's start()
 * has to run before a command can succeed, because it places the state that the commands look up.
 */
#include "app/onboarding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "app/app_state.h"
#include "app_fakes.h"
#include "core/commands.h"
#include "core/json/json.h"
#include "core/log.h"
#include "engine/break_scheduler.h"
#include "engine/engine_fakes.h"
#include "presence/idle_monitor.h"
#include "presence/presence_fakes.h"
#include "settings/settings_manager.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

using app_fakes::RecordingTimerHost;

// The record as the wizard sends it after choosing "deepwork", "strict", working hours and Spanish.
nlohmann::json deepwork_record() {
  // This must agree field by field with deepwork_choices(), which the tests compare it with. Each
  // call gives a fresh value that a test may edit. In these braces a list becomes an object when
  // each element is a pair that begins with a text, and an array otherwise, as with activeDays.
  return {
      {"workDurationMinutes", 50},
      {"shortBreakMinutes", 10},
      {"longBreakMinutes", 30},
      {"breaksUntilLong", 3},
      {"breakDiscipline", "strict"},
      {"postureReminderEnabled", false},
      {"soundEnabled", true},
      {"workingHours",
       {{"enabled", true},
        {"mode", "simple"},
        {"simple",
         {{"timeRange", {{"start", "09:00"}, {"end", "18:00"}}},
          {"activeDays", {"monday", "tuesday", "wednesday", "thursday", "friday"}}}},
        {"advanced",
         {{"monday", nullptr},
          {"tuesday", nullptr},
          {"wednesday", nullptr},
          {"thursday", nullptr},
          {"friday", nullptr},
          {"saturday", nullptr},
          {"sunday", nullptr}}}}},
      {"locale", "es-ES"},
  };
}

OnboardingSettings deepwork_choices() {
  OnboardingSettings choices;
  choices.work_duration_minutes = 50;
  choices.short_break_minutes = 10;
  choices.long_break_minutes = 30;
  choices.breaks_until_long = 3;
  choices.break_discipline = BreakDiscipline::Strict;
  choices.posture_reminder_enabled = false;
  choices.sound_enabled = true;
  // The simple hours are taken from the defaults, so the comparison holds only while those are
  // 09:00 to 18:00 from Monday to Friday, as in the record.
  choices.working_hours = default_working_hours();
  choices.working_hours.enabled = true;
  // A week with no hours on any day, which is what the seven nulls are read as.
  choices.working_hours.advanced = AdvancedWorkingHours{};
  choices.locale = "es-ES";
  return choices;
}

// The nine values in record order, for the array form.
nlohmann::json as_array(const nlohmann::json& record) {
  nlohmann::json values = nlohmann::json::array();
  // The order is written out because a json object keeps its keys sorted by name, which is not the
  // record order.
  for (const char* key :
       {"workDurationMinutes", "shortBreakMinutes", "longBreakMinutes", "breaksUntilLong", "breakDiscipline",
        "postureReminderEnabled", "soundEnabled", "workingHours", "locale"}) {
    // at() throws on a missing key, so this needs a complete record.
    values.push_back(record.at(key));
  }
  return values;
}

TEST(OnboardingSettingsTest, ReadsTheObjectAndTheArrayFormAndIgnoresExtraKeys) {
  nlohmann::json record = deepwork_record();
  // The object form may carry keys that the reader does not know. The array form may not, as a
  // later test shows with ten values.
  record["theme"] = {{"anything", "at all"}};
  EXPECT_EQ(json::from_value<OnboardingSettings>(record), deepwork_choices());
  EXPECT_EQ(json::from_value<OnboardingSettings>(as_array(deepwork_record())), deepwork_choices());

  // Reading sets no bounds: the settings check that follows judges the values.
  for (std::uint64_t minutes : {std::uint64_t{0}, std::uint64_t{4294967295}}) {
    // Both ends of the 32-bit unsigned range are read. One more, 4294967296, is refused in the
    // next test.
    record["workDurationMinutes"] = minutes;
    auto read = json::from_value<OnboardingSettings>(record);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->work_duration_minutes, minutes);
  }
}

TEST(OnboardingSettingsTest, RefusalsNameTheFirstFaultInRecordOrder) {
  struct Case {
    const char* name;
    // Each edit starts from a good record, so the message can only come from what the edit did.
    std::function<void(nlohmann::json&)> edit;
    std::string message;
  };
  // A value of the wrong kind is an "invalid type", as 25.5 is for a whole number. One of the
  // right kind but out of range is an "invalid value", as -1 is.
  const Case cases[] = {
      {"no locale", [](auto& r) { r.erase("locale"); }, "missing field `locale`"},
      {"no short break and no locale",
       [](auto& r) {
         // The later field is removed first, to show that the order of the record decides which
         // one is named and not the order of the edits.
         r.erase("locale");
         r.erase("shortBreakMinutes");
       },
       "missing field `shortBreakMinutes`"},
      {"fraction", [](auto& r) { r["workDurationMinutes"] = 25.5; },
       "invalid type: floating point `25.5`, expected u32"},
      {"negative", [](auto& r) { r["workDurationMinutes"] = -1; },
       "invalid value: integer `-1`, expected u32"},
      {"too large", [](auto& r) { r["breaksUntilLong"] = 4294967296; },
       "invalid value: integer `4294967296`, expected u32"},
      {"digits in a text", [](auto& r) { r["longBreakMinutes"] = "15"; },
       "invalid type: string \"15\", expected u32"},
      {"discipline with a capital", [](auto& r) { r["breakDiscipline"] = "Relaxed"; },
       "unknown variant `Relaxed`, expected one of `relaxed`, `balanced`, `strict`"},
      {"discipline as a number", [](auto& r) { r["breakDiscipline"] = 1; },
       "invalid type: integer `1`, expected string or map"},
      {"posture as a text", [](auto& r) { r["postureReminderEnabled"] = "yes"; },
       "invalid type: string \"yes\", expected a boolean"},
      {"sound as null", [](auto& r) { r["soundEnabled"] = nullptr; },
       "invalid type: null, expected a boolean"},
      {"working hours as a text", [](auto& r) { r["workingHours"] = "always"; },
       "invalid type: string \"always\", expected struct WorkingHoursConfig"},
      {"working hours without a mode", [](auto& r) { r["workingHours"].erase("mode"); },
       "missing field `mode`"},
      {"locale as a number", [](auto& r) { r["locale"] = 1; },
       "invalid type: integer `1`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json record = deepwork_record();
    c.edit(record);
    // Comparing with an unexpected value also fails when the record was read without an error.
    EXPECT_EQ(json::from_value<OnboardingSettings>(record), std::unexpected(c.message));
  }
}

TEST(OnboardingSettingsTest, RefusesShortLongAndNonRecordValues) {
  nlohmann::json eight = as_array(deepwork_record());
  // Drops the last value, the locale, which leaves eight.
  eight.erase(eight.end() - 1);
  nlohmann::json ten = as_array(deepwork_record());
  ten.push_back("extra");
  EXPECT_EQ(
      json::from_value<OnboardingSettings>(eight),
      std::unexpected(std::string("invalid length 8, expected struct OnboardingSettings with 9 elements")));
  EXPECT_EQ(json::from_value<OnboardingSettings>(ten),
            std::unexpected(std::string("invalid length 10, expected fewer elements in array")));
  EXPECT_EQ(json::from_value<OnboardingSettings>(nullptr),
            std::unexpected(std::string("invalid type: null, expected struct OnboardingSettings")));
  EXPECT_EQ(
      json::from_value<OnboardingSettings>("pomodoro"),
      std::unexpected(std::string("invalid type: string \"pomodoro\", expected struct OnboardingSettings")));
  // A text that repeats a key is refused where the text is read with its keys as written.
  nlohmann::json record = deepwork_record();
  // Removed so that the text below has the key exactly twice. A json value holds one value for a
  // key, so the repeat can only be written into the text.
  record.erase("locale");
  std::string text = record.dump();
  // The dumped text ends in the closing brace, so inserting one character before the end puts the
  // two keys inside the object.
  text.insert(text.size() - 1, R"(,"locale":"en-US","locale":"es-ES")");
  auto repeated = json::from_text<OnboardingSettings>(text);
  ASSERT_FALSE(repeated.has_value());
  EXPECT_TRUE(repeated.error().starts_with("duplicate field `locale`")) << repeated.error();
}

// Records the desktop side of the commands in one journal, with answers the test sets.
class RecordingOnboardingHost final : public OnboardingHost {
 public:
  // Like the other methods here, this notes the call before it gives the set answer, so failed
  // calls are in the journal too. dump() keeps the quotes around a text: the entry reads emit
  // locale-changed "es-ES".
  std::expected<void, std::string> emit_event(std::string_view name, const nlohmann::json& payload) override {
    note("emit " + std::string(name) + " " + payload.dump());
    return emit_result;
  }
  std::expected<void, std::string> update_tray_status() override {
    note("update_tray_status");
    return tray_result;
  }
  std::expected<void, std::string> retitle_tray_items(std::string_view locale) override {
    note("retitle_tray_items " + std::string(locale));
    return retitle_result;
  }
  // True means that a window was removed, false that there was none. Both are successes; only the
  // error stops the finish.
  std::expected<bool, std::string> destroy_onboarding_window() override {
    note("destroy_onboarding_window");
    return destroy_result;
  }
  void sync_mini_panel_window(const AppSettings& settings) override {
    note(std::string("sync_mini_panel_window ") + (settings.mini_panel_enabled ? "on" : "off"));
  }

  // Gives a copy made under the lock, so the caller can compare it while another thread adds a
  // call.
  std::vector<std::string> calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

  // The void results start as successes. destroy_result needs its explicit true, because a default
  // expected<bool> holds false. The lock does not cover these fields, so set them before calling a
  // command.
  std::expected<void, std::string> emit_result;
  std::expected<void, std::string> tray_result;
  std::expected<void, std::string> retitle_result;
  std::expected<bool, std::string> destroy_result = true;

 private:
  void note(std::string call) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back(std::move(call));
  }

  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

class OnboardingCommandsTest : public ::testing::Test {
 protected:
  // Registering needs no state. The commands look for it when they are called, so start() can come
  // later.
  OnboardingCommandsTest() { register_onboarding_commands(registry, host); }
  // The state, the scheduler and the registry are declared after the task runtime and so are
  // destroyed before it. Stopping the tasks here keeps a running one from using them after that.
  ~OnboardingCommandsTest() override { tasks.shutdown(); }

  // The managed state of a first start: a fresh settings file, an idle timer, an idle monitor.
  void start(const std::function<void(AppSettings&)>& edit = {}) {
    if (edit) {
      AppSettings settings = AppSettings::defaults();
      // Set before the edit runs, so that the wizard is still due unless the edit says otherwise.
      settings.onboarding_completed = false;
      edit(settings);
      ASSERT_TRUE(SettingsManager::save_to_file(settings_file(), settings).has_value());
    }
    auto manager = SettingsManager::create(dir.path());
    ASSERT_TRUE(manager.has_value()) << manager.error();
    // Copied out now, because the manager is moved into the shared state further down.
    const AppSettings settings = manager->get_settings();
    auto [made, receiver] =
        BreakScheduler::create(break_config_from(settings), settings.working_hours, usage, &milestones);
    scheduler = made;
    // Kept in the fixture so that the receiving end lives on after start() returns.
    timer_updates.emplace(std::move(receiver));
    state = std::make_shared<AppState>();
    state->scheduler = scheduler;
    state->settings_manager = std::make_shared<Mutexed<SettingsManager>>(std::move(*manager));
    state->idle_monitor = std::make_shared<IdleMonitor>(
        scheduler, std::make_unique<testing::FakeIdleDetector>(), idle_config_from(settings));
    // From here on the commands find the state. Before it, finish_onboarding answers that the
    // state is not available yet.
    place_app_state(managed, state);
  }

  CommandReply apply(const nlohmann::json& record) {
    // The record travels under the argument name "onboarding". A reply is either JSON text, such
    // as "null" or "true", or an error text.
    return registry.call("apply_onboarding_settings", {{"onboarding", record}});
  }
  CommandReply finish() { return registry.call("finish_onboarding"); }
  // Returns a copy; the lock is held only for this one statement.
  AppSettings settings() { return state->settings_manager->lock()->get_settings(); }
  std::filesystem::path settings_file() const { return dir.path() / kSettingsFileName; }

  // Declared first, so that the members built after it meet the same system locale on any machine.
  ScopedSystemLocale system_locale{"en_US.UTF-8"};
  TempDir dir;
  log::Capture logs;
  ManagedState managed;
  TaskRuntime tasks{1};
  CommandRegistry registry{managed, tasks};
  std::shared_ptr<RecordingOnboardingHost> host = std::make_shared<RecordingOnboardingHost>();
  std::shared_ptr<RecordingTimerHost> usage = std::make_shared<RecordingTimerHost>();
  MilestoneFlags milestones;
  std::shared_ptr<BreakScheduler> scheduler;
  std::optional<BreakScheduler::Receiver> timer_updates;
  std::shared_ptr<AppState> state;
};

TEST_F(OnboardingCommandsTest, ApplyingStoresTheChoicesAndHandsThemToTheRunningTimer) {
  // Neither value is among the wizard's choices. They differ from the defaults so that the test
  // can see them survive the apply.
  start([](AppSettings& settings) {
    settings.posture_reminder_minutes = 7;
    settings.mini_panel_enabled = true;
  });
  EXPECT_EQ(registry.call("should_show_onboarding"), CommandReply("true"));

  EXPECT_EQ(apply(deepwork_record()), CommandReply("null"));

  EXPECT_EQ(registry.call("should_show_onboarding"), CommandReply("false"));
  AppSettings expected = AppSettings::defaults();
  expected.posture_reminder_minutes = 7;
  expected.mini_panel_enabled = true;
  // This step also sets onboarding_completed, which is why should_show_onboarding turns false.
  expected = with_onboarding_choices(expected, deepwork_choices());
  EXPECT_EQ(settings(), expected);
  EXPECT_EQ(json::from_text<AppSettings>(read_all(settings_file())), expected) << "the file holds them too";
  EXPECT_TRUE(expected.onboarding_completed);

  // The posture interval of 7 minutes reaches the timer although the reminder itself is switched
  // off.
  BreakConfig config = scheduler->get_config();
  EXPECT_EQ(config.work_minutes, 50u);
  EXPECT_EQ(config.short_break_minutes, 10u);
  EXPECT_EQ(config.long_break_minutes, 30u);
  EXPECT_EQ(config.breaks_until_long, 3u);
  EXPECT_EQ(config.posture_minutes, 7u);
  EXPECT_FALSE(config.posture_enabled);
  EXPECT_EQ(scheduler->get_state().state, BreakState::Idle) << "the timer waits for the finish";

  // One event and nothing else: applying leaves the window, the tray and the mini panel alone.
  EXPECT_EQ(host->calls(), std::vector<std::string>{R"(emit locale-changed "es-ES")"});
  auto applied = logs.find("Onboarding settings applied");
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].target, "halcyra_lib");
  // The discipline is logged as "Strict" with a capital, unlike the "strict" in the record.
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{{"work", "50"},
                                                                                   {"short_break", "10"},
                                                                                   {"long_break", "30"},
                                                                                   {"discipline", "Strict"},
                                                                                   {"locale", "es-ES"}}) {
    // Has to be an ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(applied[0].field(key), nullptr) << key;
    EXPECT_EQ(applied[0].field(key)->text, value) << key;
  }
  EXPECT_TRUE(usage->events().empty()) << "no usage event";
}

TEST_F(OnboardingCommandsTest, TheChosenWorkingHoursPauseTheTimerWithoutARestart) {
  start();
  ASSERT_EQ(apply(deepwork_record()), CommandReply("null"));
  // Applying leaves the timer idle, so a work period must be started before working hours can
  // pause it.
  ASSERT_EQ(finish(), CommandReply("null"));

  // The chosen hours end at 18:00, so 20:00 pauses the timer and 10:00 lets it run again.
  scheduler->tick(testing::local_time(20, 0));  // Monday evening
  EXPECT_TRUE(scheduler->get_state().is_paused);
  scheduler->tick(testing::local_time(10, 0));
  EXPECT_FALSE(scheduler->get_state().is_paused);
}

TEST_F(OnboardingCommandsTest, ARefusedRecordChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> edit;
    std::string message;
  };
  // The first three records can be read and fail the check of their values. The last one fails
  // while it is read, which is why its message names the argument and the command. The locale has
  // 65 characters, one above the limit.
  const Case cases[] = {
      {"empty start time", [](auto& r) { r["workingHours"]["simple"]["timeRange"]["start"] = ""; },
       "Invalid time format: "},
      {"no work time", [](auto& r) { r["workDurationMinutes"] = 0; },
       "Duration values must be greater than 0"},
      {"a locale longer than any language tag", [](auto& r) { r["locale"] = std::string(65, 'e'); },
       "Locale must be at most 64 characters long"},
      {"no locale", [](auto& r) { r.erase("locale"); },
       "invalid args `onboarding` for command `apply_onboarding_settings`: missing field `locale`"},
  };
  start();
  const std::string file_before = read_all(settings_file());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json record = deepwork_record();
    c.edit(record);
    EXPECT_EQ(apply(record), std::unexpected(c.message));
    EXPECT_EQ(read_all(settings_file()), file_before);
    EXPECT_FALSE(settings().onboarding_completed);
    // 25 minutes is the value from the defaults. Nothing of the refused record may reach the
    // running timer, even where only the locale was wrong.
    EXPECT_EQ(scheduler->get_config().work_minutes, 25u);
  }
  // Here the argument itself is absent, which has a message of its own.
  EXPECT_EQ(
      registry.call("apply_onboarding_settings"),
      std::unexpected(std::string("invalid args `onboarding` for command `apply_onboarding_settings`: "
                                  "command apply_onboarding_settings missing required key onboarding")));
  EXPECT_TRUE(host->calls().empty()) << "no locale-changed";
  EXPECT_TRUE(logs.find("Onboarding settings applied").empty());
}

// Choices that could not be saved are not in force either: the wizard is still due, and a later change of
// settings does not save them behind the user's back.
TEST_F(OnboardingCommandsTest, ChoicesThatCannotBeSavedChangeNothing) {
  start();
  const AppSettings before = settings();
  // A folder in the file's place makes the atomic replace fail.
  std::filesystem::remove(settings_file());
  // Renaming a file onto a folder fails for root too, so the test does not depend on who runs it.
  std::filesystem::create_directory(settings_file());

  EXPECT_EQ(apply(deepwork_record()), std::unexpected(std::string("Is a directory (os error 21)")));

  // The settings in memory must match those from before as well, or the next save would write the
  // refused choices.
  EXPECT_EQ(settings(), before);
  EXPECT_EQ(registry.call("should_show_onboarding"), CommandReply("true"));
  EXPECT_EQ(scheduler->get_config().work_minutes, 25u);
  EXPECT_TRUE(host->calls().empty()) << "no locale-changed";
}

TEST_F(OnboardingCommandsTest, EverySuccessTellsThePagesTheLocaleEvenWhenEmittingFails) {
  // The locale is already the one the wizard sends, so the event cannot depend on a change.
  start([](AppSettings& settings) { settings.locale = "es-ES"; });
  ASSERT_EQ(apply(deepwork_record()), CommandReply("null"));
  const AppSettings once = settings();
  // From here on emitting fails. The second apply still succeeds, because the choices are stored
  // by then, and the failure becomes a warning.
  host->emit_result = std::unexpected(std::string("no pages"));
  ASSERT_EQ(apply(deepwork_record()), CommandReply("null"));

  EXPECT_EQ(settings(), once);
  // Two equal entries, one for each apply, the failed emit included.
  EXPECT_EQ(host->calls(), std::vector<std::string>(2, R"(emit locale-changed "es-ES")"));
  auto warnings = logs.find("Failed to emit locale-changed");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].level, log::Level::Warn);
  EXPECT_EQ(warnings[0].field("error")->text, "no pages");
  EXPECT_EQ(logs.find("Onboarding settings applied").size(), 2u);
}

TEST_F(OnboardingCommandsTest, FinishingRemovesTheWindowAndStartsAFullWorkPeriod) {
  start([](AppSettings& settings) { settings.mini_panel_enabled = true; });
  ASSERT_EQ(apply(deepwork_record()), CommandReply("null"));
  // The failure must not end the finish: the mini panel is synced after this step and the timer
  // still starts.
  host->tray_result = std::unexpected(std::string("no tray"));

  EXPECT_EQ(finish(), CommandReply("null"));

  // The order counts. The window goes first, since a failure there has to stop the rest, and the
  // tray and the mini panel follow.
  EXPECT_EQ(host->calls(), (std::vector<std::string>{R"(emit locale-changed "es-ES")",
                                                     "destroy_onboarding_window", "retitle_tray_items es-ES",
                                                     "update_tray_status", "sync_mini_panel_window on"}));
  const TimerState timer = scheduler->get_state();
  EXPECT_EQ(timer.state, BreakState::Working);
  // The 50 minutes come from the record, 3000 seconds in all, and none of them have passed.
  EXPECT_EQ(timer.total_seconds, 50u * 60);
  EXPECT_EQ(timer.remaining_seconds, 50u * 60);
  const std::vector<std::string> steps{"Finishing onboarding, starting normal app flow",
                                       "Closed onboarding window", "Timer started after onboarding"};
  // Only the three named messages are collected, in the order they were logged, so other records
  // do not disturb the comparison. A missing, repeated or misplaced step would.
  std::vector<std::string> logged;
  for (const auto& record : logs.records()) {
    if (std::find(steps.begin(), steps.end(), record.message) != steps.end()) {
      EXPECT_EQ(record.level, log::Level::Info);
      logged.push_back(record.message);
    }
  }
  EXPECT_EQ(logged, steps);
  EXPECT_TRUE(logs.find("Failed to").empty()) << "a failed tray refresh is not logged";
}

TEST_F(OnboardingCommandsTest, FinishingWithoutAWindowOrAfterAWorkPeriodBeganStillStartsAFreshOne) {
  start();
  // Begins a work period before the finish and lets it run for 90 ticks.
  scheduler->start_working_internal(PostureCount::Reset);
  for (int i = 0; i < 90; ++i) {
    scheduler->tick(testing::local_time(10, 0));
  }
  // Makes sure that some of the 1500 seconds are used up. With a full period left, the check after
  // the finish could not tell a restart from no change.
  ASSERT_LT(scheduler->get_state().remaining_seconds, 25u * 60);
  ASSERT_LT(scheduler->get_posture_remaining(), std::optional<std::uint32_t>(10u * 60));
  // No window is there to remove, and the labels cannot be set. Neither may keep the timer from
  // starting; the first is passed over silently, the second is logged as a warning.
  host->destroy_result = false;
  host->retitle_result = std::unexpected(std::string("no menu"));

  EXPECT_EQ(finish(), CommandReply("null"));

  EXPECT_EQ(scheduler->get_state().remaining_seconds, 25u * 60);
  // The posture countdown starts afresh too, at 600 seconds.
  EXPECT_EQ(scheduler->get_posture_remaining(), std::optional<std::uint32_t>(10u * 60));
  EXPECT_TRUE(logs.find("Closed onboarding window").empty());
  EXPECT_EQ(logs.find("Timer started after onboarding").size(), 1u);
  const auto retitle = logs.find("Failed to update tray static labels after onboarding");
  ASSERT_EQ(retitle.size(), 1u);
  EXPECT_EQ(retitle[0].level, log::Level::Warn);
  EXPECT_EQ(retitle[0].field("error")->text, "no menu");
  // Without a preceding apply the settings stay as they are.
  EXPECT_FALSE(settings().onboarding_completed);
}

TEST_F(OnboardingCommandsTest, AWindowThatCannotBeRemovedLeavesTheTimerIdle) {
  // start() has not run yet, so there is no state. The command is refused before it reaches the
  // desktop side.
  EXPECT_EQ(finish(), std::unexpected(std::string(
                          "the application state is not available yet for command `finish_onboarding`")));
  EXPECT_TRUE(host->calls().empty());

  start();
  // This error is passed on unchanged. No later step runs, so the journal ends with the attempt to
  // remove the window.
  host->destroy_result = std::unexpected(std::string("Failed to dispatch to main thread: closed"));
  EXPECT_EQ(finish(), std::unexpected(std::string("Failed to dispatch to main thread: closed")));
  EXPECT_EQ(scheduler->get_state().state, BreakState::Idle);
  EXPECT_EQ(host->calls(), std::vector<std::string>{"destroy_onboarding_window"});
  EXPECT_TRUE(logs.find("Timer started after onboarding").empty());
}

}  // namespace
}  // namespace halcyra
