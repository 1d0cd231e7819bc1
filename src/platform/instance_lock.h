#pragma once

// The lock that lets one copy of the program run on a data folder at a time: an exclusive flock() on a
// file in that folder. The kernel drops the lock when its holder ends, however it ends, so a crash never
// leaves a stale lock behind.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/unique_fd.h"

namespace halcyra::platform {

// The lock's folder, found or made (missing folders are made 0700), and opened once. It may be reached
// through a link, as a data folder kept elsewhere is; it must be a folder of this user, and one of the
// user's that others may write to is first closed to them (its group and other write permissions are
// removed, and a record says so). Everything after the open (the check, the change of its mode, the files
// made in it) goes through the descriptor, so a path re-pointed meanwhile redirects nothing. `opened`, when
// given, runs right after the open; tests re-point the path there.
std::expected<UniqueFd, std::string> open_own_folder(const std::filesystem::path& folder,
                                                     const std::function<void()>& opened = {});

class InstanceLock {
 public:
  // Takes the lock on `file`, creating it (0600) and its folders (0700) when missing. None when another
  // holder has it; an error when the file cannot be opened or locked, when it is not a regular file of the
  // user's own (it is never followed through a symbolic link), or when its folder is not the user's (see
  // open_own_folder: anyone who could write there could swap the file for another, and the lock would hold
  // nothing). A lock file that exists but cannot be opened for writing (a data folder mounted read-only) is
  // locked through a read-only descriptor, which flock() accepts as well.
  static std::expected<std::optional<InstanceLock>, std::string> try_acquire(
      const std::filesystem::path& file);

  InstanceLock(InstanceLock&& other) noexcept = default;
  InstanceLock& operator=(InstanceLock&& other) noexcept = default;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock() = default;

  const std::filesystem::path& file() const { return m_file; }
  bool held() const { return static_cast<bool>(m_lock); }
  // The lock's folder as it was checked when the lock was taken, for the files made beside the lock; -1
  // after release().
  int folder() const { return m_folder.get(); }

  // Lets go of the lock (a second call does nothing).
  void release();
  // Takes the lock again after release(): true when taken, false when someone else took it meanwhile.
  std::expected<bool, std::string> reacquire();

 private:
  struct Opened {
    UniqueFd folder;
    UniqueFd lock;  // empty when another holder has the lock
  };
  InstanceLock(std::filesystem::path file, Opened opened)
      : m_file(std::move(file)), m_folder(std::move(opened.folder)), m_lock(std::move(opened.lock)) {}
  static std::expected<Opened, std::string> open_and_lock(const std::filesystem::path& file);

  std::filesystem::path m_file;
  UniqueFd m_folder;
  // The locked file's descriptor; closing it drops the lock.
  UniqueFd m_lock;
};

}  // namespace halcyra::platform
