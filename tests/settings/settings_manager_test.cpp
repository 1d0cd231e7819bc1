/*
 * Exercises `SettingsManager` against a real folder on disk: what it creates, loads, rewrites or
 * refuses at start, and what an update does to its memory, its file and its log. A test typically
 * puts a file, link or other object at the settings path, creates a manager, and then compares the
 * result, the bytes on disk and the captured log records. Tests that need to see what a restart
 * would see create a second manager on the same folder. The refusal tests also check that nothing
 * changed, and error texts are compared in full, including the system's error numbers.
 */
#include "settings/settings_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <stdexcept>

#include "core/file_io.h"
#include "core/json/json.h"
#include "core/log.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// `expect_logged` compares this with the target of the record it finds, so a message logged under
// another target fails the test.
constexpr std::string_view kTarget = "halcyra_lib::settings";

// GoogleTest builds a new fixture for each test, so each one starts with its own folder and its
// own log capture. Members are destroyed in reverse order, so the log capture and the locale go
// before the folder does.
class SettingsManagerTest : public testing::Test {
 protected:
  // Two levels below the temporary folder, and neither exists at first, so a first start has to
  // create both. The depth also matters to the linked-file test, whose relative link climbs
  // exactly two levels.
  std::filesystem::path data_dir() const { return m_dir.path() / "app" / "data"; }
  std::filesystem::path settings_path() const { return data_dir() / "settings.json"; }

  // Written the plain way, as another program (or an older version) would have left it.
  static void write_text(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before a manager looks at it. Opening it truncates, which lets a loop reuse the same
    // path for its next case.
    std::ofstream(path, std::ios::binary) << text;
  }
  // A failed read comes back as text instead of ending the test, so the comparison in the caller
  // fails and prints the reason.
  static std::string read_text(const std::filesystem::path& path) {
    auto text = read_file(path);
    return text ? *text : "(unreadable: " + text.error() + ")";
  }

  // The one record with this message, at this level, with exactly these fields.
  void expect_logged(log::Level level, std::string_view message, const Fields& fields) const {
    // Exactly one record must match, so a test that repeats an operation has to clear the capture
    // first or the older record is counted too.
    auto records = m_log.find(message);
    // Guards the `records[0]` accesses below. A fatal assertion returns from this helper only; the
    // calling test is marked as failed but carries on.
    ASSERT_EQ(records.size(), 1u) << message;
    EXPECT_EQ(records[0].level, level) << message;
    EXPECT_EQ(records[0].target, kTarget) << message;
    // The fields are compared as an ordered list of key and text pairs, so a changed order, an
    // extra field or a differently formatted number fails as well.
    Fields actual;
    for (const auto& field : records[0].fields) {
      actual.emplace_back(field.key, field.value.text);
    }
    EXPECT_EQ(actual, fields) << message;
  }

  // Fatal GoogleTest assertions need a function returning void, so this one, which returns the
  // manager, reports failure by throwing. Tests that expect the start to fail call
  // `SettingsManager::create` themselves.
  SettingsManager make_manager() {
    auto manager = SettingsManager::create(data_dir());
    if (!manager) {
      // Ends the test as failed with the reason (GoogleTest reports exceptions thrown by a test).
      throw std::runtime_error(manager.error());
    }
    return std::move(*manager);
  }

  TempDir m_dir;
  ScopedSystemLocale m_locale{"en_US.UTF-8"};
  log::Capture m_log;
};

TEST_F(SettingsManagerTest, FirstStartCreatesTheFolderAndWritesTheDefaults) {
  // The manager comes first because creating it is what writes the file; the checks below look at
  // the result in memory, on disk and in the log.
  SettingsManager manager = make_manager();
  AppSettings defaults = AppSettings::defaults();
  EXPECT_EQ(manager.get_settings(), defaults);
  EXPECT_FALSE(manager.get_settings().onboarding_completed);
  EXPECT_EQ(manager.path(), settings_path());
  EXPECT_EQ(read_text(settings_path()), json::to_text(defaults, json::Style::Pretty));

  expect_logged(log::Level::Debug, "Ensured settings directory exists", {{"dir", data_dir().string()}});
  expect_logged(log::Level::Debug, "Persisting settings to disk", {{"path", settings_path().string()}});
  expect_logged(log::Level::Info, "Created default settings file with defaults",
                {{"path", settings_path().string()}});
  // A first start must not pass through the loading path, nor be taken for a legacy user, although
  // its onboarding flag is false.
  EXPECT_TRUE(m_log.find("Loaded settings from disk").empty());
  EXPECT_TRUE(m_log.find("Marked onboarding as completed for legacy user (field was missing)").empty());
}

