/*
 * Settings records are read from JSON values and JSON text, written back in both styles, and
 * compared with exact texts and messages. Most tests start from a minimal document of required
 * keys, change one thing and read it both ways, since the text reader adds a position to each
 * error. Records may also come as arrays, where the place of an element decides its field. The
 * default language depends on the environment, so the fixture pins the system locale and the last
 * tests vary it.
 */
#include "settings/app_settings.h"

#include <gtest/gtest.h>

#include "core/json/json.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

// Compared character by character, so the order of the keys counts as much as their values. The
// locale in it is not a constant: es-ES follows from the system locale that the fixture sets.
constexpr std::string_view kDefaultsCompact =
    R"({"workDurationMinutes":25,"shortBreakMinutes":5,"longBreakMinutes":15,"breaksUntilLong":4,)"
    R"("postureReminderMinutes":10,"postureReminderEnabled":true,"postureFlashDurationMs":600,)"
    R"("preBreakWarningSeconds":25,"preBreakNotificationEnabled":true,"cursorBadgeEnabled":true,)"
    R"("autostartEnabled":true,"miniPanelEnabled":false,"theme":"forest","customBackgroundPath":null,)"
    R"("skipBreakEnabled":true,"snoozeDurationMinutes":2,"locale":"es-ES","idlePauseAfterSeconds":30,)"
    R"("idleResetAfterMinutes":5,"pauseBreaksOnActivity":true,"meetingDetectionEnabled":false,)"
    R"("excludedMicrophones":[],"excludedCameras":[],"soundEnabled":true,"soundVolume":70,)"
    R"("soundBreakStart":"chime","soundBreakEnd":"bell","soundPosture":"ping","soundPrebreak":"soft",)"
    R"("shortcutsEnabled":false,"shortcutPauseResume":"CmdOrCtrl+Shift+P",)"
    R"("shortcutSkipBreak":"CmdOrCtrl+Shift+S","shortcutOpenSettings":"CmdOrCtrl+Shift+R",)"
    R"("shortcutNoInterruptions":null,)"
    R"("workingHours":{"enabled":false,"mode":"simple",)"
    R"("simple":{"timeRange":{"start":"09:00","end":"18:00"},)"
    R"("activeDays":["monday","tuesday","wednesday","thursday","friday"]},)"
    R"("advanced":{"monday":{"start":"09:00","end":"18:00"},"tuesday":{"start":"09:00","end":"18:00"},)"
    R"("wednesday":{"start":"09:00","end":"18:00"},"thursday":{"start":"09:00","end":"18:00"},)"
    R"("friday":{"start":"09:00","end":"18:00"},"saturday":null,"sunday":null}},)"
    R"("breakMode":"fullscreen","lightBreakPosition":"center","breakDiscipline":"relaxed",)"
    R"("dailyWorkLimitEnabled":true,"dailyWorkLimitHours":8.0,"soundClockOut":"bell","onboardingCompleted":false})";

// The nine keys without a default, at their default values.
constexpr std::string_view kRequiredOnly =
    R"({"workDurationMinutes": 25, "shortBreakMinutes": 5, "longBreakMinutes": 15, "breaksUntilLong": 4,)"
    R"( "postureReminderMinutes": 10, "postureReminderEnabled": true, "theme": "forest",)"
    R"( "skipBreakEnabled": true, "snoozeDurationMinutes": 2})";

// Parsed anew on each call, so a caller may change its copy freely.
nlohmann::json required_only() {
  return nlohmann::json::parse(kRequiredOnly);
}

class AppSettingsTest : public testing::Test {
 protected:
  // Keeps the defaults independent of the machine: without it, an English system would yield en-US
  // and the expected texts would fail.
  ScopedSystemLocale m_locale{"es_MX.UTF-8"};
};

