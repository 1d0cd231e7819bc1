/*
 * Lists microphones and cameras as MediaDevice records and describes their JSON form. Both
 * functions move ids and names out of the platform's list and fill in a name where it is empty;
 * only the microphone listing can report an error.
 */
#include "presence/media_device.h"

#include <fmt/format.h>

#include "core/json/record.h"
#include "core/log.h"

namespace halcyra {

const json::RecordSchema<MediaDevice>& MediaDevice::json_schema() {
  // Built once, on the first call, and shared by reference afterwards.
  static const json::RecordSchema<MediaDevice> schema(
      "MediaDevice", {
                         json::field("id", &MediaDevice::id),
                         json::field("name", &MediaDevice::name),
                         json::field("deviceType", &MediaDevice::device_type),
                     });
  return schema;
}

std::expected<std::vector<MediaDevice>, std::string> enumerate_audio_devices(
    platform::Microphones& microphones) {
  auto inputs = microphones.list();
  if (!inputs) {
    return std::unexpected(inputs.error());
  }
  std::vector<MediaDevice> devices;
  devices.reserve(inputs->size());
  for (auto& input : *inputs) {
    // The number is the index the platform reports, not the position in this list.
    std::string name =
        input.name.empty() ? fmt::format("Audio Device {}", input.index) : std::move(input.name);
    devices.push_back({std::move(input.id), std::move(name), MediaDeviceType::Microphone});
  }
  return devices;
}

std::vector<MediaDevice> enumerate_video_devices(platform::Cameras& cameras) {
  auto found = cameras.list();
  std::vector<MediaDevice> devices;
  devices.reserve(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    // The position counts named cameras too: a nameless one after a single named one becomes
    // "Camera 1".
    std::string name = found[i].name.empty() ? fmt::format("Camera {}", i) : std::move(found[i].name);
    devices.push_back({std::move(found[i].id), std::move(name), MediaDeviceType::Camera});
  }
  log::debug("halcyra_lib", "Found video devices", {{"count", devices.size()}});
  return devices;
}

}  // namespace halcyra