TEST_F(SettingsManagerTest, AFileWithTheOnboardingKeyIsLoadedUnchanged) {
  // The user quit before finishing onboarding: the flag stays false and the file is not touched.
  AppSettings saved = AppSettings::defaults();
  // Values that differ from the defaults, so a manager that ignored the file and fell back to
  // defaults would be noticed.
  saved.work_duration_minutes = 45;
  saved.locale = "es-ES";
  const std::string text = json::to_text(saved, json::Style::Pretty);
  write_text(settings_path(), text);

  SettingsManager manager = make_manager();
  EXPECT_EQ(manager.get_settings(), saved);
  // Compared as text, so even a rewrite that kept the values but changed the layout would show.
  EXPECT_EQ(read_text(settings_path()), text);
  expect_logged(log::Level::Debug, "Reading settings file", {{"path", settings_path().string()}});
  expect_logged(log::Level::Info, "Loaded settings from disk", {{"path", settings_path().string()}});
  EXPECT_TRUE(m_log.find("Persisting settings to disk").empty());
  EXPECT_TRUE(m_log.find("Marked onboarding as completed for legacy user (field was missing)").empty());
}

TEST_F(SettingsManagerTest, AFileWithoutTheOnboardingKeyMarksItsUserAsOnboarded) {
  // Holds the same nine keys that the bad-file test below uses for its complete texts, plus one
  // unknown key, and no onboarding key. It is the absence of that key, not a false value, that
  // marks the user as onboarded.
  write_text(settings_path(), R"({"workDurationMinutes": 50, "shortBreakMinutes": 5, "longBreakMinutes": 15,
    "breaksUntilLong": 4, "postureReminderMinutes": 10, "postureReminderEnabled": false, "theme": "ocean",
    "skipBreakEnabled": true, "snoozeDurationMinutes": 2, "oldOption": [1, 2]})");

  SettingsManager manager = make_manager();
  AppSettings settings = manager.get_settings();
  EXPECT_TRUE(settings.onboarding_completed);
  EXPECT_EQ(settings.work_duration_minutes, 50u);
  EXPECT_EQ(settings.theme, "ocean");
  // Rewritten whole with the key present; unknown keys are dropped with that write.
  EXPECT_EQ(read_text(settings_path()), json::to_text(settings, json::Style::Pretty));
  expect_logged(log::Level::Info, "Marked onboarding as completed for legacy user (field was missing)", {});

  // The next start finds the key and leaves the file alone.
  m_log.clear();
  // A second manager on the same folder stands for the next start. It must load the settings that
  // the first one migrated and wrote back.
  EXPECT_EQ(make_manager().get_settings(), settings);
  EXPECT_TRUE(m_log.find("Marked onboarding as completed for legacy user (field was missing)").empty());
}

