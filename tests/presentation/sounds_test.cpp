/*
 * Sound ids are followed to the theme sounds that a fake player records. Direct calls play at once
 * and return their error, while the timer's notification sounds go through a worker function that
 * the fixture turns into a queue. A test therefore has to call run_pending before it judges what a
 * notification played or failed to play. Volume limits, the settings switch, the fallback order of
 * the alert and the fixed list of choices are covered as well.
 */
#include "presentation/sounds.h"

#include <gtest/gtest.h>

#include <set>

#include "core/log.h"
#include "support/platform_fakes.h"

namespace halcyra {
namespace {

// Every sound of the theme that the named system sounds use.
std::set<std::string> whole_theme() {
  return {"complete",           "bell",         "message-new-instant", "message",
          "dialog-information", "dialog-error", "dialog-warning"};
}

class SoundsTest : public ::testing::Test {
 protected:
  // Work handed to a worker waits here until the test runs it.
  Sounds make(std::set<std::string> theme = whole_theme()) {
    // Replaced on every call, so `player` belongs to the Sounds made last. The worker below
    // captures the fixture, which must outlive the returned object.
    player = std::make_shared<FakeSoundPlayer>(std::move(theme));
    return Sounds(player, [this](std::function<void()> work) { pending.push_back(std::move(work)); });
  }
  void run_pending() {
    // Work run here must not queue more work: growing the vector during the loop would invalidate
    // its iterators.
    for (auto& work : pending) {
      work();
    }
    pending.clear();
  }

