/*
 * Calls the settings and locale commands through a real command registry and checks four results:
 * the reply, the settings file, the settings in memory and the calls made to the services around
 * them. The fixture builds the state over a temporary folder and hands it to the registry, while
 * one recorder stands in for the services and the tray menu. The recorder writes to a single
 * journal, so a test can compare a whole sequence of effects at once. A refused or failed change
 * must leave that journal empty, because storing comes before any hand-over. Tests that send
 * several commands clear the journal where older entries would mix in.
 */
#include "app/settings_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/app_state.h"
#include "core/commands.h"
#include "core/json/json.h"
#include "core/log.h"
#include "engine/break_scheduler.h"
#include "engine/engine_fakes.h"
#include "presence/idle_monitor.h"
#include "presence/meeting_detector.h"
#include "presence/presence_fakes.h"
#include "settings/settings_manager.h"
#include "support/platform_fakes.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

// Records every hand-over in one journal. Service calls note what the scheduler, idle monitor and
// meeting detector held at that moment, so the journal shows the order of all hand-overs.
class RecordingSettingsServices final : public SettingsServices, public TrayMenuItems {
 public:
  std::vector<std::string> journal;
  std::vector<testing::TrackedEvent> events;
  // Its text is appended to the autostart and shortcut entries. It yields nothing until the
  // fixture puts in a closure that reads the live services at the moment of the call.
  std::function<std::string()> services_state = [] { return std::string(); };
  // False makes tray_menu() return null, the case of a desktop without a tray.
  bool has_tray = true;
  std::optional<std::string> refuse_item;  // set_item_text of this item fails
  bool refuse_tray_status = false;
  bool refuse_emit = false;

  void track_event(std::string_view name, nlohmann::json properties) override {
    // The journal keeps the name for the order of calls, and events keeps the properties for
    // checks of the content.
    journal.push_back("track " + std::string(name));
    events.push_back({std::string(name), std::move(properties)});
  }
  void track_ordered_event(std::string_view name, nlohmann::ordered_json properties) override {
    // The text has to be taken here: the next line moves the properties away, and the conversion
    // to nlohmann::json sorts the keys, so this dump is the one record of their order.
    ordered_texts.push_back(properties.dump());
    track_event(name, nlohmann::json(std::move(properties)));
  }
  std::vector<std::string> ordered_texts;  // the properties of ordered events, in their order
  std::expected<void, std::string> emit_event(std::string_view name, const nlohmann::json& payload) override {
    // Written before the refusal is decided, so a call that fails still shows up as attempted. The
    // tray methods do the same.
    journal.push_back("emit " + std::string(name) + " " + payload.dump());
    return refuse_emit ? std::expected<void, std::string>(std::unexpect, "no pages")
                       : std::expected<void, std::string>();
  }
  std::expected<void, std::string> update_tray_status() override {
    journal.push_back("update_tray_status");
    return refuse_tray_status ? std::expected<void, std::string>(std::unexpect, "no tray")
                              : std::expected<void, std::string>();
  }
  // The recorder is its own tray menu, which puts item texts into the same journal as the other
  // calls. The caller borrows the pointer and does not own it.
  TrayMenuItems* tray_menu() override { return has_tray ? this : nullptr; }
  std::expected<void, std::string> set_item_text(std::string_view item_id, std::string_view text) override {
    journal.push_back("tray " + std::string(item_id) + "=" + std::string(text));
    // An empty optional equals no item, so nothing is refused until a test names one.
    if (refuse_item == item_id) {
      return std::unexpected(std::string("menu item is gone"));
    }
    return {};
  }
  std::expected<void, std::string> enable_launch_at_login() override {
    journal.push_back("autostart on" + services_state());
    return {};
  }
  // Fails on each call, so any update with autostart_enabled off also runs the path where launch
  // at login cannot be changed.
  std::expected<void, std::string> disable_launch_at_login() override {
    journal.push_back("autostart off" + services_state());
    return std::unexpected(std::string("read-only folder"));
  }
  // The global-shortcut extension's rule: blank is none, a text needs a "+", and its parser refuses
  // what it cannot read (here: anything naming the key "Bogus").
  std::expected<std::optional<std::string>, std::string> normalize_shortcut_input(
      std::optional<std::string> input) override {
    if (!input) {
      return std::nullopt;
    }
    // Finds nothing both for an empty text and for one made of blanks and tabs, so the two give
    // the same answer as no input.
    const auto first = input->find_first_not_of(" \t");
    if (first == std::string::npos) {
      return std::nullopt;
    }
    // For "  Ctrl+P " the first kept character is at 2 and the last at 7, so 7 - 2 + 1 = 6
    // characters remain. The last search cannot fail, since a non-blank character was just found.
    // Blanks inside the text stay.
    std::string text = input->substr(first, input->find_last_not_of(" \t") - first + 1);
    // Checked before the key name, so "Bogus" alone is answered with the modifier message and
    // "Ctrl+Bogus" with the parser's.
    if (text.find('+') == std::string::npos) {
      return std::unexpected(std::string("Shortcut must include at least one modifier key"));
    }
    if (text.find("Bogus") != std::string::npos) {
      return std::unexpected(std::string("Invalid shortcut format: unknown key Bogus"));
    }
    return text;
  }
  void register_global_shortcuts(const AppSettings& settings) override {
    // The appended state shows whether the timer and the detectors already had their new values
    // when the shortcuts were registered.
    journal.push_back(fmt::format("shortcuts enabled={}{}", settings.shortcuts_enabled, services_state()));
  }
  void sync_mini_panel_window(const AppSettings& settings) override {
    journal.push_back(fmt::format("mini panel {}", settings.mini_panel_enabled));
  }

