#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/cameras.h"
#include "platform/media_diagnostics.h"
#include "presence/media_device.h"
#include "support/temp_dir.h"

namespace halcyra::platform {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsbCamera = "pci0000:00/0000:00:14.0/usb1/1-6/1-6:1.0";
constexpr const char* kSecondUsbCamera = "pci0000:00/0000:00:14.0/usb1/1-7/1-7:1.0";

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A folder laid out like /sys and /proc on a machine with two webcams and a virtual camera.
class V4l2CamerasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A webcam: capture node video0 and its metadata node video1, as real sysfs has them (the class
    // entries are links into the device tree, and "device" leads to the USB interface).
    add_device_node("video0", kUsbCamera, "Integrated Camera: Integrated C\n", "0\n");
    add_device_node("video1", kUsbCamera, "Integrated Camera: Integrated C\n", "1\n");
    // A second webcam that gives no name.
    add_device_node("video2", kSecondUsbCamera, std::nullopt, "0\n");
    // A virtual camera with no device behind it.
    write(sys() / "devices/virtual/video4linux/video10/name", "Dummy video device\n");
    write(sys() / "devices/virtual/video4linux/video10/index", "0\n");
    fs::create_directory_symlink("../../devices/virtual/video4linux/video10",
                                 sys() / "class/video4linux/video10");
    // Entries that are no video capture nodes.
    fs::create_directories(sys() / "class/video4linux/video3x");
    fs::create_directories(sys() / "class/video4linux/v4l-subdev0");
    fs::create_directories(proc());
  }

  void add_device_node(const std::string& node, const std::string& device, std::optional<std::string> name,
                       const std::string& index) {
    fs::path real = sys() / "devices" / device / "video4linux" / node;
    fs::create_directories(real);
    if (name) {
      write(real / "name", *name);
    }
    write(real / "index", index);
    fs::create_directory_symlink("../..", real / "device");
    fs::create_directories(sys() / "class/video4linux");
    fs::create_directory_symlink(fs::relative(real, sys() / "class/video4linux"),
                                 sys() / "class/video4linux" / node);
  }

  // Process `pid` of the user holds these paths open.
  void add_process(pid_t pid, const std::vector<std::string>& open_paths) {
    fs::path fd_dir = proc() / std::to_string(pid) / "fd";
    fs::create_directories(fd_dir);
    int fd = 0;
    for (const auto& path : open_paths) {
      fs::create_symlink(path, fd_dir / std::to_string(fd++));
    }
  }

  std::unique_ptr<Cameras> cameras(uid_t user = getuid()) {
    return create_v4l2_cameras({.sys = sys(), .proc = proc(), .own_pid = kOwnPid, .user = user});
  }

  fs::path sys() const { return m_root.path() / "sys"; }
  fs::path proc() const { return m_root.path() / "proc"; }

  static constexpr pid_t kOwnPid = 1000;
  TempDir m_root;
};

TEST_F(V4l2CamerasTest, ListsTheFirstNodeOfEachDeviceInNumberOrder) {
  auto devices = enumerate_video_devices(*cameras());
  std::vector<MediaDevice> expected = {
      {kUsbCamera, "Integrated Camera: Integrated C", MediaDeviceType::Camera},
      {kSecondUsbCamera, "Camera 1", MediaDeviceType::Camera},
      {"video10", "Dummy video device", MediaDeviceType::Camera},
  };
  EXPECT_EQ(devices, expected);
}

TEST_F(V4l2CamerasTest, InUseWhenAnotherProcessOfTheUserHoldsTheNode) {
  add_process(4242, {"/dev/null", "socket:[12345]", "/dev/video2"});
  add_process(kOwnPid, {"/dev/video0"});                // ourselves: never counted
  add_process(4343, {"/dev/video1", "/dev/video10x"});  // the metadata node, and a longer name
  fs::create_directories(proc() / "self" / "fd");
  auto scan = cameras();
  EXPECT_TRUE(scan->is_in_use_by_another_application(kSecondUsbCamera));
  EXPECT_FALSE(scan->is_in_use_by_another_application(kUsbCamera));
  EXPECT_FALSE(scan->is_in_use_by_another_application("video10"));
  EXPECT_FALSE(scan->is_in_use_by_another_application("pci0000:00/unplugged"));
}

TEST_F(V4l2CamerasTest, ProcessesOfOtherUsersDoNotCount) {
  add_process(4242, {"/dev/video2"});
  EXPECT_FALSE(cameras(getuid() + 1)->is_in_use_by_another_application(kSecondUsbCamera));
}

TEST_F(V4l2CamerasTest, MissingFoldersMeanNoCamerasAndNoUse) {
  add_process(4242, {"/dev/video2"});
  fs::remove_all(proc());
  EXPECT_FALSE(cameras()->is_in_use_by_another_application(kSecondUsbCamera));
  EXPECT_TRUE(v4l2_sysfs_readable(sys()));
  fs::remove_all(sys());
  EXPECT_TRUE(cameras()->list().empty());
  EXPECT_FALSE(v4l2_sysfs_readable(sys()));
}

}  // namespace
}  // namespace halcyra::platform
