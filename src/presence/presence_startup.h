#pragma once

// Presence detection as the set-up steps bring it up: the idle monitor when the desktop offers an idle
// time, then the meeting detector with the one receiver of its changes. The caller places both in the
// application state and later starts the meeting-state listener with the receiver.

#include <memory>

#include "core/broadcast.h"
#include "core/clock.h"
#include "core/task_runtime.h"
#include "presence/idle_monitor.h"
#include "presence/meeting_detector.h"

namespace halcyra {

class BreakScheduler;
struct AppSettings;

struct PresenceStart {
  // Null when the desktop offers no idle time.
  std::shared_ptr<IdleMonitor> idle_monitor;
  std::shared_ptr<MeetingDetector> meeting_detector;
  // Every meeting change from the detector's start on; for the meeting-state listener.
  Broadcast<MeetingStateChange>::Receiver meeting_changes;
};

// Creates the idle monitor from the settings' idle thresholds (logging a warning and going on without
// one when idle detection is not available), then the meeting detector from the settings' detection
// switch and exclusion lists, polling `devices`; both poll on `runtime` from now on. `clock` must
// outlive the runtime's tasks.
PresenceStart start_presence(const AppSettings& settings, std::shared_ptr<BreakScheduler> scheduler,
                             MeetingDevices devices, TaskRuntime& runtime, const Clock& clock,
                             const IdleDetectorFactory& make_idle_detector);

}  // namespace halcyra