  std::vector<std::string> names_of_events() const {
    std::vector<std::string> names;
    for (const auto& event : events) {
      names.push_back(event.name);
    }
    return names;
  }
};

// Members are initialised in the order they are declared, so the registry must stay below the
// managed state and the task runtime it is built from. The constructor body runs after all of
// them, when the system locale is already fixed and the folder exists.
class SettingsCommandsTest : public ::testing::Test {
 protected:
  SettingsCommandsTest() {
    auto manager = SettingsManager::create(dir.path());
    EXPECT_TRUE(manager.has_value());
    // A copy, taken before the manager is moved into the mutex, because the scheduler and the
    // meeting detector below still need the starting values.
    const AppSettings settings = manager->get_settings();
    app->settings_manager = std::make_shared<Mutexed<SettingsManager>>(std::move(*manager));
    app->scheduler = BreakScheduler::create(break_config_from(settings), settings.working_hours,
                                            scheduler_events, &milestones)
                         .scheduler;
    // Starts from the default IdleConfig, not from the settings. Both pause after 30 seconds,
    // which is why the journal shows idle=30 before an update.
    app->idle_monitor = std::make_shared<IdleMonitor>(
        app->scheduler, std::make_unique<testing::FakeIdleDetector>(), IdleConfig{});
    app->meeting_detector = std::make_shared<MeetingDetector>(
        meeting_detector_config_from(settings),
        MeetingDevices{std::make_shared<FakeMicrophones>(), std::make_shared<FakeCameras>()});
    // Commands reach the state through the managed state, so it has to be placed before the first
    // call; without it they answer with an error.
    place_app_state(managed, app);
    // Holds its own shared pointer to the state and reads the configuration when called, not now.
    // The null check covers the test that removes the idle monitor, which then reads as 0.
    services->services_state = [app = app] {
      return fmt::format(" (work={} idle={} meeting={})", app->scheduler->get_config().work_minutes,
                         app->idle_monitor ? app->idle_monitor->config().pause_after_seconds : 0,
                         app->meeting_detector->config().enabled);
    };
    register_settings_commands(registry, services);
  }
  // Runs before any member is destroyed, so the task runtime is stopped while the registry, the
  // state and the services still exist.
  ~SettingsCommandsTest() override { tasks.shutdown(); }

  std::filesystem::path settings_file() const { return dir.path() / kSettingsFileName; }
  // The lock lasts until the end of this statement and the caller gets a copy, so no test holds
  // the lock while it sends the next command.
  AppSettings stored() { return app->settings_manager->lock()->get_settings(); }

  CommandReply update(const AppSettings& settings) {
    // The settings travel as their JSON text, in the same form that get_settings returns, so the
    // command's own parsing is part of what is tested.
    return registry.call("update_settings",
                         {{"newSettings", nlohmann::json::parse(json::to_text(settings))}});
  }
  CommandReply set_locale(std::string_view locale) {
    return registry.call("set_locale", {{"locale", locale}});
  }

