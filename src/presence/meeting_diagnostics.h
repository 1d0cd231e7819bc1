#pragma once

// What the settings page shows about meeting detection on this machine.

#include <optional>

#include "core/json/declare.h"
#include "platform/microphones.h"

namespace halcyra {

struct LinuxMeetingDetectionDiagnostics {
  bool pw_dump_available = false;     // a PipeWire server is running
  bool pactl_available = false;       // a PulseAudio-protocol server answers
  bool v4l2_sysfs_available = false;  // the V4L2 devices can be listed from sysfs

  bool operator==(const LinuxMeetingDetectionDiagnostics&) const = default;
  static const json::RecordSchema<LinuxMeetingDetectionDiagnostics>& json_schema();
};

struct MeetingDetectionDiagnostics {
  bool supported = false;
  std::optional<LinuxMeetingDetectionDiagnostics> linux_details;

  bool operator==(const MeetingDetectionDiagnostics&) const = default;
  static const json::RecordSchema<MeetingDetectionDiagnostics>& json_schema();
};

// Looks at this machine's sound servers (the PulseAudio-protocol one through `microphones`) and V4L2
// folder; runs no program. It may wait up to a short time-out for the sound server.
MeetingDetectionDiagnostics meeting_detection_diagnostics(platform::Microphones& microphones);

}  // namespace halcyra
