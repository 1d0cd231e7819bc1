#pragma once

// The pages' access to meeting detection: "is_in_meeting", "get_available_microphones",
// "get_available_cameras", "refresh_meeting_devices" and "get_meeting_detection_diagnostics". All run
// on the main thread and take no arguments. The device lists are read afresh from `devices`, backends of
// the commands' own (`meeting_device_users`), never the ones the detector polls nor its device cache, so
// that a command never waits behind the detector's poll; every device is listed, excluded or not, so
// that the settings page can offer it for exclusion.

#include "core/command_types.h"
#include "presence/meeting_detector.h"

namespace halcyra {

void register_meeting_commands(CommandRegistry& registry, MeetingDevices devices);

}  // namespace halcyra
