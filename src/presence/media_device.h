#pragma once

// Microphones and cameras as the meeting detection and the settings page see them.

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/declare.h"
#include "platform/cameras.h"
#include "platform/microphones.h"

namespace halcyra {

enum class MediaDeviceType { Microphone, Camera };

}  // namespace halcyra

template <>
struct halcyra::json::EnumTraits<halcyra::MediaDeviceType> {
  static constexpr std::string_view type_name = "MediaDeviceType";
  static constexpr std::array<std::string_view, 2> names{"microphone", "camera"};
};

namespace halcyra {

struct MediaDevice {
  std::string id;  // what the exclusion lists of the settings store
  std::string name;
  MediaDeviceType device_type = MediaDeviceType::Microphone;

  bool operator==(const MediaDevice&) const = default;
  static const json::RecordSchema<MediaDevice>& json_schema();
};

// Every audio input, named "Audio Device <number>" when the system gives it no name; or the error text.
std::expected<std::vector<MediaDevice>, std::string> enumerate_audio_devices(
    platform::Microphones& microphones);

// Every video-capture device, named "Camera <position from 0>" when the system gives it no name.
std::vector<MediaDevice> enumerate_video_devices(platform::Cameras& cameras);

}  // namespace halcyra