TEST_F(SettingsManagerTest, ABadFileStopsStartAndIsLeftAsItIs) {
  // Every key the bad texts need except `workDurationMinutes`. Wrapping this in braces gives the
  // missing-key case, and the other texts add that key in front.
  constexpr std::string_view required =
      R"("shortBreakMinutes": 5, "longBreakMinutes": 15, "breaksUntilLong": 4, "postureReminderMinutes": 10,)"
      R"( "postureReminderEnabled": true, "theme": "forest", "skipBreakEnabled": true, "snoozeDurationMinutes": 2)";
  const std::string missing = "{" + std::string(required) + "}";
  // The second `theme` comes from `required`. The search for it starts at offset 2 to skip the
  // first one, which begins at offset 1; adding the 7 characters of the quoted key gives the
  // one-based column of its closing quote.
  const std::string duplicate = R"({"theme": "x", "workDurationMinutes": 25, )" + std::string(required) + "}";
  // 1e39 is a valid JSON number and fits a double, but the largest 32-bit float is about 3.4e38.
  // The expected column is that of its last character: its zero-based offset plus 4.
  const std::string overflowing =
      R"({"workDurationMinutes": 25, )" + std::string(required) + R"(, "dailyWorkLimitHours": 1e39})";
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // Text that breaks off is reported with the prefix "Failed to parse settings JSON", while valid
  // JSON of the wrong shape gets "Failed to parse settings". The cut-short text is 25 characters
  // long, hence column 25. In the last case the 0xFF byte is a separate character literal, because
  // inside a string the following "e" would be read as part of the hex escape.
  const Case cases[] = {
      {"empty", "", "Failed to parse settings JSON: EOF while parsing a value at line 1 column 0"},
      {"cut short", R"({"workDurationMinutes": 2)",
       "Failed to parse settings JSON: EOF while parsing an object at line 1 column 25"},
      {"null", "null",
       "Failed to parse settings: invalid type: null, expected struct AppSettings at line 1 column 4"},
      {"missing required key", missing,
       fmt::format("Failed to parse settings: missing field `workDurationMinutes` at line 1 column {}",
                   missing.size())},
      {"same key twice", duplicate,
       fmt::format("Failed to parse settings: duplicate field `theme` at line 1 column {}",
                   duplicate.find("\"theme\"", 2) + 7)},
      {"limit beyond a 32-bit float", overflowing,
       fmt::format(
           "Failed to parse settings: invalid value: floating point `1e39`, expected f32 at line 1 column {}",
           overflowing.find("1e39") + 4)},
      // Bytes that are not UTF-8 fail the reading itself, whatever they stand in.
      {"not UTF-8", std::string(R"({"workDurationMinutes": 25, "theme": "for)") + '\xff' + "est\"}",
       "Invalid or incomplete multibyte or wide character (os error 84)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(settings_path(), c.text);
    auto manager = SettingsManager::create(data_dir());
    ASSERT_FALSE(manager);
    EXPECT_EQ(manager.error(), c.error);
    // A refused file may be one the user can still repair by hand, so its bytes must survive the
    // failed start.
    EXPECT_EQ(read_text(settings_path()), c.text);
  }
  // The capture is not cleared between cases, so this covers all of them at once.
  EXPECT_TRUE(m_log.find("Persisting settings to disk").empty());
}

TEST_F(SettingsManagerTest, OnlyAnAbsentFileIsAFirstStart) {
  // A link that points at itself cannot be looked at; it is an error, not a missing file.
  std::filesystem::create_directories(data_dir());
  // A relative link target is resolved from the link's own folder, so this link leads back to
  // itself.
  std::filesystem::create_symlink("settings.json", settings_path());
  auto looping = SettingsManager::create(data_dir());
  ASSERT_FALSE(looping);
  EXPECT_EQ(looping.error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_TRUE(std::filesystem::is_symlink(settings_path()));

  // Something that exists but cannot be read as a file.
  std::filesystem::remove(settings_path());
  // `remove` above deletes the link itself without following it, which frees the name for a
  // folder.
  std::filesystem::create_directory(settings_path());
  auto folder = SettingsManager::create(data_dir());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Is a directory (os error 21)");

  // A data folder that cannot be made.
  write_text(m_dir.path() / "blocker", "");
  // "blocker" is an ordinary empty file, so no folder can be created beneath it.
  auto blocked = SettingsManager::create(m_dir.path() / "blocker" / "data");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Not a directory (os error 20)");

  // None of the three failures may be answered by writing defaults, as that would treat an
  // unreachable file as an absent one.
  EXPECT_TRUE(m_log.find("Created default settings file with defaults").empty());
}

// A link into a folder that is not mounted yet is the user's settings, not a first start: the start stops
// with both names, and neither the link nor the place it points at is touched.
TEST_F(SettingsManagerTest, ALinkToNothingStopsTheStartAndStaysALink) {
  std::filesystem::create_directories(data_dir());
  // The "cloud" folder is deliberately not created, so the link is valid but leads nowhere.
  const auto target = m_dir.path() / "cloud" / "settings.json";
  std::filesystem::create_symlink(target, settings_path());

  auto manager = SettingsManager::create(data_dir());

  ASSERT_FALSE(manager);
  EXPECT_EQ(manager.error(),
            settings_path().string() + " is a link to " + target.string() + ", which does not exist");
  // `is_symlink` looks at the link itself, so it would turn false if a regular file had been put
  // in its place.
  EXPECT_TRUE(std::filesystem::is_symlink(settings_path()));
  EXPECT_EQ(std::filesystem::read_symlink(settings_path()), target);
  // Writing through the link would first need this folder, so its absence shows that nothing was
  // prepared at the far end either.
  EXPECT_FALSE(std::filesystem::exists(target.parent_path()));
  EXPECT_TRUE(m_log.find("Persisting settings to disk").empty());
}

// Settings kept in a dotfiles folder stay there: a save changes the linked file and keeps the link.
TEST_F(SettingsManagerTest, ALinkedFileIsSavedThroughItsLink) {
  const auto target = m_dir.path() / "dotfiles" / "halcyra.json";
  AppSettings saved = AppSettings::defaults();
  saved.onboarding_completed = true;
  write_text(target, json::to_text(saved, json::Style::Pretty));
  std::filesystem::create_directories(data_dir());
  // Relative on purpose: from app/data the two steps up reach the temporary folder. A save that
  // resolved the target from the working directory instead would miss the file.
  std::filesystem::create_symlink("../../dotfiles/halcyra.json", settings_path());

  SettingsManager manager = make_manager();
  AppSettings changed = manager.get_settings();
  changed.work_duration_minutes = 42;
  ASSERT_TRUE(manager.update_settings(changed));

  EXPECT_TRUE(std::filesystem::is_symlink(settings_path()));
  // Reads the target by its own path, so a save that replaced the link with a new file would leave
  // the old text here and fail.
  EXPECT_EQ(read_text(target), json::to_text(changed, json::Style::Pretty));
  EXPECT_EQ(make_manager().get_settings(), changed);
}

// What cannot be a settings file ends the start at once, and is left where it is: a pipe with no writer
// would hold the start for good, a link to an endless device or a huge file would take all memory.
TEST_F(SettingsManagerTest, OnlyARegularFileWithinTheBoundIsRead) {
  std::filesystem::create_directories(data_dir());
  struct Case {
    const char* name;
    // Puts the object at the settings path. An assertion inside it leaves only the lambda, so the
    // loop continues even if planting failed.
    std::function<void()> plant;
    std::string error;
  };
  const Case cases[] = {
      {"named pipe", [&] { ASSERT_EQ(::mkfifo(settings_path().c_str(), 0600), 0); },
       std::string(kNotARegularFile)},
      {"link to an endless device", [&] { std::filesystem::create_symlink("/dev/zero", settings_path()); },
       std::string(kNotARegularFile)},
      // Sparse: as large as it says, without the disk space.
      {"larger than any settings file",
       [&] {
         write_text(settings_path(), "{");
         // One byte over the bound, the smallest size that must be refused.
         std::filesystem::resize_file(settings_path(), kSettingsFileMaxBytes + 1);
       },
       "File too large (os error 27)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears away the previous case's object. In the first round nothing is there, which `remove`
    // reports by returning false and not as an error.
    std::filesystem::remove(settings_path());
    c.plant();
    // Only the type is compared, since reading the planted object back would block on the pipe or
    // never end on the device. `symlink_status` does not follow links, so the device case is seen
    // as a link both times.
    const auto before = std::filesystem::symlink_status(settings_path()).type();
    auto manager = SettingsManager::create(data_dir());
    ASSERT_FALSE(manager);
    EXPECT_EQ(manager.error(), c.error);
    EXPECT_EQ(std::filesystem::symlink_status(settings_path()).type(), before);
  }
  EXPECT_TRUE(m_log.find("Persisting settings to disk").empty());
}

// Repeats a whole string, which is needed for characters of more than one byte; the count
// constructor of `std::string` repeats single bytes only.
std::string repeated(std::string_view text, std::size_t count) {
  std::string result;
  for (std::size_t i = 0; i < count; ++i) {
    result += text;
  }
  return result;
}

struct RefusalCase {
  const char* name;
  std::function<void(AppSettings&)> change;
  std::string error;
  // An empty list is not the same as none: it means the warning is logged, but without fields.
  std::optional<Fields> warning;  // none: the refusal is not logged
};

// Switches working hours on and selects simple mode as well, so a caller that wants either one
// different has to set it after this call. The advanced days are left as they were.
void set_simple(AppSettings& s, std::string start, std::string end, std::vector<DayOfWeek> days) {
  s.working_hours.enabled = true;
  s.working_hours.mode = WorkingHoursMode::Simple;
  s.working_hours.simple = {{std::move(start), std::move(end)}, std::move(days)};
}

TEST_F(SettingsManagerTest, UpdateRefusalsInCheckOrder) {
  // Cases with several faults at once pin the order of the checks: the expected error belongs to
  // the check that comes first. Times that cannot be parsed are refused without a log record,
  // whereas the other refusals log a warning with the same text as the error.
  const RefusalCase cases[] = {
      {"bad start before empty days and zero durations",
       [](AppSettings& s) {
         // Four faults together with the line below: bad start, bad end, no days and a zero
         // duration. Only the start may be reported.
         set_simple(s, "9am", "25:00", {});
         s.work_duration_minutes = 0;
       },
       "Invalid time format: 9am", std::nullopt},
      {"bad end", [](AppSettings& s) { set_simple(s, "09:00", "18:", {DayOfWeek::Monday}); },
       "Invalid minutes", std::nullopt},
      {"empty days before zero durations",
       [](AppSettings& s) {
         set_simple(s, "09:00", "18:00", {});
         s.breaks_until_long = 0;
       },
       "At least one day must be selected for working hours", Fields{}},
      {"advanced without days",
       [](AppSettings& s) {
         s.working_hours.enabled = true;
         s.working_hours.mode = WorkingHoursMode::Advanced;
         s.working_hours.advanced = {};
       },
       "At least one day must be configured in advanced mode", Fields{}},
      {"advanced days checked from Monday to Sunday",
       [](AppSettings& s) {
         s.working_hours.enabled = true;
         s.working_hours.mode = WorkingHoursMode::Advanced;
         // Both days are bad in different ways. Wednesday's hour 24 is out of range, while
         // Sunday's "x" has no time format at all, so the message tells which day was checked
         // first.
         s.working_hours.advanced.wednesday = TimeRange{"24:00", "18:00"};
         s.working_hours.advanced.sunday = TimeRange{"x", "y"};
       },
       "Hours must be 0-23, minutes 0-59", std::nullopt},
      {"zero short break", [](AppSettings& s) { s.short_break_minutes = 0; },
       "Duration values must be greater than 0",
       Fields{{"work_minutes", "25"}, {"short_break_minutes", "0"}, {"long_break_minutes", "15"}}},
      {"zero long break", [](AppSettings& s) { s.long_break_minutes = 0; },
       "Duration values must be greater than 0",
       Fields{{"work_minutes", "25"}, {"short_break_minutes", "5"}, {"long_break_minutes", "0"}}},
      {"zero breaks until long", [](AppSettings& s) { s.breaks_until_long = 0; },
       "Breaks until long break must be greater than 0", Fields{{"breaks_until_long", "0"}}},
      {"flash too short", [](AppSettings& s) { s.posture_flash_duration_ms = 49; },
       "Posture flash duration must be between 50 and 10000 milliseconds",
       Fields{{"posture_flash_ms", "49"}}},
      {"flash too long", [](AppSettings& s) { s.posture_flash_duration_ms = 10001; },
       "Posture flash duration must be between 50 and 10000 milliseconds",
       Fields{{"posture_flash_ms", "10001"}}},
      {"no pre-break warning", [](AppSettings& s) { s.pre_break_warning_seconds = 0; },
       "Pre-break warning seconds must be between 1 and 600", Fields{{"pre_break_warning_seconds", "0"}}},
      {"pre-break warning too early", [](AppSettings& s) { s.pre_break_warning_seconds = 601; },
       "Pre-break warning seconds must be between 1 and 600", Fields{{"pre_break_warning_seconds", "601"}}},
      {"zero idle pause", [](AppSettings& s) { s.idle_pause_after_seconds = 0; },
       "Idle pause threshold must be greater than 0", Fields{{"idle_pause_after_seconds", "0"}}},
      {"zero idle reset", [](AppSettings& s) { s.idle_reset_after_minutes = 0; },
       "Idle reset threshold must be greater than 0", Fields{{"idle_reset_after_minutes", "0"}}},
      {"reset not after pause",
       [](AppSettings& s) {
         // 5 minutes are 300 seconds, exactly the pause threshold. Equal is refused; the
         // acceptance test below shows that 299 passes.
         s.idle_pause_after_seconds = 300;
         s.idle_reset_after_minutes = 5;
       },
       "Idle reset threshold must be longer than pause threshold",
       Fields{{"idle_pause_after_seconds", "300"}, {"idle_reset_after_minutes", "5"}}},
      {"limit too small", [](AppSettings& s) { s.daily_work_limit_hours = 0.5f; },
       "Daily work limit must be between 1 and 16 hours", Fields{{"daily_work_limit_hours", "0.5"}}},
      {"limit too large", [](AppSettings& s) { s.daily_work_limit_hours = 16.1f; },
       "Daily work limit must be between 1 and 16 hours", Fields{{"daily_work_limit_hours", "16.1"}}},
      // Counted in characters: 65 of them, 130 bytes.
      {"locale longer than any language tag", [](AppSettings& s) { s.locale = repeated("é", 65); },
       "Locale must be at most 64 characters long", Fields{{"locale_length", "65"}}},
      {"a very long locale", [](AppSettings& s) { s.locale = std::string(5000, 'x'); },
       "Locale must be at most 64 characters long", Fields{{"locale_length", "5000"}}},
  };
  SettingsManager manager = make_manager();
  // Each case changes a fresh copy of these settings, so one case's fault cannot cause the refusal
  // expected of another.
  const AppSettings before = manager.get_settings();
  const std::string file_before = read_text(settings_path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases share a message, such as the two zero durations, and `expect_logged` accepts
    // exactly one record, so the previous case's warning has to go.
    m_log.clear();
    AppSettings changed = before;
    c.change(changed);
    auto updated = manager.update_settings(changed);
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error(), c.error);
    if (c.warning) {
      // The warning's message is the error text itself, which is why one string serves both
      // checks.
      expect_logged(log::Level::Warn, c.error, *c.warning);
    } else {
      EXPECT_TRUE(m_log.find(c.error).empty());
    }
    // A refusal must leave both memory and file as they were, since either one alone could carry
    // the rejected values further.
    EXPECT_EQ(manager.get_settings(), before);
    EXPECT_EQ(read_text(settings_path()), file_before);
    EXPECT_TRUE(m_log.find("Settings updated and persisted to disk").empty());
  }
}

TEST_F(SettingsManagerTest, UpdateAcceptsTheBoundsAndUncheckedValues) {
  const std::pair<const char*, std::function<void(AppSettings&)>> cases[] = {
      {"shortest flash", [](AppSettings& s) { s.posture_flash_duration_ms = 50; }},
      {"longest flash", [](AppSettings& s) { s.posture_flash_duration_ms = 10000; }},
      {"latest warning", [](AppSettings& s) { s.pre_break_warning_seconds = 1; }},
      {"earliest warning", [](AppSettings& s) { s.pre_break_warning_seconds = 600; }},
      {"pause just under reset",
       [](AppSettings& s) {
         s.idle_pause_after_seconds = 299;
         s.idle_reset_after_minutes = 5;
       }},
      // 71582789 minutes are 4294967340 seconds, which would wrap to 44 in 32 bits.
      {"reset beyond 32-bit seconds",
       [](AppSettings& s) {
         // The pause of 100 seconds lies between the wrapped 44 and the true product. If the
         // multiplication were done in 32 bits, the reset would seem shorter than the pause and
         // this case would be refused.
         s.idle_pause_after_seconds = 100;
         s.idle_reset_after_minutes = 71582789;
       }},
      {"limit ignored while off",
       [](AppSettings& s) {
         // The switch decides the outcome: the refusal test rejects the same 0.5 hours with the
         // switch left at its default.
         s.daily_work_limit_enabled = false;
         s.daily_work_limit_hours = 0.5f;
       }},
      {"one hour limit", [](AppSettings& s) { s.daily_work_limit_hours = 1.0f; }},
      {"sixteen hour limit", [](AppSettings& s) { s.daily_work_limit_hours = 16.0f; }},
      {"unbounded values",
       [](AppSettings& s) {
         s.posture_reminder_minutes = 0;
         s.snooze_duration_minutes = 0;
         s.sound_volume = 250;
         s.theme = "";
         s.locale = "xx";
         s.sound_break_start = "unknown";
         s.shortcut_pause_resume = "not a shortcut";
       }},
      // A locale is stored as given, whether the program has texts for it or not.
      {"empty locale", [](AppSettings& s) { s.locale = ""; }},
      {"locale that is no tag", [](AppSettings& s) { s.locale = "../../etc/passwd"; }},
      {"locale of the longest length", [](AppSettings& s) { s.locale = repeated("é", 64); }},
      {"working hours off: nothing in them is checked",
       [](AppSettings& s) {
         set_simple(s, "morning", "", {});
         // Has to follow `set_simple`, which turns working hours on. With them on, these times and
         // the empty day list would be refused.
         s.working_hours.enabled = false;
         s.working_hours.advanced = {};
       }},
      {"simple mode: the advanced choice is not checked",
       [](AppSettings& s) {
         // An end before the start and a repeated day are both accepted, and the comparison in the
         // loop shows that they are kept as given, not reordered or merged.
         set_simple(s, "18:00", "09:00", {DayOfWeek::Sunday, DayOfWeek::Sunday});
         s.working_hours.advanced.monday = TimeRange{"bad", "worse"};
       }},
      {"advanced mode: the simple choice is not checked",
       [](AppSettings& s) {
         set_simple(s, "bad", "worse", {});
         s.working_hours.mode = WorkingHoursMode::Advanced;
         s.working_hours.advanced = {};
         // One configured day is enough in advanced mode. Single digits and a leading plus sign
         // are accepted, and the text is stored without being normalised.
         s.working_hours.advanced.saturday = TimeRange{"9:5", "+10:00"};
       }},
  };
  SettingsManager manager = make_manager();
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    // Starts from the defaults and not from the manager's current settings, so values accepted in
    // one case do not leak into the next.
    AppSettings changed = AppSettings::defaults();
    change(changed);
    auto updated = manager.update_settings(changed);
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_EQ(manager.get_settings(), changed);
    // The file is compared with the complete text of the changed settings, so a save that dropped
    // or altered any written field would fail.
    EXPECT_EQ(read_text(settings_path()), json::to_text(changed, json::Style::Pretty));
  }
}

TEST_F(SettingsManagerTest, AnAcceptedUpdateIsLoggedAndReadBackAfterARestart) {
  // This short-lived manager creates the default file, which the one below then loads.
  AppSettings changed = make_manager().get_settings();
  changed.work_duration_minutes = 50;
  changed.posture_reminder_enabled = false;
  changed.theme = "custom";
  changed.custom_background_path = "/home/ada/pictures/lake.png";
  changed.locale = "es-ES";
  changed.shortcut_skip_break = std::nullopt;
  changed.daily_work_limit_hours = 7.5f;
  changed.excluded_cameras = {"cam-1"};
  changed.working_hours.enabled = true;
  changed.onboarding_completed = true;

  SettingsManager manager = make_manager();
  m_log.clear();
  ASSERT_TRUE(manager.update_settings(changed));
  EXPECT_EQ(manager.get_settings(), changed);
  // Fields not changed above show their default values. The list is complete and ordered, so
  // adding a field to this log record means extending it here.
  expect_logged(log::Level::Info, "Applying settings update",
                {{"work_minutes", "50"},
                 {"short_break_minutes", "5"},
                 {"long_break_minutes", "15"},
                 {"breaks_until_long", "4"},
                 {"posture_enabled", "false"},
                 {"posture_minutes", "10"},
                 {"posture_flash_ms", "600"},
                 {"pre_break_warning_seconds", "25"},
                 {"pre_break_notification_enabled", "true"},
                 {"cursor_badge_enabled", "true"},
                 {"autostart_enabled", "true"},
                 {"mini_panel_enabled", "false"},
                 {"theme", "custom"},
                 {"custom_background", "/home/ada/pictures/lake.png"},
                 {"locale", "es-ES"},
                 {"idle_pause_after_seconds", "30"},
                 {"idle_reset_after_minutes", "5"},
                 {"pause_breaks_on_activity", "true"}});
  expect_logged(log::Level::Info, "Settings updated and persisted to disk",
                {{"path", settings_path().string()}});

  // What was written is what the next start reads.
  EXPECT_EQ(make_manager().get_settings(), changed);

  // Without a background the log says so in words.
  m_log.clear();
  changed.custom_background_path = std::nullopt;
  ASSERT_TRUE(manager.update_settings(changed));
  // `at` throws if the record is missing, which GoogleTest reports as a failure of this test
  // instead of reading past the end.
  EXPECT_EQ(m_log.find("Applying settings update").at(0).field("custom_background")->text, "none");
}

// A data folder whose settings file can be opened, but next to which no temporary file can be created
// because that name would be longer than the system allows for a path.
std::filesystem::path folder_at_path_limit(const std::filesystem::path& base) {
  constexpr std::size_t kPathMax = 4096;  // including the terminating null
  const std::size_t file_length = std::string_view("/settings.json").size();
  // 4096 - 1 - 14 - 6 gives 4075. With "/settings.json" the path is 4089 bytes, within the 4095
  // that are usable; with the 27 bytes of the slash and temporary name it would be 4102.
  const std::size_t target =
      kPathMax - 1 - file_length - 6;  // the file fits; "settings.json.tmp-xxxxxxxx" not
  std::filesystem::path folder = base;
  while (folder.native().size() < target) {
    // Cannot wrap below zero, because the loop condition guarantees that at least one byte is
    // still to be filled.
    const std::size_t room = target - folder.native().size() - 1;  // less the separator
    if (room == 0) {
      break;  // one short of the target is still within the window
    }
    // Parts of at most 200 bytes stay under the usual limit of 255 for a single name. From a
    // folder of 4000 bytes, for example, room is 74, and 4000 + 1 + 74 reaches 4075 exactly.
    folder /= std::string(std::min<std::size_t>(room, 200), 'd');
  }
  return folder;
}

// A save that failed was refused: its values must not be the settings in force, nor reach the file with
// the next save that succeeds.
TEST_F(SettingsManagerTest, AFailedWriteKeepsThePreviousSettingsInMemoryAndInTheFile) {
  const std::filesystem::path folder = folder_at_path_limit(m_dir.path());
  std::filesystem::create_directories(folder);
  AppSettings old_settings = AppSettings::defaults();
  old_settings.onboarding_completed = true;
  const std::string old_text = json::to_text(old_settings, json::Style::Pretty);
  // The file has to exist with the onboarding key in it, so that the start only reads. A first
  // start or a migration would have to write, and the update below is meant to be the first write
  // in this folder.
  write_text(folder / "settings.json", old_text);

  auto manager = SettingsManager::create(folder);
  ASSERT_TRUE(manager) << manager.error();
  AppSettings changed = old_settings;
  changed.work_duration_minutes = 30;
  auto updated = manager->update_settings(changed);
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error(), "File name too long (os error 36)");
  // The new values must not take effect in memory before the write has succeeded.
  EXPECT_EQ(manager->get_settings(), old_settings);
  EXPECT_EQ(read_text(folder / "settings.json"), old_text);
  EXPECT_TRUE(m_log.find("Settings updated and persisted to disk").empty());
}

