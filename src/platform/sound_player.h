#pragma once

// Short alert sounds from the desktop's sound theme, played by name.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace halcyra::platform {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;

  // Whether the sound theme has a sound of this name. Looks at files only; never waits for a sound server.
  virtual bool has_sound(std::string_view name) = 0;

  // Starts the named sound at `volume` (0 silent, 1 the sound's own level); it plays to its end by
  // itself. Starting may wait for the sound server, so a caller that must not wait runs this on a
  // worker. An error text when the sound could not be started.
  virtual std::expected<void, std::string> play(std::string_view name, float volume) = 0;
};

// The freedesktop sound theme through libcanberra, announcing itself as `app_name` / `app_id`. The
// connection to the sound server is made on the first sound and kept.
std::unique_ptr<SoundPlayer> create_canberra_sound_player(std::string app_name, std::string app_id);

// libcanberra takes a volume in decibels: 20·log10 of the linear volume, with silence as the lowest value
// the sound server knows (-200 dB).
double volume_to_decibels(float volume);

}  // namespace halcyra::platform