  std::shared_ptr<FakeSoundPlayer> player;
  std::vector<std::function<void()>> pending;
};

TEST_F(SoundsTest, EachIdPlaysItsOwnSystemSound) {
  struct Case {
    std::string id;
    std::string theme_sound;  // that of the named system sound in brackets
  };
  // Ids are matched by exact case. "NONE" is therefore not the silent "none" but an unlisted id,
  // and it makes a sound.
  const Case cases[] = {
      {"chime", "complete"},            // Glass
      {"bell", "bell"},                 // Ping
      {"ping", "message-new-instant"},  // Pop, not Ping
      {"pop", "message"},               // Tink
      {"soft", "dialog-information"},   // Purr
      {"NONE", "complete"},             // an unlisted id plays Glass
      {"Chime", "complete"},
      {"trumpet", "complete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Sounds sounds = make();
    // A direct call needs no run_pending, as it plays before it returns.
    ASSERT_TRUE(sounds.play_sound(c.id, 0.5f).has_value());
    EXPECT_EQ(player->played(), (std::vector<std::pair<std::string, float>>{{c.theme_sound, 0.5f}}));
  }
}

TEST_F(SoundsTest, TheSevenNamedSoundsAreDistinctSoundsOfTheTheme) {
  std::set<std::string_view> used;
  for (std::string_view name : {"Glass", "Ping", "Pop", "Tink", "Purr", "Basso", "Funk"}) {
    const std::string_view sound = theme_sound_for(name);
    EXPECT_TRUE(whole_theme().contains(std::string(sound))) << name;
    used.insert(sound);
  }
  // The set drops duplicates, so a size of 7 means that no two names share a theme sound.
  EXPECT_EQ(used.size(), 7u);
}

TEST_F(SoundsTest, NoneAndTheEmptyIdPlayNothingAndLogNothing) {
  Sounds sounds = make();
  log::Capture logs;
  // Sounds are enabled in the defaults, so the silence below comes from the id and not from the
  // switch.
  AppSettings settings = AppSettings::defaults();

  EXPECT_TRUE(sounds.play_sound("none", 1.0f).has_value());
  EXPECT_TRUE(sounds.play_sound("", 1.0f).has_value());
  sounds.play_notification_sound(&settings, "none");
  sounds.play_notification_sound(&settings, "");
  // Anything wrongly queued would play here; without this call the empty record would prove
  // nothing.
  run_pending();

  EXPECT_TRUE(player->played().empty());
  EXPECT_TRUE(logs.records().empty());
}

TEST_F(SoundsTest, TheVolumeIsThePercentageHeldBetweenSilenceAndFull) {
  EXPECT_EQ(sound_volume(0), 0.0f);
  EXPECT_EQ(sound_volume(70), 0.7f);
  EXPECT_EQ(sound_volume(100), 1.0f);
  EXPECT_EQ(sound_volume(150), 1.0f);
  // The largest value the setting can hold must be capped too, not only slightly high ones.
  EXPECT_EQ(sound_volume(4294967295U), 1.0f);

  struct Case {
    std::uint32_t percent;
    float played;
  };
  for (const Case c : {Case{0, 0.0f}, Case{70, 0.7f}, Case{150, 1.0f}}) {
    SCOPED_TRACE(c.percent);
    Sounds sounds = make();
    AppSettings settings = AppSettings::defaults();
    settings.sound_volume = c.percent;
    sounds.play_notification_sound(&settings, "bell");
    run_pending();
    // Volume 0 is still a sound that was started.
    EXPECT_EQ(player->played(), (std::vector<std::pair<std::string, float>>{{"bell", c.played}}));
  }
  // A direct call clamps as well.
  Sounds sounds = make();
  // Out-of-range levels are accepted and held to 0 through 1 rather than refused.
  ASSERT_TRUE(sounds.play_sound("bell", 7.0f).has_value());
  ASSERT_TRUE(sounds.play_sound("bell", -1.0f).has_value());
  EXPECT_EQ(player->played(), (std::vector<std::pair<std::string, float>>{{"bell", 1.0f}, {"bell", 0.0f}}));

  EXPECT_EQ(platform::volume_to_decibels(1.0f), 0.0);
  // Decibels are 20 * log10(volume), about -6.02 for one half. Silence would give minus infinity,
  // so it is replaced by a floor of -200.
  EXPECT_NEAR(platform::volume_to_decibels(0.5f), -6.02, 0.01);
  EXPECT_EQ(platform::volume_to_decibels(0.0f), -200.0);
}

TEST_F(SoundsTest, TheTimersSoundsFollowTheSwitchAndNeedSettings) {
  Sounds sounds = make();
  AppSettings off = AppSettings::defaults();
  off.sound_enabled = false;

  sounds.play_notification_sound(&off, "chime");
  // A null settings pointer counts as no permission to play, and must not be dereferenced.
  sounds.play_notification_sound(nullptr, "chime");
  run_pending();

  EXPECT_TRUE(player->played().empty());
}

TEST_F(SoundsTest, ASoundThatIsMissingOrDoesNotStartIsRefusedAndOnlyAStartedOneIsRecorded) {
  struct Case {
    const char* name;
    std::set<std::string> theme;
    std::string play_error;  // the sound server's, empty when the sound starts
    bool played;
  };
  const Case cases[] = {
      {"started", {"bell"}, "", true},
      {"missing from the theme", {}, "", false},
      {"no sound server", {"bell"}, "Not available", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sounds sounds = make(c.theme);
    player->fail_playing(c.play_error);
    log::Capture logs;

    const auto answer = sounds.play_sound("bell", 1.0f);

    if (c.played) {
      EXPECT_TRUE(answer.has_value());
    } else {
      // Both failures give the same text, built from the id; the sound server's own message does
      // not reach the caller.
      EXPECT_EQ(answer, std::unexpected(std::string("Could not play sound: bell")));
    }
    EXPECT_EQ(logs.find("Played system sound").size(), c.played ? 1u : 0u);
    const auto warnings = logs.find("Could not play sound");
    ASSERT_EQ(warnings.size(), c.played ? 0u : 1u);
    if (!c.played) {
      EXPECT_EQ(warnings[0].field("sound_id")->text, "bell");
    }

    // The timer's sounds start on the worker and turn the refusal into a debug record.
    AppSettings settings = AppSettings::defaults();
    sounds.play_notification_sound(&settings, "bell");
    // The work is only queued so far, so a failure record at this point would mean that the sound
    // ran on the calling thread.
    EXPECT_TRUE(logs.find("Failed to play notification sound").empty());
    run_pending();
    const auto failed = logs.find("Failed to play notification sound");
    ASSERT_EQ(failed.size(), c.played ? 0u : 1u);
    if (!c.played) {
      EXPECT_EQ(failed[0].field("error")->text, "Could not play sound: bell");
      EXPECT_EQ(failed[0].field("sound_id")->text, "bell");
    }
  }

  // Without a sound service every sound is missing.
  Sounds silent(nullptr, {});
  // The worker passed here is an empty function, which would throw if called, so a direct call
  // must not go through it.
  EXPECT_EQ(silent.play_sound("bell", 1.0f), std::unexpected(std::string("Could not play sound: bell")));
}

TEST_F(SoundsTest, TheAlertIsTheFirstSoundTheDesktopHasAtFullLevel) {
  // "Glass" is missing, "Ping" exists: only "Ping" plays.
  Sounds sounds = make({"bell", "message-new-instant"});
  ASSERT_TRUE(sounds.play_break_alert_sound().has_value());
  run_pending();
  // "Pop" would be available too, but the search stops at the first sound that starts, and the
  // level does not come from the settings.
  EXPECT_EQ(player->played(), (std::vector<std::pair<std::string, float>>{{"bell", 1.0f}}));

  Sounds none = make({});
  log::Capture logs;
  // The lookup happens within the call, so the error is known before any queued work runs.
  EXPECT_EQ(none.play_break_alert_sound(), std::unexpected(std::string("No system sound available")));
  EXPECT_EQ(logs.find("Could not find any system sound to play").size(), 1u);
  run_pending();
  EXPECT_TRUE(player->played().empty());
}

TEST(AvailableSoundsTest, TheListIsFixed) {
  // Each pair is an id and its label. The order is compared too, and the ids are the ones
  // play_sound knows, with the silent one first.
  EXPECT_EQ(
      available_sounds_json(),
      R"([["none","None"],["chime","Chime"],["bell","Bell"],["ping","Ping"],["pop","Pop"],["soft","Soft"]])");
}

}  // namespace
}  // namespace halcyra
