#pragma once

// Cameras (video-capture devices) and whether another program is using one.

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace halcyra::platform {

struct CameraDevice {
  std::string id;    // stays the same while the device is connected
  std::string name;  // display name; empty when the system has none
};

class Cameras {
 public:
  virtual ~Cameras() = default;

  // Every video-capture device; empty when none can be found.
  virtual std::vector<CameraDevice> list() = 0;
  // For each id, in the order given, whether another program holds that camera; false for an id that
  // is not found and when that cannot be told. One look at the system answers all of them.
  virtual std::vector<bool> in_use_by_another_application(const std::vector<std::string>& ids) = 0;

  bool is_in_use_by_another_application(std::string_view id) {
    return in_use_by_another_application({std::string(id)}).front();
  }
};

// Where the V4L2 cameras are looked for, and whose programs count. Tests point the roots at a folder
// laid out like /sys, /proc and /dev.
struct V4l2Roots {
  std::filesystem::path sys = "/sys";
  std::filesystem::path proc = "/proc";
  std::filesystem::path dev = "/dev";  // where the device nodes are; "held open" means open under this path
  pid_t own_pid = getpid();  // never counted: our own process holding a camera is not another application
  uid_t user = getuid();     // only this user's processes are looked at
};

// V4L2 capture devices from sysfs: nodes named video<N> that are the first node of their device (a
// webcam's further nodes carry metadata). The id is the device's path below <sys>/devices, which
// stays the same across restarts as long as the camera sits on the same port, and the node name for
// a device without one. A camera is in use while another process of the user has <dev>/video<N> open,
// as the links in <proc>/<pid>/fd show; no other process's file is ever opened.
//
// Reading every process's open files is the expensive part, so its answer is kept and reused while
// nothing has opened or closed a camera's device node since (the nodes are watched with inotify).
// Listing the cameras again forgets it, so it is read afresh at least as often as the device list.
// Where a node cannot be watched (no read access to it), the processes are read at every query.
std::unique_ptr<Cameras> create_v4l2_cameras(V4l2Roots roots = {});

}  // namespace halcyra::platform
