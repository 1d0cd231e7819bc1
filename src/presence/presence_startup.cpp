/*
 * Starts both detectors from one set of settings; only the idle monitor may report a failure,
 * which leaves its pointer null while the meeting detector is started all the same.
 */
#include "presence/presence_startup.h"

#include "core/log.h"
#include "engine/break_scheduler.h"
#include "settings/app_settings.h"

namespace halcyra {

PresenceStart start_presence(const AppSettings& settings, std::shared_ptr<BreakScheduler> scheduler,
                             MeetingDevices devices, TaskRuntime& runtime, const Clock& clock,
                             const IdleDetectorFactory& make_idle_detector) {
  PresenceStart started;
  // `scheduler` here and `devices` further down are moved away, so later steps must not use them.
  auto monitor = IdleMonitor::try_new(std::move(scheduler), idle_config_from(settings), runtime, clock,
                                      make_idle_detector);
  if (monitor) {
    started.idle_monitor = std::move(*monitor);
  } else {
    log::warn("halcyra_lib", "Idle detection not available on this platform", {{"error", monitor.error()}});
  }

  started.meeting_detector =
      MeetingDetector::start(meeting_detector_config_from(settings), std::move(devices), runtime, clock);
  started.meeting_changes = started.meeting_detector->subscribe();
  // These counts are the lengths of the settings' lists, before repeats are dropped: an id listed
  // twice logs 2, while the detector holds it once.
  log::info("halcyra_lib", "Meeting detector initialized",
            {{"enabled", settings.meeting_detection_enabled},
             {"excluded_microphones", settings.excluded_microphones.size()},
             {"excluded_cameras", settings.excluded_cameras.size()}});
  return started;
}

}  // namespace halcyra
