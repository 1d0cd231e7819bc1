// Cost of the presence queries that run on a timer: one idle-time query (every 3 seconds) and one
// meeting poll (every 10 seconds), with the real backends of this machine where it has them. Run it
// under an X display and with a sound server for the full picture; without them the affected
// benchmark says so instead of measuring a stand-in.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/desktop_services.h"
#include "platform/cameras.h"
#include "platform/idle_time.h"
#include "platform/microphones.h"
#include "platform/open_files.h"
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

std::size_t process_count() {
  std::size_t processes = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    processes += entry.path().filename().string().find_first_not_of("0123456789") == std::string::npos;
  }
  return processes;
}

// A folder laid out like /sys and /dev with one camera, video0, whose node is a plain file.
class CameraFolder {
 public:
  CameraFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halcyra-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      m_root = pattern;
      std::filesystem::create_directories(m_root / "sys/class/video4linux/video0");
      std::ofstream(m_root / "sys/class/video4linux/video0/name") << "Camera\n";
      std::filesystem::create_directories(m_root / "dev");
      std::ofstream(m_root / "dev/video0") << "";
    }
  }
  ~CameraFolder() {
    if (!m_root.empty()) {
      std::filesystem::remove_all(m_root);
    }
  }
  bool ready() const { return !m_root.empty(); }
  std::filesystem::path sys() const { return m_root / "sys"; }
  std::filesystem::path dev() const { return m_root / "dev"; }

 private:
  std::filesystem::path m_root;
};

// A steady-state poll: the device lists are cached (they are refreshed once a minute), so a poll asks
// the sound server about each microphone and, when none is in use, whether a camera is held. A machine
// without a camera of its own gets one from a small sysfs folder, so that the camera part is measured
// too (against this machine's real processes).
void BM_MeetingPoll(benchmark::State& state) {
  auto devices = system_meeting_devices();
  auto microphones = devices.microphones->list();
  if (!microphones) {
    state.SkipWithError(microphones.error().c_str());
    return;
  }
  CameraFolder folder;
  std::string camera_note;
  if (devices.cameras->list().empty() && folder.ready()) {
    devices.cameras = platform::create_v4l2_cameras({.sys = folder.sys(), .dev = folder.dev()});
    camera_note = " (from a folder)";
  }
  MeetingDetector detector({.enabled = true}, devices);
  detector.poll_once();
  for (auto _ : state) {
    detector.poll_once();
  }
  state.SetLabel(std::to_string(microphones->size()) + " microphones, " +
                 std::to_string(devices.cameras->list().size()) + " cameras" + camera_note + ", " +
                 std::to_string(process_count()) + " processes");
}
BENCHMARK(BM_MeetingPoll)->Unit(benchmark::kMicrosecond);

// The camera part of a steady-state poll on a machine with one camera that nobody holds: the sysfs
// side comes from a small folder, the process side is this machine's real /proc. The node is watched
// and nothing opens it, so the poll reuses the last reading of the processes.
void BM_CameraInUseQuery(benchmark::State& state) {
  CameraFolder folder;
  if (!folder.ready()) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  auto cameras = platform::create_v4l2_cameras({.sys = folder.sys(), .dev = folder.dev()});
  for (auto _ : state) {
    benchmark::DoNotOptimize(cameras->is_in_use_by_another_application("video0"));
  }
  state.SetLabel(std::to_string(process_count()) + " processes");
}
BENCHMARK(BM_CameraInUseQuery)->Unit(benchmark::kMicrosecond);

// One full reading of which processes hold the camera's node: what a poll costs after the node was
// opened or closed, after the device list was read again (once a minute), and at every poll where the
// node cannot be watched.
void BM_CameraProcessScan(benchmark::State& state) {
  std::vector<std::string> nodes{"/dev/video0"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::paths_held_open("/proc", nodes, getpid(), getuid()));
  }
  state.SetLabel(std::to_string(process_count()) + " processes");
}
BENCHMARK(BM_CameraProcessScan)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace halcyra