  // Fixes the locale of new settings to "en-US", whatever the machine running the tests is set to.
  ScopedSystemLocale system_locale{"en_US.UTF-8"};
  TempDir dir;
  log::Capture logs;
  MilestoneFlags milestones;
  std::shared_ptr<testing::RecordingEvents> scheduler_events = std::make_shared<testing::RecordingEvents>();
  std::shared_ptr<RecordingSettingsServices> services = std::make_shared<RecordingSettingsServices>();
  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  ManagedState managed;
  TaskRuntime tasks{1};
  CommandRegistry registry{managed, tasks};
};

TEST_F(SettingsCommandsTest, SettingsAndLocaleAreReadFromTheManagedState) {
  // Comparing texts instead of parsed values also pins the key order and the compact style of the
  // reply.
  EXPECT_EQ(registry.call("get_settings"), json::to_text(AppSettings::defaults()));
  EXPECT_EQ(registry.call("get_locale"), CommandReply("\"en-US\""));

  // Nothing is placed in this state, so the command must answer with an error that names it
  // instead of running.
  ManagedState empty;
  CommandRegistry bare(empty, tasks);
  register_settings_commands(bare, services);
  EXPECT_EQ(
      bare.call("get_locale"),
      std::unexpected(std::string("the application state is not available yet for command `get_locale`")));
}

// Changes one value for each service, so a hand-over that is left out or made too early shows up
// either in the journal or in the comparisons at the end.
TEST_F(SettingsCommandsTest, AnUpdateIsStoredAndThenHandedToEveryServiceInOrder) {
  AppSettings next = stored();
  next.work_duration_minutes = 30;
  next.idle_pause_after_seconds = 90;
  next.meeting_detection_enabled = true;
  // The same device twice: the settings hold a list but the detector holds a set, so one entry is
  // expected there.
  next.excluded_microphones = {"alsa_input.usb", "alsa_input.usb"};
  // Takes the recorder's failing path. The reply must still be null and the later steps must still
  // run.
  next.autostart_enabled = false;
  next.working_hours.enabled = true;
  next.shortcut_pause_resume = "  CmdOrCtrl+Shift+P  ";
  // Blanks here and the empty text below must both be stored as no shortcut, while the blanks
  // around the one above are cut off.
  next.shortcut_skip_break = "   ";
  next.shortcut_open_settings = "";
  next.mini_panel_enabled = true;
  next.custom_background_path = "/home/u/.local/share/org.halcyra.Halcyra/backgrounds/custom.png";
  next.onboarding_completed = false;  // stored as received, although no page edits it

  EXPECT_EQ(update(next), CommandReply("null"));

  const AppSettings saved = stored();
  EXPECT_EQ(saved.shortcut_pause_resume, "CmdOrCtrl+Shift+P");
  EXPECT_EQ(saved.shortcut_skip_break, std::nullopt);
  EXPECT_EQ(saved.shortcut_open_settings, std::nullopt);
  EXPECT_FALSE(saved.onboarding_completed);
  // The file must hold the cleaned record, not the one received, so it is compared with what is in
  // memory.
  EXPECT_EQ(read_all(settings_file()), json::to_text(saved, json::Style::Pretty));

  // Launch at login first (a failure there is a warning only), then the timer and the detectors, then
  // shortcuts and the mini panel, then the usage event; no tray refresh and no page event.
  EXPECT_EQ(services->journal,
            (std::vector<std::string>{"autostart off (work=25 idle=30 meeting=false)",
                                      "shortcuts enabled=false (work=30 idle=90 meeting=true)",
                                      "mini panel true", "track settings_update"}));
  EXPECT_EQ(logs.find("Failed to update autostart state").size(), 1u);
  // The services are compared with configurations derived from the saved settings, so they must
  // have been given the stored values.
  EXPECT_EQ(app->scheduler->get_config(), break_config_from(saved));
  EXPECT_EQ(app->scheduler->get_working_hours(), saved.working_hours);
  EXPECT_EQ(app->idle_monitor->config(), idle_config_from(saved));
  EXPECT_EQ(app->meeting_detector->config().excluded_microphones, std::set<std::string>{"alsa_input.usb"});
}

