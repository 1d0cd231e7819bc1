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
  // Whether another program holds the camera with this id; false when that cannot be told.
  virtual bool is_in_use_by_another_application(std::string_view id) = 0;
};

// Where the V4L2 cameras are looked for, and whose programs count. Tests point the roots at a folder
// laid out like /sys and /proc.
struct V4l2Roots {
  std::filesystem::path sys = "/sys";
  std::filesystem::path proc = "/proc";
  pid_t own_pid = getpid();  // never counted: our own process holding a camera is not another application
  uid_t user = getuid();     // only this user's processes are looked at
};

// V4L2 capture devices from sysfs: nodes named video<N> that are the first node of their device (a
// webcam's further nodes carry metadata). The id is the device's path below <sys>/devices, which
// stays the same across restarts as long as the camera sits on the same port, and the node name for
// a device without one. A camera is in use while another process of the user has its device node
// open, as the links in <proc>/<pid>/fd show; no other process's file is ever opened.
std::unique_ptr<Cameras> create_v4l2_cameras(V4l2Roots roots = {});

}  // namespace halcyra::platform
