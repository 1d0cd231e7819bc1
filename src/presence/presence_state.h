#pragma once

// The part of the managed application state that presence detection owns: the idle monitor and the
// meeting detector. The meeting commands look this view up in the managed state.

#include <memory>

namespace halcyra {

class IdleMonitor;
class MeetingDetector;

struct PresenceState {
  // Idle detection; null when the display offers no idle time.
  std::shared_ptr<IdleMonitor> idle_monitor;
  std::shared_ptr<MeetingDetector> meeting_detector;
};

}  // namespace halcyra