TEST_F(AppSettingsTest, DefaultsInTableOrder) {
  AppSettings defaults = AppSettings::defaults();
  EXPECT_EQ(json::to_text(defaults), kDefaultsCompact);

  const std::string pretty = json::to_text(defaults, json::Style::Pretty);
  EXPECT_TRUE(pretty.starts_with("{\n  \"workDurationMinutes\": 25,\n  \"shortBreakMinutes\": 5,\n"))
      << pretty;
  EXPECT_TRUE(pretty.ends_with(",\n  \"onboardingCompleted\": false\n}")) << pretty;
  // An empty list stays on one line even in the pretty style, while nested objects indent by two
  // more spaces.
  EXPECT_NE(pretty.find("\n  \"excludedMicrophones\": [],\n"), std::string::npos) << pretty;
  EXPECT_NE(pretty.find("\n  \"workingHours\": {\n    \"enabled\": false,\n"), std::string::npos) << pretty;
  EXPECT_EQ(debug_name(BreakDiscipline::Balanced), "Balanced");
  EXPECT_EQ(debug_name(WorkingHoursMode::Advanced), "Advanced");
}

TEST_F(AppSettingsTest, RequiredKeysAloneGiveEveryOtherDefault) {
  auto from_text = json::from_text<AppSettings>(kRequiredOnly);
  ASSERT_TRUE(from_text) << from_text.error();
  // Equal to the defaults even though most keys are absent, so filling in while reading and
  // building from scratch must agree on every field.
  EXPECT_EQ(*from_text, AppSettings::defaults());
  EXPECT_EQ(from_text->locale, "es-ES");
  EXPECT_EQ(json::from_value<AppSettings>(required_only()), AppSettings::defaults());
}

struct ReadCase {
  const char* name;
  nlohmann::json document;
  // The error for a JSON value; the same document read as text gives this followed by a position.
  std::string message;
};

nlohmann::json with(std::string_view key, nlohmann::json value) {
  nlohmann::json document = required_only();
  document[std::string(key)] = std::move(value);
  return document;
}

nlohmann::json without(std::initializer_list<std::string_view> keys) {
  nlohmann::json document = required_only();
  for (auto key : keys) {
    document.erase(std::string(key));
  }
  return document;
}

nlohmann::json renamed(std::string_view key, std::string_view new_key) {
  nlohmann::json document = without({key});
  // Takes the value from a fresh document, because the key has already been erased from this one.
  document[std::string(new_key)] = required_only()[std::string(key)];
  return document;
}

TEST_F(AppSettingsTest, ReadingRefusalsCarryTheMappingMessages) {
  // A value of the wrong kind is an invalid type, one of the right kind but out of range an
  // invalid value: 70.0 is refused as a float although it is whole, and 4294967296 is one above
  // the largest u32. When two keys are missing, the first in table order is named. Names with a
  // different case or spelling do not match.
  const ReadCase cases[] = {
      {"empty object", nlohmann::json::object(), "missing field `workDurationMinutes`"},
      {"no theme", without({"theme"}), "missing field `theme`"},
      {"no theme and no snooze", without({"theme", "snoozeDurationMinutes"}), "missing field `theme`"},
      {"snake_case key is unknown", renamed("workDurationMinutes", "work_duration_minutes"),
       "missing field `workDurationMinutes`"},
      {"theme null", with("theme", nullptr), "invalid type: null, expected a string"},
      {"volume with a fraction", with("soundVolume", 70.0),
       "invalid type: floating point `70.0`, expected u32"},
      {"negative volume", with("soundVolume", -1), "invalid value: integer `-1`, expected u32"},
      {"volume as text", with("soundVolume", "70"), "invalid type: string \"70\", expected u32"},
      {"minutes beyond 32 bits", with("workDurationMinutes", 4294967296ull),
       "invalid value: integer `4294967296`, expected u32"},
      {"bool as number", with("postureReminderEnabled", 1), "invalid type: integer `1`, expected a boolean"},
      {"shortcut as number", with("shortcutNoInterruptions", 5),
       "invalid type: integer `5`, expected a string"},
      {"device list null", with("excludedCameras", nullptr), "invalid type: null, expected a sequence"},
      {"device list of numbers", with("excludedMicrophones", {1}),
       "invalid type: integer `1`, expected a string"},
      {"mode capitalised", with("breakMode", "Light"),
       "unknown variant `Light`, expected `fullscreen` or `light`"},
      {"unknown discipline", with("breakDiscipline", "lenient"),
       "unknown variant `lenient`, expected one of `relaxed`, `balanced`, `strict`"},
      {"unknown position", with("lightBreakPosition", "middle"),
       "unknown variant `middle`, expected one of `top-left`, `top-right`, `bottom-right`, `bottom-left`, "
       "`center`"},
      {"working hours null", with("workingHours", nullptr),
       "invalid type: null, expected struct WorkingHoursConfig"},
      {"working hours without enabled",
       with("workingHours",
            {{"mode", "simple"},
             {"simple", {{"timeRange", {"09:00", "18:00"}}, {"activeDays", nlohmann::json::array()}}},
             {"advanced", nlohmann::json::object()}}),
       "missing field `enabled`"},
      // A float that overflows 32 bits would be stored as infinity and could never be written as JSON.
      {"limit beyond f32", with("dailyWorkLimitHours", 1e39),
       "invalid value: floating point `1e39`, expected f32"},
      {"negative limit beyond f32", with("dailyWorkLimitHours", -1e39),
       "invalid value: floating point `-1e39`, expected f32"},
      {"null document", nullptr, "invalid type: null, expected struct AppSettings"},
      {"text document", "settings", "invalid type: string \"settings\", expected struct AppSettings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto value = json::from_value<AppSettings>(c.document);
    // Has to stop the test here, because error() may only be read when there is no value.
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), c.message);
    auto text = json::from_text<AppSettings>(c.document.dump());
    ASSERT_FALSE(text);
    // Only the start is compared: the column depends on where the reader stops in each document.
    EXPECT_TRUE(text.error().starts_with(c.message + " at line 1 column ")) << text.error();
  }
}