TEST_F(SettingsCommandsTest, TheSettingsUpdateEventCarriesTheTwentyTwoReportedValues) {
  AppSettings next = stored();
  // These four edits move values away from their defaults, so the event must report the new
  // record. The background path itself is not sent, only whether there is one.
  next.work_duration_minutes = 50;
  next.theme = "ocean";
  next.custom_background_path = "/pictures/custom.jpg";
  next.shortcuts_enabled = true;
  ASSERT_EQ(update(next), CommandReply("null"));

  ASSERT_EQ(services->names_of_events(), std::vector<std::string>{"settings_update"});
  // In the order they are listed in, not sorted.
  const nlohmann::ordered_json expected = {{"work_duration_minutes", 50},
                                           {"short_break_minutes", 5},
                                           {"long_break_minutes", 15},
                                           {"breaks_until_long", 4},
                                           {"posture_reminder_minutes", 10},
                                           {"posture_reminder_enabled", true},
                                           {"posture_flash_duration_ms", 600},
                                           {"pre_break_warning_seconds", 25},
                                           {"pre_break_notification_enabled", true},
                                           {"cursor_badge_enabled", true},
                                           {"autostart_enabled", true},
                                           {"theme", "ocean"},
                                           {"has_custom_background", true},
                                           {"skip_break_enabled", true},
                                           {"snooze_duration_minutes", 2},
                                           {"idle_pause_after_seconds", 30},
                                           {"idle_reset_after_minutes", 5},
                                           {"pause_breaks_on_activity", true},
                                           {"meeting_detection_enabled", false},
                                           {"sound_enabled", true},
                                           {"shortcuts_enabled", true},
                                           {"mini_panel_enabled", false}};
  // Equality of nlohmann::json objects ignores key order, so the dumped texts are compared.
  ASSERT_EQ(services->ordered_texts.size(), 1u);
  EXPECT_EQ(services->ordered_texts[0], expected.dump());
  // Neither the text nor an equality test tells a signed 50 from an unsigned one, so the number
  // type needs its own check.
  EXPECT_TRUE(services->events[0].properties["work_duration_minutes"].is_number_unsigned());
  // Launch at login is switched on every update, whether or not the flag changed.
  EXPECT_EQ(services->journal.front().substr(0, 12), "autostart on");
}

// The cases cover the three kinds of refusal: normalising a shortcut, finding a duplicate and
// validating the record.
TEST_F(SettingsCommandsTest, ARefusedUpdateLeavesFileMemoryAndServicesAsTheyWere) {
  struct Case {
    const char* name;
    std::function<void(AppSettings&)> edit;
    std::string refusal;
  };
  const Case cases[] = {
      {"a shortcut without modifier, before the duplicate check",
       [](AppSettings& s) {
         // Both edits are wrong: "P" has no modifier, and the second repeats the default of
         // skip_break. The expected text shows that all shortcuts are normalised before duplicates
         // are looked for.
         s.shortcut_open_settings = "P";
         s.shortcut_no_interruptions = "CmdOrCtrl+Shift+S";
       },
       "Shortcut must include at least one modifier key"},
      {"a shortcut the parser refuses", [](AppSettings& s) { s.shortcut_no_interruptions = "Ctrl+Bogus"; },
       "Invalid shortcut format: unknown key Bogus"},
      {"the same combination twice, once with blanks around it",
       [](AppSettings& s) { s.shortcut_no_interruptions = " CmdOrCtrl+Shift+S "; },
       "Shortcut \"CmdOrCtrl+Shift+S\" is already assigned to skip_break. Choose a different combination."},
      {"a validation refusal",
       [](AppSettings& s) {
         // Replaces the 45 set in the loop, as the edit runs after it. The valid 40 must not be
         // kept when the limit of 20 hours is refused.
         s.work_duration_minutes = 40;
         s.daily_work_limit_hours = 20.0f;
       },
       "Daily work limit must be between 1 and 16 hours"},
  };
  const std::string file_before = read_all(settings_file());
  const AppSettings before = stored();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppSettings next = before;
    // A valid change goes along with each bad one. If part of the record were applied, the timer
    // would show it instead of the 25 expected below.
    next.work_duration_minutes = 45;
    c.edit(next);
    EXPECT_EQ(update(next), std::unexpected(c.refusal));
    EXPECT_EQ(read_all(settings_file()), file_before);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(app->scheduler->get_config().work_minutes, 25u);
    // The journal is not cleared between cases, so an entry left by one of them would also fail
    // those after it. Even launch at login and the usage event must be absent.
    EXPECT_TRUE(services->journal.empty());
  }
}

