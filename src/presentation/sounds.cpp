/*
 * Turns the sound ids of the settings into playback in two lookups: from id to named system sound,
 * then from that name to a sound of the desktop theme. Direct plays and the timer's sounds share
 * one helper, which reports a failure as text; the break alert instead walks a list of candidates.
 * The timer's sounds and the alert go through the runner if there is one. Work handed over owns
 * its strings and a share of the player, so it does not depend on the caller's arguments or on the
 * Sounds object.
 */
#include "presentation/sounds.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/log.h"

namespace halcyra {
namespace {

struct SoundMapping {
  std::string_view id;
  std::string_view system_sound;
};
// The label of an id is not the name of its sound: "bell" plays "Ping", "ping" plays "Pop".
constexpr SoundMapping kSoundIds[] = {
    {"chime", "Glass"}, {"bell", "Ping"}, {"ping", "Pop"}, {"pop", "Tink"}, {"soft", "Purr"},
};

struct ThemeMapping {
  std::string_view system_sound;
  std::string_view theme_sound;
};
// Each named sound has a sound of the freedesktop theme of its own, chosen to match its character: a
// bright chime, a bell, two short clicks, a soft tone, a low error tone and a warning.
constexpr ThemeMapping kThemeSounds[] = {
    {"Glass", "complete"},          {"Ping", "bell"},
    {"Pop", "message-new-instant"}, {"Tink", "message"},
    {"Purr", "dialog-information"}, {"Basso", "dialog-error"},
    {"Funk", "dialog-warning"},
};

}  // namespace

// Matching is case-sensitive: "bell" gives "Ping", while "Bell" and "None" are unlisted and give
// "Glass". The returned views refer to literals and stay valid.
std::optional<std::string_view> system_sound_for(std::string_view sound_id) {
  if (sound_id.empty() || sound_id == "none") {
    return std::nullopt;
  }
  for (const auto& mapping : kSoundIds) {
    if (mapping.id == sound_id) {
      return mapping.system_sound;
    }
  }
  return "Glass";
}

// An unlisted name comes back unchanged, as a view of the caller's own text, so the result must
// not outlive the argument.
std::string_view theme_sound_for(std::string_view system_sound) {
  for (const auto& mapping : kThemeSounds) {
    if (mapping.system_sound == system_sound) {
      return mapping.theme_sound;
    }
  }
  return system_sound;
}

// The division is in float, since integers would turn 70 into 0 instead of 0.7. A stored 250
// becomes 2.5 and is cut to 1.
float sound_volume(std::uint32_t percent) {
  return std::clamp(static_cast<float>(percent) / 100.0f, 0.0f, 1.0f);
}

std::string available_sounds_json() {
  nlohmann::json sounds = nlohmann::json::array();
  for (const auto& [id, label] : kAvailableSounds) {
    // The braced pair becomes an inner array because `sounds` is an array; on an object
    // nlohmann::json would take it as key and value.
    sounds.push_back({id, label});
  }
  return sounds.dump();
}

Sounds::Sounds(std::shared_ptr<platform::SoundPlayer> player, Runner runner)
    : m_player(std::move(player)), m_runner(std::move(runner)) {}

namespace {

// Starts the id's system sound on the calling thread and reports whether it started.
std::expected<void, std::string> start_system_sound(platform::SoundPlayer* player, std::string_view sound_id,
                                                    float volume) {
  const auto system_sound = system_sound_for(sound_id);
  if (!system_sound) {
    return {};
  }
  volume = std::clamp(volume, 0.0f, 1.0f);
  const std::string_view theme_sound = theme_sound_for(*system_sound);
  // Starting from a failure sends a null player and a missing theme sound down the same path as a
  // failed start.
  std::expected<void, std::string> started = std::unexpected(std::string("the desktop has no such sound"));
  if (player != nullptr && player->has_sound(theme_sound)) {
    started = player->play(theme_sound, volume);
  }
  if (!started) {
    log::warn(log::kLibTarget, "Could not play sound", {{"sound_id", sound_id}, {"error", started.error()}});
    return std::unexpected("Could not play sound: " + std::string(sound_id));
  }
  log::debug(log::kLibTarget, "Played system sound",
             {{"sound_id", sound_id}, {"system_sound", *system_sound}, {"volume", volume}});
  return {};
}

}  // namespace

std::expected<void, std::string> Sounds::play_sound(std::string_view sound_id, float volume) {
  return start_system_sound(m_player.get(), sound_id, volume);
}

void Sounds::play_notification_sound(const AppSettings* settings, std::string_view sound_id) {
  if (settings == nullptr || !settings->sound_enabled || sound_id.empty() || sound_id == "none") {
    return;
  }
  // The job may run after this call returns, so it copies the id instead of keeping the view, and
  // fixes the volume now instead of holding the settings pointer.
  auto play = [player = m_player, sound_id = std::string(sound_id),
               volume = sound_volume(settings->sound_volume)] {
    if (auto played = start_system_sound(player.get(), sound_id, volume); !played) {
      log::debug(log::kLibTarget, "Failed to play notification sound",
                 {{"error", played.error()}, {"sound_id", sound_id}});
    }
  };
  if (m_runner) {
    m_runner(std::move(play));
  } else {
    play();
  }
}

// Success means that a sound was found and handed over; whether it started only reaches the log.
// If the theme lacks "complete" for "Glass", "bell" for "Ping" is tried next.
std::expected<void, std::string> Sounds::play_break_alert_sound() {
  for (const std::string_view name : kAlertSounds) {
    const std::string_view theme_sound = theme_sound_for(name);
    if (m_player != nullptr && m_player->has_sound(theme_sound)) {
      start_alert(std::string(name), std::string(theme_sound));
      return {};
    }
  }
  log::warn(log::kLibTarget, "Could not find any system sound to play");
  return std::unexpected(std::string("No system sound available"));
}

// Needs a non-null player, which the caller has ensured by finding the sound through it. Plays at
// full volume, whatever the settings' percentage.
void Sounds::start_alert(std::string name, std::string theme_sound) {
  auto play = [player = m_player, name = std::move(name), theme_sound = std::move(theme_sound)] {
    if (auto played = player->play(theme_sound, 1.0f); !played) {
      log::warn(log::kLibTarget, "Could not play sound", {{"sound_id", name}, {"error", played.error()}});
      return;
    }
    log::debug(log::kLibTarget, "Played alert sound: " + name);
  };
  if (m_runner) {
    m_runner(std::move(play));
  } else {
    play();
  }
}

}  // namespace halcyra
