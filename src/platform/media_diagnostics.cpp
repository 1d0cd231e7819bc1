/*
 * Works out where a PipeWire client would look for its server, then tries to connect, since a
 * socket file can outlive its server. Failures come back as no path or false, without a reason.
 */
#include "platform/media_diagnostics.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace halcyra::platform {
namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
}

}  // namespace

std::optional<std::filesystem::path> pipewire_socket_path() {
  std::string name = environment("PIPEWIRE_REMOTE").value_or("pipewire-0");
  if (name.starts_with('/')) {
    return std::filesystem::path(name);
  }
  auto folder = environment("PIPEWIRE_RUNTIME_DIR");
  if (!folder) {
    folder = environment("XDG_RUNTIME_DIR");
  }
  if (!folder) {
    return std::nullopt;
  }
  // With only XDG_RUNTIME_DIR=/run/user/1000 set, this gives /run/user/1000/pipewire-0.
  return std::filesystem::path(*folder) / name;
}

bool unix_socket_accepts(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The comparison keeps one byte for the ending zero, which the zeroed address supplies: Linux's
  // 108-byte sun_path takes at most 107 bytes of path.
  if (text.empty() || text.size() >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, text.data(), text.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  bool accepted = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return accepted;
}

bool pipewire_server_running() {
  auto path = pipewire_socket_path();
  return path && unix_socket_accepts(*path);
}

bool v4l2_sysfs_readable(const std::filesystem::path& sys_root) {
  // Opening the folder is the whole test, so an empty one, with no video device, still gives true.
  DIR* dir = opendir((sys_root / "class" / "video4linux").c_str());
  if (dir == nullptr) {
    return false;
  }
  closedir(dir);
  return true;
}

}  // namespace halcyra::platform
