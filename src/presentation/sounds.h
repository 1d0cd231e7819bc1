#pragma once

// The alert sounds of the break cycle: the ids the settings choose among, which named system sound each
// plays, the volume rule, and the alert that goes with the full-screen notice.
//
// The named system sounds ("Glass", "Ping", ...) are this program's own vocabulary; on this desktop each
// is a distinct sound of the freedesktop sound theme (`theme_sound_for`). The timer's sounds and the
// alert start on a worker, so that the break cycle never waits for the sound server; a preview waits for
// its sound to start, since the page is told whether it did.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/sound_player.h"
#include "settings/app_settings.h"

namespace halcyra {

// The selectable sounds as (id, label), in the order the settings page lists them.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kAvailableSounds{{
    {"none", "None"},
    {"chime", "Chime"},
    {"bell", "Bell"},
    {"ping", "Ping"},
    {"pop", "Pop"},
    {"soft", "Soft"},
}};

// The alert of the full-screen notice: the first of these the desktop has.
inline constexpr std::array<std::string_view, 6> kAlertSounds{"Glass", "Ping",  "Pop",
                                                              "Tink",  "Basso", "Funk"};

// The named system sound of an id: none for "" and "none" (exactly), the table's sound for a listed id,
// "Glass" for any other.
std::optional<std::string_view> system_sound_for(std::string_view sound_id);

// The freedesktop theme's sound that plays a named system sound; each has its own.
std::string_view theme_sound_for(std::string_view system_sound);

// The settings' percentage as a playback volume: percent / 100, at most 1.
float sound_volume(std::uint32_t percent);

// The JSON of "get_available_sounds": [["none","None"],["chime","Chime"],...].
std::string available_sounds_json();

class Sounds {
 public:
  // Hands a piece of work to a worker thread.
  using Runner = std::function<void(std::function<void()>)>;

  // `player` may be null (no sound service): every sound then fails as missing.
  Sounds(std::shared_ptr<platform::SoundPlayer> player, Runner runner);

  // Starts the id's system sound at `volume` (clamped to 0..1) on the calling thread and returns once it
  // has started: the sound server may take a while, so the caller is a worker. "" and "none" play nothing
  // and succeed; a sound the desktop lacks or that does not start is "Could not play sound: {id}".
  std::expected<void, std::string> play_sound(std::string_view sound_id, float volume);

  // The timer's sounds: plays `sound_id` at the settings' volume on a worker when the settings switch
  // sounds on. No settings (the application state is not there yet): nothing. Failures only go to the
  // log.
  void play_notification_sound(const AppSettings* settings, std::string_view sound_id);

  // The first of the alert sounds that the desktop has, at its own level, started on a worker; "No system
  // sound available" when it has none.
  std::expected<void, std::string> play_break_alert_sound();

 private:
  void start_alert(std::string name, std::string theme_sound);

  std::shared_ptr<platform::SoundPlayer> m_player;
  Runner m_runner;
};

}  // namespace halcyra
