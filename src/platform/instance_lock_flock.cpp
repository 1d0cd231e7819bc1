#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/file_io.h"
#include "platform/instance_lock.h"

namespace halcyra::platform {
namespace {

// Missing folders are made the XDG way: private to the user (0700), whatever the creation mask says.
std::expected<void, std::string> make_folder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0) {
    ::chmod(folder.c_str(), 0700);
    return {};
  }
  if (errno == ENOENT) {
    // A missing parent (a first start on a fresh account): make it the same way.
    if (auto parent = make_folder(folder.parent_path()); !parent) {
      return parent;
    }
    if (::mkdir(folder.c_str(), 0700) == 0) {
      ::chmod(folder.c_str(), 0700);
      return {};
    }
    if (errno == EEXIST) {
      return {};
    }
  } else if (errno == EEXIST) {
    return {};
  }
  return std::unexpected(fmt::format("Cannot create {}: {}", folder.string(), os_error_text(errno)));
}

// The lock's folder, found or made: a folder of this user (it may be reached through a link, as a data folder
// kept elsewhere is) that nobody else may write to. Anyone who could write there could remove the lock
// file and make a new one, and the next copy would then lock that one beside a running copy. A folder of
// ours that others may write to is closed to them; a folder of someone else's is refused.
std::expected<void, std::string> ensure_own_folder(const std::filesystem::path& folder) {
  if (auto made = make_folder(folder); !made) {
    return made;
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    return std::unexpected(fmt::format("Cannot inspect {}: {}", folder.string(), os_error_text(errno)));
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    return std::unexpected(fmt::format("{} is not a folder of this user", folder.string()));
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
      ::chmod(folder.c_str(), info.st_mode & 07777 & ~(S_IWGRP | S_IWOTH)) != 0) {
    return std::unexpected(fmt::format("{} may be written by other users and cannot be closed to them: {}",
                                       folder.string(), os_error_text(errno)));
  }
  return {};
}

}  // namespace

std::expected<int, std::string> InstanceLock::open_and_lock(const std::filesystem::path& file) {
  if (auto folder = ensure_own_folder(file.parent_path()); !folder) {
    return std::unexpected(folder.error());
  }
  // Close-on-exec: a program started from here, or this program re-executed, never holds our lock.
  // Non-blocking: something other than a file in its place must not hold the start up before the check.
  const int fd =
      ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) {
    return std::unexpected(fmt::format("Cannot open {}: {}", file.string(), os_error_text(errno)));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
    ::close(fd);
    return std::unexpected(fmt::format("{} is not a regular file of this user", file.string()));
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      return -1;
    }
    return std::unexpected(fmt::format("Cannot lock {}: {}", file.string(), os_error_text(error)));
  }
  return fd;
}

std::expected<std::optional<InstanceLock>, std::string> InstanceLock::try_acquire(
    const std::filesystem::path& file) {
  auto fd = open_and_lock(file);
  if (!fd) {
    return std::unexpected(fd.error());
  }
  if (*fd < 0) {
    return std::optional<InstanceLock>();
  }
  return std::optional<InstanceLock>(InstanceLock(file, *fd));
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_file(std::move(other.m_file)), m_fd(std::exchange(other.m_fd, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    release();
    m_file = std::move(other.m_file);
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  release();
}

void InstanceLock::release() {
  if (m_fd >= 0) {
    // Closing the only descriptor of the open file drops the lock.
    ::close(m_fd);
    m_fd = -1;
  }
}

std::expected<bool, std::string> InstanceLock::reacquire() {
  if (m_fd >= 0) {
    return true;
  }
  auto fd = open_and_lock(m_file);
  if (!fd) {
    return std::unexpected(fd.error());
  }
  m_fd = *fd;
  return m_fd >= 0;
}

}  // namespace halcyra::platform
