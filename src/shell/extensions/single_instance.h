#pragma once

// One copy of the program per data folder. Start-up takes the lock in the data folder before anything
// reads the settings; when another copy holds it, this launch asks that copy to bring up its settings
// window and ends at once with status 0, having touched none of its files. The running copy keeps the
// lock until it ends, or until process control re-executes it for a relaunch, which lets go of the lock
// first so that the new image is not taken for a second launch.
//
// No page commands. The instance lives in the shell's managed state, where process control finds it.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/paths.h"
#include "platform/instance_channel.h"
#include "platform/instance_lock.h"
#include "shell/shell.h"

namespace halcyra {

// The lock file: "instance.lock" in the program's data folder, so that the lock guards the folder itself
// whatever the environment each copy was started with.
std::filesystem::path single_instance_lock_file(const AppPaths& paths);
// Where the running copy listens for second launches: "instance.sock" beside the lock.
std::filesystem::path single_instance_socket_file(const AppPaths& paths);

class SingleInstance {
 public:
  explicit SingleInstance(platform::InstanceLock lock) : m_lock(std::move(lock)) {}
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock: the instance, or null when another copy of the program holds it; an error when the
  // lock cannot be taken for any other reason (the program must then not run).
  static std::expected<std::shared_ptr<SingleInstance>, std::string> claim(
      const std::filesystem::path& lock_file);

  // Opens the socket that second launches call. Done right after the claim, before the window shell
  // exists, so that a launch meanwhile waits in the socket's queue until the event loop runs.
  std::expected<void, std::string> listen_for_launches(const std::filesystem::path& socket_file);
  // Runs `resume` once after `delay`, from the event loop (main thread).
  using RunLater = std::function<void(std::chrono::milliseconds delay, std::function<void()> resume)>;
  // How long the watch stops while calls cannot be taken (no descriptor or memory left for them).
  static constexpr std::chrono::milliseconds kStalledBackOff{1000};

  // Main thread: from the event loop, calls `on_launch` once for each turn in which one or more second
  // launches of this user called. Nothing runs while nobody calls. While the system refuses to hand over
  // waiting calls, the socket is not watched; `later` (a one-shot timeout of the event loop unless a test
  // gives another) brings the watch back after kStalledBackOff.
  void watch_launches(std::function<void()> on_launch, RunLater later = {});

  bool held() const;
  // Lets go of the lock right before the process is replaced by a relaunch.
  void release_for_relaunch();
  // Takes it back when the relaunch failed; false when another copy took it meanwhile.
  std::expected<bool, std::string> take_back();

 private:
  mutable std::mutex m_mutex;
  platform::InstanceLock m_lock;
  // Main thread only, like the event loop's watch of it.
  std::optional<platform::InstanceListener> m_listener;
  std::function<void()> m_on_launch;
  RunLater m_later;
  // The event loop's watch of the socket (a GLib source id), 0 while none.
  unsigned int m_watch = 0;
  // The one-shot timeout that brings the watch back after a stall (a GLib source id), 0 while none.
  unsigned int m_back_off = 0;
  // Whether the calls are stalled now: one record per stall, not one per try.
  bool m_stalled = false;

  void add_watch();
  void resume_watch();
  // What the watch does when the socket is readable; false when it stops watching for a while.
  bool answer_calls();
};

// A second launch's part: asks the running copy to bring up its settings window, without waiting for it.
// A copy that cannot be reached is logged; this launch ends all the same.
void hand_over_to_running_instance(const std::filesystem::path& socket_file);

// Places the claimed instance in the shell's managed state, where process control finds it.
void register_single_instance_extension(Shell& shell, std::shared_ptr<SingleInstance> instance);

}  // namespace halcyra
