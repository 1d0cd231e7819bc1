#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "core/file_io.h"
#include "core/log.h"
#include "platform/cameras.h"
#include "platform/open_files.h"

namespace halcyra::platform {
namespace {

namespace fs = std::filesystem;

// A number made of digits only; none for anything else (so names from the file system never reach a
// path unchecked).
std::optional<unsigned long> digits_value(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  unsigned long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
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
  return digits_value(name.substr(prefix.size()));
}

std::optional<std::string> read_attribute(const fs::path& path) {
  auto text = read_file(path);
  if (!text) {
    return std::nullopt;
  }
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) {
    text->pop_back();
  }
  return std::move(*text);
}

struct VideoNode {
  std::string node;  // "video0"
  CameraDevice device;
};

// Tells whether a camera's device node was opened or closed (by anyone) since the last look, through an
// inotify watch on each node. Reading frames does not count; only opening and closing do.
class NodeWatch {
 public:
  NodeWatch() = default;
  NodeWatch(const NodeWatch&) = delete;
  NodeWatch& operator=(const NodeWatch&) = delete;
  ~NodeWatch() {
    if (m_fd >= 0) {
      close(m_fd);
    }
  }

  // Watches every one of `paths` not watched yet; false when one of them cannot be watched, in which
  // case nothing about them can be trusted to stay as it was.
  bool watch(const std::vector<std::string>& paths) {
    if (m_broken) {
      return false;
    }
    if (m_fd < 0) {
      m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (m_fd < 0) {
        m_broken = true;
        return false;
      }
    }
    bool all = true;
    for (const auto& path : paths) {
      if (m_by_path.contains(path)) {
        continue;
      }
      int watch = inotify_add_watch(
          m_fd, path.c_str(),
          IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
      if (watch < 0) {
        all = false;
        continue;
      }
      m_by_path[path] = watch;
      m_by_watch[watch] = path;
    }
    return all;
  }

  // Reads every event since the last call; true when there was any (a node opened, closed, changed,
  // removed, or events lost because too many came at once).
  bool drain() {
    if (m_fd < 0) {
      return true;
    }
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    while (true) {
      ssize_t length = read(m_fd, buffer, sizeof buffer);
      if (length < 0 && errno == EINTR) {
        continue;
      }
      if (length <= 0) {
        if (length < 0 && errno != EAGAIN) {
          // The watch itself failed: from now on every question goes to the processes.
          m_broken = true;
          changed = true;
        }
        return changed;
      }
      changed = true;
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if ((event->mask & IN_IGNORED) != 0) {
          // The node is gone (unplugged) and with it the watch; a node of that name made later is a new
          // file that needs a watch of its own.
          if (auto found = m_by_watch.find(event->wd); found != m_by_watch.end()) {
            m_by_path.erase(found->second);
            m_by_watch.erase(found);
          }
        }
      }
    }
  }

 private:
  int m_fd = -1;
  bool m_broken = false;
  std::map<std::string, int> m_by_path;
  std::map<int, std::string> m_by_watch;
};

class V4l2Cameras final : public Cameras {
 public:
  explicit V4l2Cameras(V4l2Roots roots) : m_roots(std::move(roots)) {}

  std::vector<CameraDevice> list() override {
    std::vector<CameraDevice> cameras;
    for (auto& node : scan_nodes()) {
      cameras.push_back(std::move(node.device));
    }
    // Whatever the watches may have missed (a descriptor handed from one process to another, say) is
    // put right at least as often as the device list is read.
    std::lock_guard lock(m_mutex);
    m_held.reset();
    return cameras;
  }

  std::vector<bool> in_use_by_another_application(const std::vector<std::string>& ids) override {
    std::vector<VideoNode> nodes = scan_nodes();
    std::vector<std::string> device_paths;
    for (const auto& node : nodes) {
      device_paths.push_back(device_path(node.node));
    }
    std::set<std::string> held = held_device_paths(device_paths);

    std::vector<bool> answers;
    answers.reserve(ids.size());
    for (const auto& id : ids) {
      auto node =
          std::find_if(nodes.begin(), nodes.end(), [&](const VideoNode& n) { return n.device.id == id; });
      if (node == nodes.end()) {
        log::trace("halcyra_lib", "Camera device not found by UID", {{"uid", id}});
        answers.push_back(false);
        continue;
      }
      bool in_use = held.contains(device_path(node->node));
      log::trace("halcyra_lib", "Checked camera for other processes holding it",
                 {{"uid", id}, {"is_in_use_by_another", in_use}});
      answers.push_back(in_use);
    }
    return answers;
  }

 private:
  std::string device_path(const std::string& node) const { return (m_roots.dev / node).string(); }

  // The device nodes among `paths` that another process of the user holds: the last reading of the
  // processes while no node was opened or closed since, else a new one.
  std::set<std::string> held_device_paths(const std::vector<std::string>& paths) {
    std::lock_guard lock(m_mutex);
    bool watched = m_watch.watch(paths);
    if (m_watch.drain()) {
      // An open is reported just before the opening process's descriptor table shows it, so the
      // reading right after the event may miss it: the next query reads the processes once more.
      m_rereads_due = 2;
    }
    if (!watched || !m_held || m_held_paths != paths || m_rereads_due > 0) {
      m_held = paths_held_open(m_roots.proc, paths, m_roots.own_pid, m_roots.user);
      m_held_paths = paths;
      if (m_rereads_due > 0) {
        --m_rereads_due;
      }
    }
    std::set<std::string> held = *m_held;
    if (!watched) {
      m_held.reset();
    }
    return held;
  }

  std::vector<VideoNode> scan_nodes() const {
    fs::path class_dir = m_roots.sys / "class" / "video4linux";
    std::vector<std::pair<unsigned long, std::string>> names;
    std::error_code error;
    for (fs::directory_iterator it(class_dir, error), end; !error && it != end; it.increment(error)) {
      std::string name = it->path().filename().string();
      if (auto number = video_node_number(name)) {
        names.emplace_back(*number, std::move(name));
      }
    }
    std::sort(names.begin(), names.end());

    std::error_code devices_error;
    fs::path devices_root = fs::canonical(m_roots.sys / "devices", devices_error);
    std::vector<VideoNode> nodes;
    for (auto& [number, name] : names) {
      fs::path base = class_dir / name;
      // Only the first node of a device captures pictures; a webcam's further nodes carry metadata.
      if (auto index = read_attribute(base / "index"); index && *index != "0") {
        continue;
      }
      VideoNode node{name, {name, read_attribute(base / "name").value_or("")}};
      std::error_code device_error;
      fs::path device = fs::canonical(base / "device", device_error);
      if (!device_error && !devices_error) {
        std::string device_text = device.string();
        std::string root_text = devices_root.string() + "/";
        if (device_text.starts_with(root_text) && device_text.size() > root_text.size()) {
          node.device.id = device_text.substr(root_text.size());
        }
      }
      nodes.push_back(std::move(node));
    }
    return nodes;
  }

  V4l2Roots m_roots;

  std::mutex m_mutex;
  NodeWatch m_watch;
  std::optional<std::set<std::string>> m_held;  // none: read the processes at the next query
  std::vector<std::string> m_held_paths;        // the device nodes `m_held` covers
  int m_rereads_due = 0;
};

}  // namespace

std::unique_ptr<Cameras> create_v4l2_cameras(V4l2Roots roots) {
  return std::make_unique<V4l2Cameras>(std::move(roots));
}

}  // namespace halcyra::platform
