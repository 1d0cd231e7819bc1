/*
 * Finds V4L2 cameras by reading sysfs, and tells whether another process has one open by reading
 * the symbolic links in proc. Both public calls begin with a fresh scan_nodes(), so nothing is
 * remembered between them and the id of an unplugged camera is simply not found. The scan pairs an
 * id with its node name; the in-use check turns that name into a /dev path and compares it with
 * the descriptor links of the user's other processes. A file system error shortens the list or
 * reads as not in use; it is not reported to the caller.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

#include "core/file_io.h"
#include "core/log.h"
#include "platform/cameras.h"

namespace halcyra::platform {
namespace {

namespace fs = std::filesystem;

// A number made of digits only; none for anything else (so names from the file system never reach a
// path unchecked).
std::optional<unsigned long> digits_value(std::string_view text) {
  // The empty check is needed because all_of holds for empty text. "12" passes; "", "-1" and "1a"
  // do not.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  unsigned long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone can still overflow unsigned long, which from_chars reports as an error.
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<unsigned long> video_node_number(std::string_view name) {
  constexpr std::string_view prefix = "video";
  if (!name.starts_with(prefix)) {
    return std::nullopt;
  }
  // "video10" gives 10; a bare "video" leaves empty text and gives none.
  return digits_value(name.substr(prefix.size()));
}

std::optional<std::string> read_attribute(const fs::path& path) {
  auto text = read_file(path);
  if (!text) {
    return std::nullopt;
  }
  // sysfs ends its values with a newline; left in place, "0\n" would differ from the "0"
  // scan_nodes() compares with, and first nodes would be dropped.
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) {
    text->pop_back();
  }
  return std::move(*text);
}

struct VideoNode {
  std::string node;  // "video0"
  CameraDevice device;
};

// Our own handles to directories, closed on every path out.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

DirPtr open_dir_at(int parent, const char* name) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    // fdopendir takes over the descriptor only when it succeeds.
    close(fd);
  }
  return DirPtr(dir);
}

class V4l2Cameras final : public Cameras {
 public:
  explicit V4l2Cameras(V4l2Roots roots) : m_roots(std::move(roots)) {}

  std::vector<CameraDevice> list() override {
    std::vector<CameraDevice> cameras;
    for (auto& node : scan_nodes()) {
      cameras.push_back(std::move(node.device));
    }
    return cameras;
  }

  bool is_in_use_by_another_application(std::string_view id) override {
    for (const auto& node : scan_nodes()) {
      if (node.device.id == id) {
        bool in_use = held_open_by_another_process("/dev/" + node.node);
        log::trace("halcyra_lib", "Checked camera for other processes holding it",
                   {{"uid", std::string(id)}, {"is_in_use_by_another", in_use}});
        return in_use;
      }
    }
    log::trace("halcyra_lib", "Camera device not found by UID", {{"uid", std::string(id)}});
    return false;
  }

 private:
  std::vector<VideoNode> scan_nodes() const {
    fs::path class_dir = m_roots.sys / "class" / "video4linux";
    std::vector<std::pair<unsigned long, std::string>> names;
    std::error_code error;
    // A missing class directory sets the error and ends the loop at once, which gives an empty
    // list.
    for (fs::directory_iterator it(class_dir, error), end; !error && it != end; it.increment(error)) {
      std::string name = it->path().filename().string();
      if (auto number = video_node_number(name)) {
        names.emplace_back(*number, std::move(name));
      }
    }
    // Ordered by number, so video2 comes before video10; ordering by text would swap them.
    std::sort(names.begin(), names.end());

    std::error_code devices_error;
    fs::path devices_root = fs::canonical(m_roots.sys / "devices", devices_error);
    std::vector<VideoNode> nodes;
    for (auto& [number, name] : names) {
      fs::path base = class_dir / name;
      // Only the first node of a device captures pictures; a webcam's further nodes carry metadata.
      if (auto index = read_attribute(base / "index"); index && *index != "0") {
        // An index that cannot be read keeps the node; only a readable value other than 0 drops
        // it.
        continue;
      }
      // The id starts as the node name and stays so unless the device path below replaces it.
      VideoNode node{name, {name, read_attribute(base / "name").value_or("")}};
      std::error_code device_error;
      fs::path device = fs::canonical(base / "device", device_error);
      if (!device_error && !devices_error) {
        std::string device_text = device.string();
        // The closing slash makes the prefix end at a whole folder name. With root /sys/devices,
        // the device /sys/devices/pci0/usb1 gets the id "pci0/usb1". Both paths are canonical, so
        // links in either cannot spoil the comparison.
        std::string root_text = devices_root.string() + "/";
        if (device_text.starts_with(root_text) && device_text.size() > root_text.size()) {
          node.device.id = device_text.substr(root_text.size());
        }
      }
      nodes.push_back(std::move(node));
    }
    return nodes;
  }

  // Reads where the file descriptors of the user's other processes lead; processes that end or turn
  // out unreadable meanwhile are skipped.
  bool held_open_by_another_process(const std::string& device_path) const {
    int proc_fd = open(m_roots.proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc_fd < 0) {
      return false;
    }
    DIR* raw = fdopendir(proc_fd);
    if (raw == nullptr) {
      close(proc_fd);
      return false;
    }
    // The DIR now owns proc_fd; the number stays usable for the calls relative to it as long as
    // this pointer lives.
    DirPtr proc(raw);
    char target[256];
    while (dirent* entry = readdir(proc.get())) {
      auto pid = digits_value(entry->d_name);
      if (!pid || static_cast<pid_t>(*pid) == m_roots.own_pid) {
        continue;
      }
      struct stat info {};
      // The owner of the <pid> folder stands for the user of the process.
      if (fstatat(proc_fd, entry->d_name, &info, 0) != 0 || info.st_uid != m_roots.user) {
        continue;
      }
      std::string fd_dir_name = std::string(entry->d_name) + "/fd";
      DirPtr fds = open_dir_at(proc_fd, fd_dir_name.c_str());
      if (!fds) {
        continue;
      }
      int fds_fd = dirfd(fds.get());
      while (dirent* fd_entry = readdir(fds.get())) {
        if (fd_entry->d_name[0] == '.') {
          continue;
        }
        // readlinkat adds no closing zero, so the length decides first: "/dev/video1" has 11
        // characters and cannot match the 12 of "/dev/video10".
        ssize_t length = readlinkat(fds_fd, fd_entry->d_name, target, sizeof target);
        if (length == static_cast<ssize_t>(device_path.size()) &&
            std::memcmp(target, device_path.data(), device_path.size()) == 0) {
          return true;
        }
      }
    }
    return false;
  }

  V4l2Roots m_roots;
};

}  // namespace

std::unique_ptr<Cameras> create_v4l2_cameras(V4l2Roots roots) {
  return std::make_unique<V4l2Cameras>(std::move(roots));
}

}  // namespace halcyra::platform