TEST_F(AppSettingsTest, ReadingAcceptsWhatOnlyLooksOdd) {
  nlohmann::json document = required_only();
  document["theme"] = "";
  // Reading does not limit the volume to 100; 250 is stored as given.
  document["soundVolume"] = 250;
  // A whole number is accepted for a float field, although the reverse, 70.0 for an integer, is
  // refused.
  document["dailyWorkLimitHours"] = 8;
  // A choice may also be written as an object with the variant as its only key and null as the
  // value.
  document["lightBreakPosition"] = {{"center", nullptr}};
  document["breakMode"] = {{"light", nullptr}};
  document["shortcutSkipBreak"] = nullptr;
  document["customBackgroundPath"] = nullptr;
  // Unknown keys are skipped, even one that resembles a known key: this 5 must not replace the 250
  // above.
  document["sound_volume"] = 5;
  document["futureOption"] = {{"nested", {1, 2, {{"deep", nullptr}}}}};
  document["futureList"] = {"a", {"b"}};

  auto settings = json::from_value<AppSettings>(document);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->theme, "");
  EXPECT_EQ(settings->sound_volume, 250u);
  EXPECT_EQ(settings->daily_work_limit_hours, 8.0f);
  EXPECT_EQ(settings->light_break_position, LightBreakPosition::Center);
  EXPECT_EQ(settings->break_mode, BreakMode::Light);
  // A present null clears a shortcut; an absent key gives the default one.
  EXPECT_EQ(settings->shortcut_skip_break, std::nullopt);
  EXPECT_EQ(settings->shortcut_pause_resume, "CmdOrCtrl+Shift+P");
  EXPECT_EQ(settings->shortcut_no_interruptions, std::nullopt);
  EXPECT_EQ(settings->custom_background_path, std::nullopt);

  // Written back, the cleared shortcut stays cleared, the whole number stays a float, and the unknown
  // keys are gone.
  const std::string text = json::to_text(*settings, json::Style::Pretty);
  EXPECT_NE(text.find("\"shortcutSkipBreak\": null,"), std::string::npos);
  EXPECT_NE(text.find("\"dailyWorkLimitHours\": 8.0,"), std::string::npos);
  EXPECT_EQ(text.find("future"), std::string::npos);
  EXPECT_EQ(text.find("sound_volume"), std::string::npos);
  EXPECT_EQ(json::from_text<AppSettings>(text), *settings);
}

