#pragma once

// Microphones (audio inputs) and whether one is being recorded from.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace halcyra::platform {

struct AudioInput {
  std::string id;       // stays the same while the device is connected
  std::string name;     // display name; empty when the system has none
  std::uint32_t index;  // the sound server's number for the device
};

class Microphones {
 public:
  virtual ~Microphones() = default;

  // Every audio input in the sound server's order, or an error text.
  virtual std::expected<std::vector<AudioInput>, std::string> list() = 0;
  // Whether some program records from the input with this id; false when that cannot be told
  // (no such input, no sound server).
  virtual bool is_in_use(std::string_view id) = 0;
  // Whether the sound server behind these inputs answers (within the backend's time-out).
  virtual bool server_answers() = 0;
};

// Audio inputs of the PulseAudio-protocol server (PulseAudio itself or PipeWire's server for it):
// its sources except monitors of outputs, id = source name, in use while the source is running.
// One connection is kept and re-made after a failure; connecting and each query give up after
// `timeout`, since these queries also run on the main thread.
std::unique_ptr<Microphones> create_pulse_microphones(
    std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

// Whether a PulseAudio-protocol server answers within `timeout`.
bool pulse_server_answers(std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

}  // namespace halcyra::platform
