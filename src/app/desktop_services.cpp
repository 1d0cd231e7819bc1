#include "app/desktop_services.h"

#include "platform/cameras.h"
#include "platform/idle_time.h"
#include "platform/microphones.h"
#include "presence/gamepad_activity.h"

namespace halcyra {

std::expected<std::unique_ptr<IdleDetector>, std::string> create_system_idle_detector() {
  auto system = platform::create_x11_idle_time();
  if (!system) {
    return std::unexpected(system.error());
  }
  // Controllers only matter when there is an idle time for them to shorten.
  start_gamepad_thread();
  return std::make_unique<SystemIdleDetector>(std::move(*system), gamepad_idle_duration);
}

MeetingDevices system_meeting_devices() {
  return {platform::create_pulse_microphones(), platform::create_v4l2_cameras()};
}

}  // namespace halcyra
