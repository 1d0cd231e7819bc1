/*
 * Gathers three independent signs of what meeting detection can use on this machine and gives the
 * records their JSON names.
 */
#include "presence/meeting_diagnostics.h"

#include "core/json/record.h"
#include "platform/media_diagnostics.h"

namespace halcyra {

const json::RecordSchema<LinuxMeetingDetectionDiagnostics>& LinuxMeetingDetectionDiagnostics::json_schema() {
  using D = LinuxMeetingDetectionDiagnostics;
  // Built on the first call and shared by later ones, which is why a reference can be returned.
  static const json::RecordSchema<D> schema("LinuxMeetingDetectionDiagnostics",
                                            {
                                                json::field("pwDumpAvailable", &D::pw_dump_available),
                                                json::field("pactlAvailable", &D::pactl_available),
                                                json::field("v4l2SysfsAvailable", &D::v4l2_sysfs_available),
                                            });
  return schema;
}

const json::RecordSchema<MeetingDetectionDiagnostics>& MeetingDetectionDiagnostics::json_schema() {
  using D = MeetingDetectionDiagnostics;
  // GCC in its GNU modes predefines `linux` as a macro, so a member of that bare name would not
  // compile there.
  static const json::RecordSchema<D> schema("MeetingDetectionDiagnostics",
                                            {
                                                json::field("supported", &D::supported),
                                                json::field("linux", &D::linux_details),
                                            });
  return schema;
}

MeetingDetectionDiagnostics meeting_detection_diagnostics(platform::Microphones& microphones) {
  // Filled by position, in the order PipeWire, PulseAudio, V4L2; as all three are bool, a swap
  // would compile unnoticed. `supported` is true even when all three looks fail.
  return {true,
          LinuxMeetingDetectionDiagnostics{platform::pipewire_server_running(), microphones.server_answers(),
                                           platform::v4l2_sysfs_readable()}};
}

}  // namespace halcyra
