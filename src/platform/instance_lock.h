#pragma once

// The lock that lets one copy of the program run on a data folder at a time: an exclusive flock() on a
// file in that folder. The kernel drops the lock when its holder ends, however it ends, so a crash never
// leaves a stale lock behind.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace halcyra::platform {

class InstanceLock {
 public:
  // Takes the lock on `file`, creating it (0600) and its folders (0700) when missing. None when another
  // holder has it; an error when the file cannot be opened or locked, when it is not a regular file of the
  // user's own (it is never followed through a symbolic link), or when its folder is not the user's. A
  // folder of the user's that others may write to is first closed to them (its group and other write
  // permissions are removed): there, anyone could swap the file for another and the lock would hold
  // nothing.
  static std::expected<std::optional<InstanceLock>, std::string> try_acquire(
      const std::filesystem::path& file);

  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();

  const std::filesystem::path& file() const { return m_file; }
  bool held() const { return m_fd >= 0; }

  // Lets go of the lock (a second call does nothing).
  void release();
  // Takes the lock again after release(): true when taken, false when someone else took it meanwhile.
  std::expected<bool, std::string> reacquire();

 private:
  InstanceLock(std::filesystem::path file, int fd) : m_file(std::move(file)), m_fd(fd) {}
  // The descriptor of the locked file, -1 when another holder has it.
  static std::expected<int, std::string> open_and_lock(const std::filesystem::path& file);

  std::filesystem::path m_file;
  int m_fd = -1;
};

}  // namespace halcyra::platform