TEST_F(AppSettingsTest, TheSameKeyTwiceInTextIsRefused) {
  std::string text(kRequiredOnly);
  // Goes in right after the opening brace, which makes the original theme the second occurrence.
  text.insert(1, R"("theme": "ocean", )");
  auto settings = json::from_text<AppSettings>(text);
  ASSERT_FALSE(settings);
  // Found at the end of the second key.
  const std::size_t second_key = text.find("\"theme\":", 2);
  // The quoted key is 7 characters long. Its closing quote is at index second_key + 6, and columns
  // count from 1, hence the 7.
  EXPECT_EQ(settings.error(), fmt::format("duplicate field `theme` at line 1 column {}", second_key + 7));
}

// The fields in table order as a JSON array, from a record's written form.
nlohmann::json as_array(const AppSettings& settings) {
  // The ordered type keeps the keys as written; the plain one sorts them by name and would lose
  // the table order that gives each element its meaning.
  auto ordered = nlohmann::ordered_json::parse(json::to_text(settings));
  nlohmann::json array = nlohmann::json::array();
  for (const auto& [key, value] : ordered.items()) {
    // Dumping and parsing again turns the ordered value into the plain type that the array holds.
    array.push_back(nlohmann::json::parse(value.dump()));
  }
  return array;
}

TEST_F(AppSettingsTest, ArrayForm) {
  AppSettings changed = AppSettings::defaults();
  // The changed fields lie on both sides of the cut made below: work duration is the first and
  // snooze the sixteenth, while locale is the seventeenth and onboarding the last.
  changed.work_duration_minutes = 50;
  changed.snooze_duration_minutes = 7;
  changed.locale = "fr-FR";
  changed.daily_work_limit_hours = 7.5f;
  changed.onboarding_completed = true;
  nlohmann::json full = as_array(changed);
  ASSERT_EQ(full.size(), 42u);
  EXPECT_EQ(json::from_value<AppSettings>(full), changed);
  EXPECT_EQ(json::from_text<AppSettings>(full.dump()), changed);

  // The first sixteen fields are enough: the rest take their defaults.
  nlohmann::json sixteen(full.begin(), full.begin() + 16);
  // Snooze is the last required field, which is why sixteen elements suffice. The changed locale,
  // limit and onboarding flag are cut off and go back to their defaults.
  AppSettings expected = AppSettings::defaults();
  expected.work_duration_minutes = 50;
  expected.snooze_duration_minutes = 7;
  EXPECT_EQ(json::from_value<AppSettings>(sixteen), expected);
  EXPECT_EQ(json::from_text<AppSettings>(sixteen.dump()), expected);

  struct Case {
    std::size_t length;
    std::size_t missing;
  };
  // The length in the message is the index of the first absent field that has no default. With 13
  // elements, index 13 is the background path, which may be absent, so index 14 is named. With 6,
  // the fields at 6 to 11 have defaults and the theme at 12 is the first required one.
  for (auto [length, missing] : {Case{15, 15}, Case{13, 14}, Case{6, 12}, Case{0, 0}}) {
    SCOPED_TRACE(length);
    nlohmann::json shorter(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string message =
        fmt::format("invalid length {}, expected struct AppSettings with 42 elements", missing);
    auto value = json::from_value<AppSettings>(shorter);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), message);
    auto text = json::from_text<AppSettings>(shorter.dump());
    ASSERT_FALSE(text);
    EXPECT_TRUE(text.error().starts_with(message + " at line 1 column ")) << text.error();
  }

  nlohmann::json longer = full;
  longer.push_back(1);
  auto value = json::from_value<AppSettings>(longer);
  ASSERT_FALSE(value);
  // The value reader knows the whole size and reports it, 42 fields and one more.
  EXPECT_EQ(value.error(), "invalid length 43, expected fewer elements in array");
  const std::string longer_text = longer.dump();
  auto text = json::from_text<AppSettings>(longer_text);
  ASSERT_FALSE(text);
  // The text reader stops at the first character after the 42nd element and its comma. The text
  // ends in "1]", so that is the last column but one.
  EXPECT_EQ(text.error(), fmt::format("trailing characters at line 1 column {}", longer_text.size() - 1));
}

