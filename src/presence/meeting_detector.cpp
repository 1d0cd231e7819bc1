/*
 * Answers whether a microphone or camera that counts is in use, and tells subscribers when the
 * answer changes. Each pass copies the configuration, renews the device lists once they are old
 * enough, asks the backends about the listed devices and stores the result. Configuration, flag
 * and cache have a mutex each, and none of the three is held while another is taken, so there is
 * no lock order to keep. The device queries run under the cache mutex alone, so a slow one never
 * makes is_in_meeting(), config() or update_config() wait.
 */
#include "presence/meeting_detector.h"

#include "core/log.h"
#include "settings/app_settings.h"

namespace halcyra {

std::string_view meeting_state_change_name(MeetingStateChange change) {
  return change == MeetingStateChange::Entered ? "Entered" : "Exited";
}

MeetingDetectorConfig meeting_detector_config_from(const AppSettings& settings) {
  return MeetingDetectorConfig{
      .excluded_microphones = {settings.excluded_microphones.begin(), settings.excluded_microphones.end()},
      .excluded_cameras = {settings.excluded_cameras.begin(), settings.excluded_cameras.end()},
      .enabled = settings.meeting_detection_enabled,
  };
}

// The two calls keep the users apart: `make` must build new backends each time, since the same
// pointers handed out twice would put both behind one lock.
MeetingDeviceUsers meeting_device_users(const std::function<MeetingDevices()>& make) {
  MeetingDevices detector = make();
  MeetingDevices commands = make();
  return {std::move(detector), std::move(commands)};
}

MeetingDetector::MeetingDetector(MeetingDetectorConfig config, MeetingDevices devices, const Clock& clock)
    : m_clock(clock), m_devices(std::move(devices)), m_config(std::move(config)) {}

std::shared_ptr<MeetingDetector> MeetingDetector::start(MeetingDetectorConfig config, MeetingDevices devices,
                                                        TaskRuntime& runtime, const Clock& clock) {
  auto detector = std::make_shared<MeetingDetector>(std::move(config), std::move(devices), clock);
  runtime.spawn_loop("halcyra-meeting", [detector](std::stop_token stop) { detector->run(stop); });
  return detector;
}

bool MeetingDetector::is_in_meeting() const {
  {
    // The flag alone would lag: with detection switched off 3 seconds after a pass, it stays true
    // until the next pass clears it some 7 seconds later.
    std::lock_guard lock(m_config_mutex);
    if (!m_config.enabled) {
      return false;
    }
  }
  std::lock_guard lock(m_flag_mutex);
  return m_in_meeting;
}

MeetingDetectorConfig MeetingDetector::config() const {
  std::lock_guard lock(m_config_mutex);
  return m_config;
}

void MeetingDetector::update_config(MeetingDetectorConfig config) {
  bool enabled = config.enabled;
  std::size_t microphones = config.excluded_microphones.size();
  std::size_t cameras = config.excluded_cameras.size();
  {
    std::lock_guard lock(m_config_mutex);
    m_config = std::move(config);
  }
  log::debug(log::kLibTarget, "Updated meeting detector configuration",
             {{"enabled", enabled}, {"excluded_microphones", microphones}, {"excluded_cameras", cameras}});
}

void MeetingDetector::run(std::stop_token stop) {
  Interval interval(m_clock, kPollInterval, MissedTicks::Delay);
  log::debug(log::kLibTarget, "Meeting detector polling task started",
             {{"poll_interval_secs", static_cast<std::uint64_t>(kPollInterval.count())}});
  while (interval.tick(stop)) {
    poll_once();
  }
}

void MeetingDetector::poll_once() {
  // The pass works on a copy so that the lock is free during the device queries; a change made
  // meanwhile counts from the next pass.
  MeetingDetectorConfig config;
  {
    std::lock_guard lock(m_config_mutex);
    config = m_config;
  }
  if (!config.enabled) {
    std::lock_guard lock(m_flag_mutex);
    if (m_in_meeting) {
      m_in_meeting = false;
      m_state_tx.send(MeetingStateChange::Exited);
      log::debug(log::kLibTarget, "Meeting detection disabled, clearing in_meeting state");
    }
    return;
  }
  refresh_cache_if_stale();
  store_decision(check_devices_in_use(config));
}

void MeetingDetector::refresh_cache_if_stale() {
  std::lock_guard lock(m_cache_mutex);
  MonoTime now = m_clock.now();
  auto& cache = m_device_cache;
  // The age is cut to whole seconds, so 59.9 counts as 59 and the lists stay. With passes at 0,
  // 10, 20 and so on, those up to 50 reuse the first lists and the one at 60 reads them anew.
  if (cache.last_refresh &&
      std::chrono::duration_cast<std::chrono::seconds>(now - *cache.last_refresh) < kCacheLifetime) {
    return;
  }
  log::trace(log::kLibTarget, "Refreshing device cache");
  // A failed listing leaves no microphones until the next refresh; the old list is not kept, since
  // it may name devices that are gone.
  cache.microphones = enumerate_audio_devices(*m_devices.microphones).value_or(std::vector<MediaDevice>{});
  cache.cameras = enumerate_video_devices(*m_devices.cameras);
  // Set after a failed listing too: a failure at 0 seconds is not tried again at 10, but once the
  // lifetime is over.
  cache.last_refresh = now;
  log::debug(log::kLibTarget, "Device cache refreshed",
             {{"microphones", cache.microphones.size()}, {"cameras", cache.cameras.size()}});
}

bool MeetingDetector::check_devices_in_use(const MeetingDetectorConfig& config) {
  // Held to the end, because `cameras` below points into the cache and a refresh in between would
  // leave those pointers dangling.
  std::lock_guard lock(m_cache_mutex);
  // Microphones are asked before cameras, and the first device in use settles it.
  for (const auto& microphone : m_device_cache.microphones) {
    if (config.excluded_microphones.contains(microphone.id)) {
      log::trace(log::kLibTarget, "Microphone excluded, skipping", {{"device_id", microphone.id}});
      continue;
    }
    if (!m_devices.microphones->is_in_use(microphone.id)) {
      log::trace(log::kLibTarget, "Microphone is not in use", {{"device_id", microphone.id}});
      continue;
    }
    log::debug(log::kLibTarget, "Microphone is in use - meeting detected",
               {{"device_id", microphone.id}, {"name", microphone.name}});
    return true;
  }
  // Whether a camera is held takes a look at every process, so all cameras that count are asked at once.
  std::vector<const MediaDevice*> cameras;
  // Filled in step with `cameras`, so an index means the same device in both: with A, B and C
  // listed and B excluded, `ids` is A, C and the answer at index 1 is about C.
  std::vector<std::string> ids;
  for (const auto& camera : m_device_cache.cameras) {
    if (config.excluded_cameras.contains(camera.id)) {
      log::trace(log::kLibTarget, "Camera excluded, skipping", {{"device_id", camera.id}});
      continue;
    }
    cameras.push_back(&camera);
    ids.push_back(camera.id);
  }
  if (ids.empty()) {
    return false;
  }
  std::vector<bool> in_use = m_devices.cameras->in_use_by_another_application(ids);
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    // An answer shorter than the question counts as "not in use" for the cameras it leaves out.
    if (i >= in_use.size() || !in_use[i]) {
      log::trace(log::kLibTarget, "Camera is not in use", {{"device_id", cameras[i]->id}});
      continue;
    }
    log::debug(log::kLibTarget, "Camera is in use - meeting detected",
               {{"device_id", cameras[i]->id}, {"name", cameras[i]->name}});
    return true;
  }
  return false;
}

void MeetingDetector::store_decision(bool in_meeting) {
  // The lock covers both the send and the store: a receiver that calls is_in_meeting() on hearing
  // of the change waits until the flag is stored.
  std::lock_guard lock(m_flag_mutex);
  if (in_meeting == m_in_meeting) {
    return;
  }
  log::info(log::kLibTarget, "Meeting state changed", {{"in_meeting", in_meeting}});
  // Nobody listening loses the change; the flag is stored all the same.
  m_state_tx.send(in_meeting ? MeetingStateChange::Entered : MeetingStateChange::Exited);
  m_in_meeting = in_meeting;
}

}  // namespace halcyra