TEST(DuplicateShortcutsTest, TheSameKeysCollideHoweverTheyAreSpelt) {
  struct Case {
    // In the order of checking. The later shortcut of a pair is the one refused, quoted as it was
    // spelt, and the message names the action that had the keys first.
    std::optional<std::string> pause, skip, open, quiet;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      // The recorder writes Control as "Ctrl"; the defaults say "CmdOrCtrl".
      {"CmdOrCtrl+Shift+S", "Ctrl+Shift+S", std::nullopt, std::nullopt,
       "Shortcut \"Ctrl+Shift+S\" is already assigned to pause_resume. Choose a different combination."},
      {std::nullopt, "CmdOrCtrl+Shift+P", "shift+control+KeyP", std::nullopt,
       "Shortcut \"shift+control+KeyP\" is already assigned to skip_break. Choose a different combination."},
      {"Super+K", std::nullopt, std::nullopt, "Meta+k",
       "Shortcut \"Meta+k\" is already assigned to pause_resume. Choose a different combination."},
      {"Ctrl+Shift+S", "Ctrl+Alt+S", "Super+Shift+S", "Ctrl+Shift+D", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"Alt+1", "Alt+2", "Alt+1", "Alt+2",
       "Shortcut \"Alt+1\" is already assigned to pause_resume. Choose a different combination."},
      {std::nullopt, "Alt+2", "Alt+3", "Alt+3",
       "Shortcut \"Alt+3\" is already assigned to open_settings. Choose a different combination."},
  };
  // Order of modifiers, letter case and a "Key" prefix do not matter: "shift+control+KeyP" meets
  // "CmdOrCtrl+Shift+P". With Alt+1, Alt+2, Alt+1, Alt+2 the third already collides with the
  // first, so the clash of the fourth is not reported.
  for (const auto& c : cases) {
    AppSettings settings;
    // All four fields are overwritten, even with nothing, so no default combination can take part
    // in a collision.
    settings.shortcut_pause_resume = c.pause;
    settings.shortcut_skip_break = c.skip;
    settings.shortcut_open_settings = c.open;
    settings.shortcut_no_interruptions = c.quiet;
    auto checked = check_duplicate_shortcuts(settings);
    // A passed check becomes an empty optional, which is how the cases without a refusal are
    // written.
    EXPECT_EQ(checked ? std::nullopt : std::optional(checked.error()), c.refusal);
  }
}

TEST_F(SettingsCommandsTest, WithoutIdleDetectionOnlyTheIdleStepIsSkipped) {
  // A null monitor stands for a system without idle detection, and an update has to step over it.
  app->idle_monitor = nullptr;
  AppSettings next = stored();
  next.work_duration_minutes = 35;
  EXPECT_EQ(update(next), CommandReply("null"));
  EXPECT_EQ(app->scheduler->get_config().work_minutes, 35u);
  // The usage event is the last step of an update, so its presence shows that the steps after the
  // idle one were reached.
  EXPECT_EQ(services->names_of_events(), std::vector<std::string>{"settings_update"});
}

TEST_F(SettingsCommandsTest, AFailedWriteIsAnsweredAndChangesNothing) {
  // A folder in the file's place makes the atomic replace fail.
  std::filesystem::remove(settings_file());
  // Linux refuses to rename a file onto a directory with error 21, the text expected below from
  // both commands.
  std::filesystem::create_directory(settings_file());
  const AppSettings before = stored();
  AppSettings next = before;
  next.work_duration_minutes = 55;

  EXPECT_EQ(update(next), std::unexpected(std::string("Is a directory (os error 21)")));
  EXPECT_EQ(set_locale("es-ES"), std::unexpected(std::string("Is a directory (os error 21)")));

  // What the user was told had failed is neither in force nor saved by the next change.
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(registry.call("get_settings"), json::to_text(before));
  EXPECT_EQ(app->scheduler->get_config().work_minutes, 25u);
  EXPECT_TRUE(services->journal.empty());
  // Works because the directory is empty, and clears the place for a normal write.
  std::filesystem::remove(settings_file());
  // Starts again from memory on purpose: a value left over from the failed calls would be written
  // now and caught by the last two checks.
  next = stored();
  next.sound_enabled = false;
  ASSERT_EQ(update(next), CommandReply("null"));
  EXPECT_EQ(read_all(settings_file()), json::to_text(next, json::Style::Pretty));
  EXPECT_EQ(next.work_duration_minutes, 25u);
  EXPECT_EQ(next.locale, "en-US");
}

