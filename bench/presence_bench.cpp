// Cost of the presence queries that run on a timer: one idle-time query (every 3 seconds) and one
// meeting poll (every 10 seconds), with the real backends of this machine where it has them. Run it
// under an X display and with a sound server for the full picture; without them the affected
// benchmark says so instead of measuring a stand-in.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/cameras.h"
#include "platform/idle_time.h"
#include "platform/microphones.h"
#include "presence/meeting_detector.h"

namespace halcyra {
namespace {

void BM_IdleQuery(benchmark::State& state) {
  auto idle = platform::create_x11_idle_time();
  if (!idle) {
    state.SkipWithError(idle.error().c_str());
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize((*idle)->idle_time());
  }
}
BENCHMARK(BM_IdleQuery);

// A steady-state poll: the device lists are cached (they are refreshed once a minute), so a poll asks
// the sound server about each microphone and, when none is in use, scans for processes holding a camera.
void BM_MeetingPoll(benchmark::State& state) {
  auto devices = MeetingDevices::system();
  auto microphones = devices.microphones->list();
  if (!microphones) {
    state.SkipWithError(microphones.error().c_str());
    return;
  }
  MeetingDetector detector({.enabled = true}, devices);
  detector.poll_once();
  for (auto _ : state) {
    detector.poll_once();
  }
  state.SetLabel(std::to_string(microphones->size()) + " microphones, " +
                 std::to_string(devices.cameras->list().size()) + " cameras");
}
BENCHMARK(BM_MeetingPoll)->Unit(benchmark::kMicrosecond);

// The camera part of a poll on a machine with one camera that nobody holds: the sysfs side comes from a
// small folder, the process side is this machine's real /proc, which is where the time goes.
void BM_CameraInUseScan(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "halcyra-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  std::filesystem::path sys = pattern;
  std::filesystem::create_directories(sys / "class/video4linux/video0");
  std::ofstream(sys / "class/video4linux/video0/name") << "Camera\n";
  auto cameras = platform::create_v4l2_cameras({.sys = sys});
  std::size_t processes = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    processes += entry.path().filename().string().find_first_not_of("0123456789") == std::string::npos;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(cameras->is_in_use_by_another_application("video0"));
  }
  state.SetLabel(std::to_string(processes) + " processes");
  std::filesystem::remove_all(sys);
}
BENCHMARK(BM_CameraInUseScan)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace halcyra
