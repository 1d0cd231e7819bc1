/*
 * Plays themed event sounds through libcanberra and checks on disk whether a sound exists. The two
 * paths are independent: has_sound() searches the theme folders, read afresh from the environment
 * on each call, while play() hands the name and a decibel volume to libcanberra. The first play()
 * creates the context, which a mutex guards and the destructor releases.
 */
#include <canberra.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/sound_player.h"

namespace halcyra::platform {
namespace {

constexpr const char* kTheme = "freedesktop";

// Where the XDG base directories put sound themes: $XDG_DATA_HOME, then each of $XDG_DATA_DIRS.
std::vector<std::filesystem::path> sound_theme_folders() {
  std::vector<std::filesystem::path> folders;
  const char* home = std::getenv("HOME");
  const char* data_home = std::getenv("XDG_DATA_HOME");
  // Only an absolute path counts; a relative or empty value falls back to the folder under HOME.
  if (data_home != nullptr && data_home[0] == '/') {
    folders.emplace_back(data_home);
  } else if (home != nullptr && home[0] == '/') {
    folders.emplace_back(std::filesystem::path(home) / ".local/share");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    // For "/a::b:/c" this takes "/a", skips the empty entry and the relative "b", and takes "/c".
    // Without a further colon the entry is the whole rest and the loop ends.
    const auto colon = list.find(':');
    const std::string_view entry = list.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') {
      folders.emplace_back(std::string(entry));
    }
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  for (auto& folder : folders) {
    folder = folder / "sounds" / kTheme;
  }
  return folders;
}

class CanberraSoundPlayer final : public SoundPlayer {
 public:
  CanberraSoundPlayer(std::string app_name, std::string app_id)
      : m_app_name(std::move(app_name)), m_app_id(std::move(app_id)) {}

  ~CanberraSoundPlayer() override {
    if (m_context != nullptr) {
      ca_context_destroy(m_context);
    }
  }

  bool has_sound(std::string_view name) override {
    // The theme's own layout: a "stereo" output profile with Ogg files (and WAV in older themes).
    for (const auto& folder : sound_theme_folders()) {
      for (const char* extension : {".oga", ".ogg", ".wav"}) {
        // With an error code, a missing or unreadable folder counts as "no such file" instead of
        // throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / "stereo" / (std::string(name) + extension), error)) {
          return true;
        }
      }
    }
    return false;
  }

  std::expected<void, std::string> play(std::string_view name, float volume) override {
    std::lock_guard lock(m_mutex);
    if (m_context == nullptr) {
      if (int made = ca_context_create(&m_context); made != CA_SUCCESS) {
        // Left null, so the next call tries again to create the context.
        m_context = nullptr;
        return std::unexpected(std::string(ca_strerror(made)));
      }
      ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, m_app_name.c_str(), CA_PROP_APPLICATION_ID,
                              m_app_id.c_str(), nullptr);
    }
    // The C call needs a terminating NUL, which a string_view does not promise.
    const std::string event(name);
    const std::string decibels = fmt::format("{:.2f}", volume_to_decibels(volume));
    // Each sound plays once in a while: the server need not keep it cached.
    const int played = ca_context_play(m_context, 0, CA_PROP_EVENT_ID, event.c_str(),
                                       CA_PROP_CANBERRA_XDG_THEME_NAME, kTheme, CA_PROP_CANBERRA_VOLUME,
                                       decibels.c_str(), CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
    if (played != CA_SUCCESS) {
      return std::unexpected(std::string(ca_strerror(played)));
    }
    return {};
  }

 private:
  std::string m_app_name;
  std::string m_app_id;
  std::mutex m_mutex;
  ca_context* m_context = nullptr;
};

}  // namespace

double volume_to_decibels(float volume) {
  constexpr double kSilence = -200.0;
  const double linear = std::clamp(static_cast<double>(volume), 0.0, 1.0);
  // Written as a negation so that NaN, which passes through the clamp, also becomes silence; zero
  // must not reach log10, which would give minus infinity.
  if (!(linear > 0.0)) {
    return kSilence;
  }
  // A volume of 1 gives 0 dB and 0.5 about -6.02; values below 1e-10 are held at -200.
  return std::max(kSilence, 20.0 * std::log10(linear));
}

std::unique_ptr<SoundPlayer> create_canberra_sound_player(std::string app_name, std::string app_id) {
  return std::make_unique<CanberraSoundPlayer>(std::move(app_name), std::move(app_id));
}

}  // namespace halcyra::platform