TEST_F(SettingsCommandsTest, ANewLanguageIsStoredAnnouncedAndRetitlesTheTray) {
  // A manual pause during work makes the first tray item offer to resume, "Reanudar". In the
  // failure test below nothing is paused, and the same item reads "Pausar".
  app->scheduler->start_working_internal(PostureCount::Reset);
  app->scheduler->pause_with_reason(PauseReason::Manual);

  EXPECT_EQ(set_locale("es-ES"), CommandReply("null"));

  // The usage event comes first, then the three item texts, the tray status and last the event for
  // the pages, which are told once the tray is done.
  EXPECT_EQ(
      services->journal,
      (std::vector<std::string>{"track locale_change", "tray pause-resume=Reanudar", "tray settings=Ajustes",
                                "tray quit=Salir", "update_tray_status", "emit locale-changed \"es-ES\""}));
  EXPECT_EQ(services->events[0].properties, (nlohmann::json{{"locale", "es-ES"}}));
  EXPECT_EQ(registry.call("get_locale"), CommandReply("\"es-ES\""));
  EXPECT_EQ(stored().locale, "es-ES");
  // The search text has a blank after the colon, as the pretty style of the file writes it.
  EXPECT_NE(read_all(settings_file()).find("\"locale\": \"es-ES\""), std::string::npos);
}

// The tray falls back to English labels for a language without translations, but the stored tag,
// the reply and the page event keep "fr-FR".
TEST_F(SettingsCommandsTest, AnUnsupportedTagIsStoredAndAnnouncedUnchanged) {
  EXPECT_EQ(set_locale("fr-FR"), CommandReply("null"));
  EXPECT_EQ(services->journal, (std::vector<std::string>{
                                   "track locale_change", "tray pause-resume=Pause", "tray settings=Settings",
                                   "tray quit=Quit", "update_tray_status", "emit locale-changed \"fr-FR\""}));
  EXPECT_EQ(registry.call("get_locale"), CommandReply("\"fr-FR\""));
}