// A settings file whose place is taken by a folder: opened before that, every later write fails.
TEST_F(SettingsManagerTest, AFailedWriteIsNotSavedByTheNextOne) {
  SettingsManager manager = make_manager();
  const AppSettings before = manager.get_settings();
  // The manager has already loaded its settings, so swapping the file for a folder affects only
  // its later writes.
  std::filesystem::remove(settings_path());
  std::filesystem::create_directory(settings_path());

  AppSettings refused = before;
  refused.work_duration_minutes = 42;
  // Comparing with `std::unexpected` checks both that the update failed and which error it gave.
  EXPECT_EQ(manager.update_settings(refused), std::unexpected(std::string("Is a directory (os error 21)")));
  EXPECT_EQ(manager.get_settings(), before);

  // `remove` deletes a folder only if it is empty and throws otherwise, so this step also fails if
  // the refused save left something inside.
  std::filesystem::remove(settings_path());
  // Built from the manager's own settings, as a caller changing one option would do. Had the
  // refused 42 stayed in memory, it would be written now along with the new locale.
  AppSettings next = manager.get_settings();
  next.locale = "es-ES";
  ASSERT_TRUE(manager.update_settings(next));
  // Read by a new manager, so the check is on what reached the file and not on what the first
  // manager remembers.
  EXPECT_EQ(make_manager().get_settings().work_duration_minutes, before.work_duration_minutes);
  EXPECT_EQ(make_manager().get_settings().locale, "es-ES");
}

}  // namespace
}  // namespace halcyra
