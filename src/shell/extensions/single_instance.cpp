/*
 * Holds a file lock while this copy runs and turns calls on a socket beside it into a callback on
 * the GLib main loop. The order is claim, listen_for_launches, then watch_launches, which does
 * nothing without a listener. When waiting calls cannot be taken, the watch gives way to a
 * one-shot delay that adds it again. The mutex guards the lock alone; the listener, callbacks and
 * source ids are used without it.
 */
#include "shell/extensions/single_instance.h"

#include <glib-unix.h>

#include "core/file_io.h"
#include "core/log.h"
#include "shell/callback_guard.h"
#include "shell/extensions/extension_support.h"

namespace halcyra {

std::filesystem::path single_instance_lock_file(const AppPaths& paths) {
  return paths.data_dir / "instance.lock";
}

std::filesystem::path single_instance_socket_file(const AppPaths& paths) {
  return paths.data_dir / "instance.sock";
}

std::expected<std::shared_ptr<SingleInstance>, std::string> SingleInstance::claim(
    const std::filesystem::path& lock_file) {
  // The answer has two layers: an error means the lock could not be tried, while an empty value
  // inside a success means another copy holds it. Callers must therefore check for a null instance
  // as well as for an error.
  auto lock = platform::InstanceLock::try_acquire(lock_file);
  if (!lock) {
    return std::unexpected(lock.error());
  }
  if (!*lock) {
    log::info(kExtensionLog, "Another instance is running; this launch ends", {{"lock", lock_file.string()}});
    return std::shared_ptr<SingleInstance>();
  }
  return std::make_shared<SingleInstance>(std::move(**lock));
}

SingleInstance::~SingleInstance() {
  // Both GLib sources carry a bare pointer to this object, so they must go before its members do.
  if (m_watch != 0) {
    g_source_remove(m_watch);
  }
  if (m_back_off != 0) {
    g_source_remove(m_back_off);
  }
}

std::expected<void, std::string> SingleInstance::listen_for_launches(
    const std::filesystem::path& socket_file) {
  // Starts as an error just so that it can be declared outside the block, which keeps the mutex
  // held no longer than m_lock is in use.
  std::expected<platform::InstanceListener, std::string> listener = std::unexpected(std::string());
  {
    std::lock_guard lock(m_mutex);
    // The socket goes beside the lock, into the folder that the lock checked.
    listener = platform::InstanceListener::listen(m_lock.folder(), socket_file);
  }
  if (!listener) {
    return std::unexpected(listener.error());
  }
  m_listener.emplace(std::move(*listener));
  return {};
}

void SingleInstance::watch_launches(std::function<void()> on_launch, RunLater later) {
  if (!m_listener || m_watch != 0) {
    return;
  }
  m_on_launch = std::move(on_launch);
  m_later = std::move(later);
  add_watch();
}

void SingleInstance::add_watch() {
  m_watch = g_unix_fd_add(
      m_listener->fd(), G_IO_IN,
      [](gint, GIOCondition, gpointer data) -> gboolean {
        auto* self = static_cast<SingleInstance*>(data);
        // Stays true if answer_calls ends without a result, so the watch goes on.
        bool watching = true;
        guarded("second launch", [&] { watching = self->answer_calls(); });
        if (!watching) {
          // Returning G_SOURCE_REMOVE destroys the source. A stale id would make resume_watch
          // believe the watch still runs, and the destructor would remove a source that is gone.
          self->m_watch = 0;
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      this);
}

void SingleInstance::resume_watch() {
  if (m_watch == 0 && m_listener) {
    add_watch();
  }
}

bool SingleInstance::answer_calls() {
  const auto calls = m_listener->take_calls();
  // Handled before the stall, so calls taken in this turn still reach the callback when another
  // one is stuck.
  if (calls.from_user > 0) {
    log::info(kExtensionLog, "A second launch asks for this copy to come forward");
    m_on_launch();
  }
  if (calls.stalled == 0) {
    m_stalled = false;
    return true;
  }
  // The waiting call keeps the socket readable: watching on would run this again at once, for as long as
  // the system cannot hand the call over. The watch stops for a while instead.
  if (!m_stalled) {
    m_stalled = true;
    log::warn(kExtensionLog, "Failed to take a second launch's call; trying again shortly",
              {{"error", os_error_text(calls.stalled)}});
  }
  if (m_later) {
    m_later(kStalledBackOff, [this] { resume_watch(); });
  } else {
    m_back_off = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(kStalledBackOff.count()),
        [](gpointer data) -> gboolean {
          auto* self = static_cast<SingleInstance*>(data);
          self->m_back_off = 0;
          guarded("second launch", [self] { self->resume_watch(); });
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  return false;
}

bool SingleInstance::held() const {
  std::lock_guard lock(m_mutex);
  return m_lock.held();
}

void SingleInstance::release_for_relaunch() {
  std::lock_guard lock(m_mutex);
  m_lock.release();
}

std::expected<bool, std::string> SingleInstance::take_back() {
  std::lock_guard lock(m_mutex);
  return m_lock.reacquire();
}

void hand_over_to_running_instance(const std::filesystem::path& socket_file) {
  if (auto called = platform::call_running_instance(socket_file); !called) {
    log::warn(kExtensionLog, "Failed to reach the running instance", {{"error", called.error()}});
  }
}

void register_single_instance_extension(Shell& shell, std::shared_ptr<SingleInstance> instance) {
  if (instance) {
    shell.state().manage(std::move(instance));
  }
}

}  // namespace halcyra