// The settings page saves the language with the rest of its record, so both ways store the same texts:
// any tag as given, and nothing longer than a language tag can be.
TEST_F(SettingsCommandsTest, BothWaysOfChangingTheLanguageStoreAndRefuseTheSameTexts) {
  const std::string too_long = "Locale must be at most 64 characters long";
  struct Case {
    const char* name;
    std::string locale;
    bool stored;
  };
  // The limit lies between the 64 and the 65 characters. Below it the content is not judged, so an
  // empty text and one that looks like a path are both stored.
  const Case cases[] = {
      {"empty", "", true},
      {"no tag at all", "../../etc/passwd", true},
      {"a tag with an extension", "en-US-u-ca-buddhist", true},
      {"64 characters", std::string(64, 'e'), true},
      {"65 characters", std::string(65, 'e'), false},
      {"5000 characters", std::string(5000, 'e'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Read again in each round, because the accepted cases before it have changed the file and the
    // settings.
    const std::string file_before = read_all(settings_file());
    const AppSettings before = stored();
    services->journal.clear();
    auto by_set_locale = set_locale(c.locale);
    if (c.stored) {
      EXPECT_EQ(by_set_locale, CommandReply("null"));
      // The dump adds the JSON quotes, so the empty tag is expected as a reply of two quote
      // characters.
      EXPECT_EQ(registry.call("get_locale"), CommandReply(nlohmann::json(c.locale).dump()));
      // The page event is the last step, so it is the final entry whatever the tray wrote before
      // it.
      EXPECT_EQ(services->journal.back(), "emit locale-changed " + nlohmann::json(c.locale).dump());
    } else {
      EXPECT_EQ(by_set_locale, std::unexpected(too_long));
      EXPECT_EQ(stored(), before);
      EXPECT_EQ(read_all(settings_file()), file_before);
      EXPECT_TRUE(services->journal.empty());
    }

    // Built from the copy taken before set_locale, with nothing but the language replaced, so a
    // refusal can come from the language alone.
    AppSettings next = before;
    next.locale = c.locale;
    // An accepted set_locale has just filled the journal, and the check for emptiness below must
    // speak for the update alone.
    services->journal.clear();
    auto by_update = update(next);
    if (c.stored) {
      EXPECT_EQ(by_update, CommandReply("null"));
      EXPECT_EQ(stored().locale, c.locale);
    } else {
      EXPECT_EQ(by_update, std::unexpected(too_long));
      EXPECT_EQ(stored(), before);
      EXPECT_EQ(read_all(settings_file()), file_before);
      EXPECT_TRUE(services->journal.empty());
    }
  }
}

TEST_F(SettingsCommandsTest, TrayAndEventFailuresAfterALanguageChangeAreWarningsOnly) {
  // The middle one of the three items, so one text is set before the failure and one would follow
  // it.
  services->refuse_item = "settings";
  services->refuse_tray_status = true;
  services->refuse_emit = true;

  EXPECT_EQ(set_locale("es-ES"), CommandReply("null"));

  // The first refused text ends the retitling; the quit item is not tried.
  EXPECT_EQ(services->journal, (std::vector<std::string>{"track locale_change", "tray pause-resume=Pausar",
                                                         "tray settings=Ajustes", "update_tray_status",
                                                         "emit locale-changed \"es-ES\""}));
  // Counted before the second change, which still has the tray status and the page event refused
  // and would add to these warnings.
  EXPECT_EQ(logs.find("Failed to update tray static labels after locale change").size(), 1u);
  EXPECT_EQ(logs.find("Failed to update tray status after locale change").size(), 1u);
  EXPECT_EQ(logs.find("Failed to emit locale-changed").size(), 1u);

  services->journal.clear();
  // With no menu the item texts vanish from the journal, but the status refresh and the page event
  // are still attempted.
  services->has_tray = false;
  EXPECT_EQ(set_locale("en-US"), CommandReply("null"));
  EXPECT_EQ(services->journal, (std::vector<std::string>{"track locale_change", "update_tray_status",
                                                         "emit locale-changed \"en-US\""}));
}

TEST_F(SettingsCommandsTest, ALanguageChangeRefusedByTheSettingsCheckChangesNothing) {
  // A hand-edited file is not checked when it is loaded, but every later change goes through the check.
  AppSettings broken = stored();
  // Outside the allowed 1 to 16 hours, and a field that the language command does not touch.
  broken.daily_work_limit_hours = 30.0f;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the next line reads it.
  std::ofstream(settings_file(), std::ios::trunc) << json::to_text(broken, json::Style::Pretty);
  // The commands look the manager up in the state when they run, so replacing it here is enough
  // for them to work on the broken record.
  app->settings_manager = std::make_shared<Mutexed<SettingsManager>>(*SettingsManager::create(dir.path()));
  const std::string file_before = read_all(settings_file());

  // The whole record is checked, so a new language is refused because of an unrelated value.
  EXPECT_EQ(set_locale("es-ES"),
            std::unexpected(std::string("Daily work limit must be between 1 and 16 hours")));
  EXPECT_TRUE(services->journal.empty());
  EXPECT_EQ(read_all(settings_file()), file_before);
}

TEST_F(SettingsCommandsTest, MissingOrMalformedArgumentsAreRefusedBeforeTheBody) {
  EXPECT_EQ(
      registry.call("set_locale", nlohmann::json::object()),
      std::unexpected(std::string(
          "invalid args `locale` for command `set_locale`: command set_locale missing required key locale")));
  // A text where a number belongs. The comparison covers the start of the message, which names the
  // argument and the command, and leaves the detail after it open.
  auto reply = registry.call("update_settings", {{"newSettings", {{"workDurationMinutes", "thirty"}}}});
  ASSERT_FALSE(reply.has_value());
  EXPECT_TRUE(reply.error().starts_with("invalid args `newSettings` for command `update_settings`: "));
  EXPECT_TRUE(services->journal.empty());
}

}  // namespace
}  // namespace halcyra
