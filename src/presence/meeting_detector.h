#pragma once

// Whether the user is in a meeting: detection is on and a microphone or camera that the user has not
// excluded is in use. The detector polls every 10 seconds on a task of its own, keeps the answer, and
// announces every change of it on a small broadcast channel.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/broadcast.h"
#include "core/clock.h"
#include "core/task_runtime.h"
#include "platform/cameras.h"
#include "platform/microphones.h"
#include "presence/media_device.h"

namespace halcyra {

enum class MeetingStateChange { Entered, Exited };

// "Entered" or "Exited", as log records show the change.
std::string_view meeting_state_change_name(MeetingStateChange change);

struct MeetingDetectorConfig {
  std::set<std::string> excluded_microphones{};  // device ids, compared byte for byte
  std::set<std::string> excluded_cameras{};
  bool enabled = false;

  bool operator==(const MeetingDetectorConfig&) const = default;
};

struct AppSettings;

// The detection switch and the two exclusion lists (each id once, however often a list repeats it), as
// the set-up steps, the settings update and the onboarding hand them over.
MeetingDetectorConfig meeting_detector_config_from(const AppSettings& settings);

// The devices last listed, so that a poll only asks whether they are in use.
struct DeviceCache {
  std::vector<MediaDevice> microphones;  // in the sound server's order
  std::vector<MediaDevice> cameras;
  std::optional<MonoTime> last_refresh;  // none until the first refresh
};

// The platform queries of the detector, or of the device commands (each has its own, see below).
struct MeetingDevices {
  std::shared_ptr<platform::Microphones> microphones;
  std::shared_ptr<platform::Cameras> cameras;
};

// The program's two users of the devices, each with backends of its own. A backend holds its lock for a
// whole query (the sound server's may take up to its 500 ms limit), and the detector's poll task must
// never make a command on the main thread wait behind it: the only thing the commands share with the
// detector is its meeting flag.
struct MeetingDeviceUsers {
  MeetingDevices detector;
  MeetingDevices commands;
};
// Makes both sets with `make` (the program passes the desktop's real backends).
MeetingDeviceUsers meeting_device_users(const std::function<MeetingDevices()>& make);

class MeetingDetector {
 public:
  static constexpr std::size_t kChannelCapacity = 16;
  static constexpr std::chrono::seconds kPollInterval{10};
  static constexpr std::chrono::seconds kCacheLifetime{60};

  // A detector that polls only when told to; start() is what the program uses.
  MeetingDetector(MeetingDetectorConfig config, MeetingDevices devices, const Clock& clock = Clock::system());

  // Creates the detector and starts its poll task on `runtime`; the task holds the detector until
  // the runtime shuts down.
  static std::shared_ptr<MeetingDetector> start(MeetingDetectorConfig config, MeetingDevices devices,
                                                TaskRuntime& runtime, const Clock& clock = Clock::system());

  // A receiver of every change sent from now on. Changes sent while nobody listens are lost.
  Broadcast<MeetingStateChange>::Receiver subscribe() const { return m_state_tx.subscribe(); }

  // False while detection is off, whatever the last poll found; otherwise the last poll's answer.
  bool is_in_meeting() const;

  // Replaces the configuration; the next poll acts on it. Flag, cache and channel stay as they are.
  void update_config(MeetingDetectorConfig config);
  MeetingDetectorConfig config() const;

  // One detection pass; platform failures count as "not in use".
  void poll_once();

  // The poll task: a pass at once, then one every 10 seconds (a late pass delays the following ones
  // rather than catching up), until `stop` is requested.
  void run(std::stop_token stop);

 private:
  void refresh_cache_if_stale();
  bool check_devices_in_use(const MeetingDetectorConfig& config);
  void store_decision(bool in_meeting);

  const Clock& m_clock;
  MeetingDevices m_devices;

  mutable std::mutex m_config_mutex;
  MeetingDetectorConfig m_config;

  mutable std::mutex m_flag_mutex;
  bool m_in_meeting = false;

  Broadcast<MeetingStateChange> m_state_tx{kChannelCapacity};

  std::mutex m_cache_mutex;
  DeviceCache m_device_cache;
};

}  // namespace halcyra
