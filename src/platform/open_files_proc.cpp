#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/unique_fd.h"
#include "platform/open_files.h"

namespace halcyra::platform {
namespace {

// A process id made of digits only; none for any other name in /proc.
std::optional<pid_t> pid_of(std::string_view name) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  pid_t pid = 0;
  auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc{} || end != name.data() + name.size()) {
    return std::nullopt;
  }
  return pid;
}

// Calls `visit` with the name of every entry of the open directory until it answers false. Reads the
// entries in large batches straight from the kernel: the directory stream functions would add system
// calls of their own for every one of the hundreds of directories a scan opens.
template <typename Visit>
void for_each_entry(int directory, std::vector<char>& buffer, Visit&& visit) {
  while (true) {
    ssize_t length = getdents64(directory, buffer.data(), buffer.size());
    if (length <= 0) {
      return;
    }
    for (ssize_t offset = 0; offset < length;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + offset);
      offset += entry->d_reclen;
      if (!visit(static_cast<const char*>(entry->d_name))) {
        return;
      }
    }
  }
}

}  // namespace

std::set<std::string> paths_held_open(const std::filesystem::path& proc,
                                      const std::vector<std::string>& paths, pid_t own_pid, uid_t user) {
  std::set<std::string> held;
  if (paths.empty()) {
    return held;
  }
  UniqueFd proc_fd(open(proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!proc_fd) {
    return held;
  }
  std::vector<char> processes(32 * 1024);
  std::vector<char> descriptors(32 * 1024);
  // A link longer than every path cannot match; one byte more tells a longer link from an equal one.
  std::size_t longest = 0;
  for (const auto& path : paths) {
    longest = std::max(longest, path.size());
  }
  std::vector<char> target(longest + 1);

  for_each_entry(proc_fd.get(), processes, [&](const char* name) {
    auto pid = pid_of(name);
    if (!pid || *pid == own_pid) {
      return true;
    }
    struct stat info {};
    if (fstatat(proc_fd.get(), name, &info, 0) != 0 || info.st_uid != user) {
      return true;
    }
    std::string fd_dir = std::string(name) + "/fd";
    UniqueFd fds(openat(proc_fd.get(), fd_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fds) {
      return true;
    }
    for_each_entry(fds.get(), descriptors, [&](const char* fd_name) {
      if (fd_name[0] == '.') {
        return true;
      }
      ssize_t length = readlinkat(fds.get(), fd_name, target.data(), target.size());
      if (length <= 0 || static_cast<std::size_t>(length) > longest) {
        return true;
      }
      std::string_view link(target.data(), static_cast<std::size_t>(length));
      for (const auto& path : paths) {
        if (link == path) {
          held.insert(path);
        }
      }
      return held.size() < paths.size();
    });
    return held.size() < paths.size();
  });
  return held;
}

}  // namespace halcyra::platform
