#include <fcntl.h>
#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

#include "core/file_io.h"
#include "core/unique_fd.h"
#include "platform/instance_channel.h"

namespace halcyra::platform {
namespace {

// Waiting calls the kernel keeps for us before a second launch finds the queue full.
constexpr int kCallQueueLength = 8;

// A socket address for `file`. A path too long for the address (the data folder can be deep) is reached
// through the folder's descriptor under /proc/self/fd, which the kernel resolves like the path itself;
// `folder` then holds that descriptor until the address has been used.
struct ChannelAddress {
  sockaddr_un address{};
  socklen_t length = 0;
  int folder = -1;

  ChannelAddress() = default;
  ChannelAddress(const ChannelAddress&) = delete;
  ChannelAddress& operator=(const ChannelAddress&) = delete;
  ~ChannelAddress() {
    if (folder >= 0) {
      ::close(folder);
    }
  }
};

bool fill_address(ChannelAddress& target, const std::string& text) {
  if (text.size() >= sizeof target.address.sun_path) {
    return false;
  }
  target.address.sun_family = AF_UNIX;
  std::memcpy(target.address.sun_path, text.c_str(), text.size() + 1);
  target.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
  return true;
}

std::expected<void, std::string> address_of(const std::filesystem::path& file, ChannelAddress& target) {
  if (fill_address(target, file.string())) {
    return {};
  }
  target.folder = ::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (target.folder < 0) {
    return std::unexpected(
        fmt::format("Cannot open {}: {}", file.parent_path().string(), os_error_text(errno)));
  }
  if (!fill_address(target, fmt::format("/proc/self/fd/{}/{}", target.folder, file.filename().string()))) {
    return std::unexpected(fmt::format("{} is too long for a socket address", file.string()));
  }
  return {};
}

std::optional<uid_t> peer_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
}

}  // namespace

std::expected<InstanceListener, std::string> InstanceListener::listen(
    int folder, const std::filesystem::path& socket_file) {
  // The socket is bound through the folder's descriptor, so it lands in the folder the lock checked.
  UniqueFd own_folder(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!own_folder) {
    return std::unexpected(
        fmt::format("Cannot open {}: {}", socket_file.parent_path().string(), os_error_text(errno)));
  }
  std::string name = socket_file.filename().string();
  ChannelAddress target;
  if (!fill_address(target, fmt::format("/proc/self/fd/{}/{}", own_folder.get(), name))) {
    return std::unexpected(fmt::format("{} is too long for a socket address", socket_file.string()));
  }
  // What is left is a copy's that ended (the lock says none runs), or something put there in its place.
  if (::unlinkat(own_folder.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    return std::unexpected(fmt::format("Cannot remove {}: {}", socket_file.string(), os_error_text(errno)));
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    return std::unexpected(fmt::format("Cannot make a socket: {}", os_error_text(errno)));
  }
  InstanceListener listener(std::move(own_folder), std::move(name), fd);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&target.address), target.length) != 0) {
    const int error = errno;
    listener.m_name.clear();  // not ours to remove
    return std::unexpected(
        fmt::format("Cannot listen on {}: {}", socket_file.string(), os_error_text(error)));
  }
  // The creation mask decides the mode the socket was made with; it is the user's alone. The data folder
  // keeps other users out already, and every call is checked for its user as well.
  if (::fchmodat(listener.m_folder.get(), listener.m_name.c_str(), 0600, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::listen(fd, kCallQueueLength) != 0) {
    return std::unexpected(
        fmt::format("Cannot listen on {}: {}", socket_file.string(), os_error_text(errno)));
  }
  return listener;
}

InstanceListener::InstanceListener(InstanceListener&& other) noexcept
    : m_folder(std::move(other.m_folder)),
      m_name(std::exchange(other.m_name, {})),
      m_fd(std::exchange(other.m_fd, -1)) {}

InstanceListener& InstanceListener::operator=(InstanceListener&& other) noexcept {
  if (this != &other) {
    close();
    m_folder = std::move(other.m_folder);
    m_name = std::exchange(other.m_name, {});
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

InstanceListener::~InstanceListener() {
  close();
}

void InstanceListener::close() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_name.empty() && m_folder) {
    ::unlinkat(m_folder.get(), m_name.c_str(), 0);
    m_name.clear();
  }
  m_folder.reset();
}

InstanceListener::Calls InstanceListener::take_calls() {
  Calls calls;
  while (m_fd >= 0) {
    const int call = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (call < 0) {
      if (errno == EINTR || errno == ECONNABORTED) {
        continue;
      }
      // EAGAIN: no call waits any more. Any other error (out of descriptors or memory) leaves the call
      // waiting.
      if (errno != EAGAIN) {
        calls.stalled = errno;
      }
      break;
    }
    if (peer_user(call) == ::getuid()) {
      ++calls.from_user;
    }
    ::close(call);
  }
  return calls;
}

std::expected<void, std::string> call_running_instance(const std::filesystem::path& socket_file) {
  ChannelAddress target;
  if (auto made = address_of(socket_file, target); !made) {
    return std::unexpected(made.error());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    return std::unexpected(fmt::format("Cannot make a socket: {}", os_error_text(errno)));
  }
  const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&target.address), target.length);
  const int error = errno;
  ::close(fd);
  if (connected != 0 && error != EAGAIN) {
    return std::unexpected(fmt::format("Cannot reach {}: {}", socket_file.string(), os_error_text(error)));
  }
  return {};
}

}  // namespace halcyra::platform
