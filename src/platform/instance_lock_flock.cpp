#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/file_io.h"
#include "core/log.h"
#include "platform/instance_lock.h"

namespace halcyra::platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::string mode_text(mode_t mode) {
  return fmt::format("{:04o}", mode & 07777);
}

// The folder, opened; a missing one is made the XDG way: private to the user (0700), whatever the creation
// mask says, and so are its missing parents (a first start on a fresh account). A folder made here is made
// and opened through the descriptor of the folder above it, without following a link, so that its mode is
// set on the folder just made.
std::expected<UniqueFd, std::string> open_or_make(const std::filesystem::path& folder) {
  UniqueFd found(::open(folder.c_str(), kFolderFlags));
  if (found) {
    return found;
  }
  if (errno != ENOENT || !folder.has_filename()) {
    return std::unexpected(fmt::format("Cannot open {}: {}", folder.string(), os_error_text(errno)));
  }
  auto above = open_or_make(folder.has_parent_path() ? folder.parent_path() : std::filesystem::path("."));
  if (!above) {
    return above;
  }
  const std::string name = folder.filename().string();
  bool made = ::mkdirat(above->get(), name.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) {
    return std::unexpected(fmt::format("Cannot create {}: {}", folder.string(), os_error_text(errno)));
  }
  UniqueFd opened(::openat(above->get(), name.c_str(), kFolderFlags | (made ? O_NOFOLLOW : 0)));
  if (!opened) {
    return std::unexpected(fmt::format("Cannot open {}: {}", folder.string(), os_error_text(errno)));
  }
  if (made) {
    ::fchmod(opened.get(), 0700);
  }
  return opened;
}

}  // namespace

// Anyone who could write in the lock's folder could remove the lock file and make a new one, and the next
// copy would then lock that one beside a running copy. A folder of ours that others may write to is closed
// to them; a folder of someone else's is refused.
std::expected<UniqueFd, std::string> open_own_folder(const std::filesystem::path& folder,
                                                     const std::function<void()>& opened) {
  auto fd = open_or_make(folder);
  if (!fd) {
    return fd;
  }
  if (opened) {
    opened();
  }
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) {
    return std::unexpected(fmt::format("Cannot inspect {}: {}", folder.string(), os_error_text(errno)));
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    return std::unexpected(fmt::format("{} is not a folder of this user", folder.string()));
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
    return fd;
  }
  const mode_t closed = info.st_mode & 07777 & ~(S_IWGRP | S_IWOTH);
  if (::fchmod(fd->get(), closed) == 0) {
    log::warn(
        log::kLibTarget, "Closed the data folder to other users' writes",
        {{"path", folder.string()}, {"old_mode", mode_text(info.st_mode)}, {"new_mode", mode_text(closed)}});
    return fd;
  }
  if (errno == EROFS) {
    // Nobody writes to a folder mounted read-only.
    return fd;
  }
  return std::unexpected(fmt::format("{} may be written by other users and cannot be closed to them: {}",
                                     folder.string(), os_error_text(errno)));
}

std::expected<InstanceLock::Opened, std::string> InstanceLock::open_and_lock(
    const std::filesystem::path& file) {
  auto folder = open_own_folder(file.parent_path());
  if (!folder) {
    return std::unexpected(folder.error());
  }
  const std::string name = file.filename().string();
  // Close-on-exec: a program started from here, or this program re-executed, never holds our lock.
  // Non-blocking: something other than a file in its place must not hold the start up before the check.
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  UniqueFd lock(::openat(folder->get(), name.c_str(), O_RDWR | O_CREAT | kFlags, 0600));
  if (!lock && (errno == EROFS || errno == EACCES)) {
    // A data folder mounted read-only (or a lock file the user made read-only): flock() needs no write
    // access, so an existing file is locked all the same. The program then runs, and each save fails
    // with its own message.
    const int refused = errno;
    lock.reset(::openat(folder->get(), name.c_str(), O_RDONLY | kFlags));
    if (lock) {
      log::warn(log::kLibTarget, "The lock file cannot be written; it is locked read-only",
                {{"path", file.string()}, {"error", os_error_text(refused)}});
    } else if (errno == ENOENT) {
      errno = refused;
    }
  }
  if (!lock) {
    return std::unexpected(fmt::format("Cannot open {}: {}", file.string(), os_error_text(errno)));
  }
  struct stat info {};
  if (::fstat(lock.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
    return std::unexpected(fmt::format("{} is not a regular file of this user", file.string()));
  }
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return Opened{std::move(*folder), UniqueFd()};
    }
    return std::unexpected(fmt::format("Cannot lock {}: {}", file.string(), os_error_text(errno)));
  }
  return Opened{std::move(*folder), std::move(lock)};
}

std::expected<std::optional<InstanceLock>, std::string> InstanceLock::try_acquire(
    const std::filesystem::path& file) {
  auto opened = open_and_lock(file);
  if (!opened) {
    return std::unexpected(opened.error());
  }
  if (!opened->lock) {
    return std::optional<InstanceLock>();
  }
  return std::optional<InstanceLock>(InstanceLock(file, std::move(*opened)));
}

void InstanceLock::release() {
  // Closing the only descriptor of the open file drops the lock.
  m_lock.reset();
  m_folder.reset();
}

std::expected<bool, std::string> InstanceLock::reacquire() {
  if (m_lock) {
    return true;
  }
  auto opened = open_and_lock(m_file);
  if (!opened) {
    return std::unexpected(opened.error());
  }
  if (!opened->lock) {
    return false;
  }
  m_folder = std::move(opened->folder);
  m_lock = std::move(opened->lock);
  return true;
}

}  // namespace halcyra::platform