TEST_F(AppSettingsTest, WrittenRecordsReadBackEqual) {
  AppSettings settings = AppSettings::defaults();
  settings.theme = "custom";
  // The quotes inside the path have to be escaped on writing and restored on reading.
  settings.custom_background_path = "/home/ada/.local/share/bg \"1\".png";
  settings.locale = "es-ES";
  settings.excluded_microphones = {"mic-1", "ñ"};
  // A list with one empty name must not collapse into an empty list.
  settings.excluded_cameras = {""};
  // This shortcut has a default, so it must be written as null; left out, it would come back as
  // the default.
  settings.shortcut_pause_resume = std::nullopt;
  settings.shortcut_no_interruptions = "Alt+N";
  settings.working_hours.enabled = true;
  settings.working_hours.mode = WorkingHoursMode::Advanced;
  settings.working_hours.advanced.saturday = TimeRange{"10:00", "14:00"};
  settings.break_mode = BreakMode::Light;
  settings.light_break_position = LightBreakPosition::BottomLeft;
  settings.break_discipline = BreakDiscipline::Strict;
  // Has no exact binary form, so enough digits must be written to get the same float back.
  settings.daily_work_limit_hours = 0.1f;
  settings.sound_volume = 4294967295u;
  for (auto style : {json::Style::Compact, json::Style::Pretty}) {
    const std::string text = json::to_text(settings, style);
    EXPECT_EQ(json::from_text<AppSettings>(text), settings) << text;
    // Going through the library's own parser also shows that the written text is valid JSON.
    EXPECT_EQ(json::from_value<AppSettings>(nlohmann::json::parse(text)), settings) << text;
  }
}

TEST(DefaultLocaleTest, SpanishSystemsGetSpanishAndEverythingElseEnglish) {
  struct Case {
    std::optional<std::string> system;
    std::string_view tag;
  };
  // Surrounding spaces and letter case are ignored, and only the language before the region
  // counts: es_MX and es-AR.UTF-8 both give es-ES. A blank or absent locale falls to English like
  // any other language.
  const Case cases[] = {
      {"es_MX", "es-ES"}, {"  ES  ", "es-ES"}, {"es", "es-ES"},         {"es-AR.UTF-8", "es-ES"},
      {"pt-BR", "en-US"}, {"   ", "en-US"},    {std::nullopt, "en-US"}, {"en_GB.UTF-8", "en-US"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system.value_or("(none)"));
    ScopedSystemLocale system(c.system);
    EXPECT_EQ(default_locale(), c.tag);
    // The defaults ask for the locale each time they are built, so a value remembered from an
    // earlier case would fail here.
    EXPECT_EQ(AppSettings::defaults().locale, c.tag);
  }
}

// The order is LC_ALL, then LC_MESSAGES, then LANG, and a variable that is set but empty is passed
// over like an unset one.
TEST(DefaultLocaleTest, SystemLocaleComesFromTheFirstSetVariable) {
  {
    ScopedEnv all("LC_ALL", "");
    ScopedEnv messages("LC_MESSAGES", "es_ES.UTF-8");
    ScopedEnv lang("LANG", "en_US.UTF-8");
    EXPECT_EQ(system_preferred_locale(), "es_ES.UTF-8");
  }
  {
    // LANG needs no value here, because LC_ALL settles the answer first.
    ScopedEnv all("LC_ALL", "de_DE");
    ScopedEnv messages("LC_MESSAGES", "es_ES.UTF-8");
    EXPECT_EQ(system_preferred_locale(), "de_DE");
  }
  {
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", nullptr);
    ScopedEnv lang("LANG", "es-MX");
    // The variable's text comes back unchanged; only default_locale turns it into one of the two
    // supported tags.
    EXPECT_EQ(system_preferred_locale(), "es-MX");
    EXPECT_EQ(default_locale(), "es-ES");
  }
  {
    ScopedEnv all("LC_ALL", nullptr);
    ScopedEnv messages("LC_MESSAGES", "");
    ScopedEnv lang("LANG", nullptr);
    // An empty LC_MESSAGES with the other two unset leaves no answer at all, not an empty string.
    EXPECT_EQ(system_preferred_locale(), std::nullopt);
    EXPECT_EQ(default_locale(), "en-US");
  }
}

}  // namespace
}  // namespace halcyra
