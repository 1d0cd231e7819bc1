#pragma once

// The presence services of this desktop, built from the platform's real backends. They live here, at the
// top, so that presence detection and its tests see only the platform's interfaces and never link the X
// and sound-server client libraries.

#include <expected>
#include <memory>
#include <string>

#include "presence/idle_detector.h"
#include "presence/meeting_detector.h"

namespace halcyra {

// The detector of this desktop: the X display's idle time combined with the process-wide game-controller
// activity, whose thread it starts. Fails when the display offers no idle time (no X display, or one
// without the XScreenSaver extension); then there is no idle detection.
std::expected<std::unique_ptr<IdleDetector>, std::string> create_system_idle_detector();

// PulseAudio-protocol inputs and V4L2 cameras of this machine.
MeetingDevices system_meeting_devices();

}  // namespace halcyra
