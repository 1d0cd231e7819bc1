#pragma once

// One copy of the program per user. Start-up takes the per-user instance lock before it makes the
// window shell; when another copy holds it, this launch ends at once with status 0 and leaves the running
// copy alone (its windows are neither shown nor changed). The running copy keeps the lock until it ends,
// or until process control re-executes it for a relaunch, which lets go of the lock first so that the
// new image is not taken for a second launch.
//
// No page commands. The lock lives in the shell's managed state, where process control finds it.

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/paths.h"
#include "platform/instance_lock.h"
#include "shell/shell.h"

namespace halcyra {

// The lock file: "instance.lock" in the program's folder under $XDG_RUNTIME_DIR (the user's own).
std::filesystem::path single_instance_lock_file(const AppPaths& paths);

class SingleInstance {
 public:
  explicit SingleInstance(platform::InstanceLock lock) : m_lock(std::move(lock)) {}

  // Takes the lock: the instance, or null when another copy of the program runs; an error when the lock
  // cannot be taken at all (the caller may then run without it).
  static std::expected<std::shared_ptr<SingleInstance>, std::string> claim(
      const std::filesystem::path& lock_file);

  bool held() const;
  // Lets go of the lock right before the process is replaced by a relaunch.
  void release_for_relaunch();
  // Takes it back when the relaunch failed; false when another copy took it meanwhile.
  std::expected<bool, std::string> take_back();

 private:
  mutable std::mutex m_mutex;
  platform::InstanceLock m_lock;
};

// Places the claimed instance in the shell's managed state, where process control finds it.
void register_single_instance_extension(Shell& shell, std::shared_ptr<SingleInstance> instance);

}  // namespace halcyra
