// Posting to the main thread through the GTK main loop: the eventfd wake-up and the delayed tasks.
#include "shell/main_loop.h"

#include <glib-unix.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "core/unique_fd.h"
#include "shell/callback_guard.h"
#include "shell/internal.h"

namespace halcyra {
namespace {

// The wake-up line from other threads to the main loop. A write to an eventfd holds no lock of GLib's;
// adding an idle source from another thread signals the loop while holding the main context's lock, which
// the woken loop then waits for: a second sleep, and so a second wake-up, for every post.
class MainLoopWakeup {
 public:
  MainLoopWakeup() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  int fd() const { return m_fd.get(); }
  void signal() const {
    const std::uint64_t one = 1;
    // A full counter already means a wake-up is pending, which is all a write is for.
    (void)!write(m_fd.get(), &one, sizeof one);
  }
  void clear() const {
    std::uint64_t count = 0;
    (void)!read(m_fd.get(), &count, sizeof count);
  }

 private:
  UniqueFd m_fd;
};

struct MainTasksWatch {
  std::shared_ptr<MainLoopWakeup> wakeup;
  std::weak_ptr<MainThread> main;
};

gboolean run_main_thread_tasks(gint, GIOCondition, gpointer data) {
  auto* watch = static_cast<MainTasksWatch*>(data);
  watch->wakeup->clear();
  if (auto main = watch->main.lock()) {
    guarded("main thread tasks", [&] { main->run_pending(); });
  }
  return G_SOURCE_CONTINUE;
}

void drop_main_tasks_watch(gpointer data) {
  delete static_cast<MainTasksWatch*>(data);
}

struct DelayedTask {
  std::weak_ptr<MainThread> main;
  MainThread::Task task;
};

gboolean run_delayed_task(gpointer data) {
  auto* delayed = static_cast<DelayedTask*>(data);
  if (auto main = delayed->main.lock()) {
    // On the main thread post runs the task at once; once the loop has ended it drops it.
    (void)main->post(std::move(delayed->task));
  }
  return G_SOURCE_REMOVE;
}

void drop_delayed_task(gpointer data) {
  delete static_cast<DelayedTask*>(data);
}

}  // namespace

guint watch_main_thread_tasks(const std::shared_ptr<MainThread>& main) {
  auto wakeup = std::make_shared<MainLoopWakeup>();
  if (wakeup->fd() < 0) {
    // Without an eventfd the loop is told through an idle source per post, as it was before.
    std::weak_ptr<MainThread> weak = main;
    main->set_waker([weak] {
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer data) -> gboolean {
            if (auto strong = static_cast<std::weak_ptr<MainThread>*>(data)->lock()) {
              guarded("main thread tasks", [&] { strong->run_pending(); });
            }
            return G_SOURCE_REMOVE;
          },
          new std::weak_ptr<MainThread>(weak),
          [](gpointer data) { delete static_cast<std::weak_ptr<MainThread>*>(data); });
    });
    return 0;
  }
  const guint source = g_unix_fd_add_full(G_PRIORITY_DEFAULT, wakeup->fd(), G_IO_IN, run_main_thread_tasks,
                                          new MainTasksWatch{wakeup, main}, drop_main_tasks_watch);
  // A task that runs a nested loop (a modal dialog) still lets later tasks run, as one idle source per
  // post did.
  g_source_set_can_recurse(g_main_context_find_source_by_id(nullptr, source), TRUE);
  // The waker keeps the eventfd open for as long as a poster may still hold a copy of it.
  main->set_waker([wakeup] { wakeup->signal(); });
  return source;
}

std::expected<void, std::string> Shell::post(MainThread::Task task) {
  return m_impl->main->post(std::move(task));
}

std::expected<void, std::string> Shell::post_after(std::chrono::milliseconds delay, MainThread::Task task) {
  if (m_impl->main->is_closed()) {
    return std::unexpected(std::string(kLoopEnded));
  }
  auto* delayed = new DelayedTask{m_impl->main, std::move(task)};
  const auto milliseconds = static_cast<guint>(std::max<std::chrono::milliseconds::rep>(delay.count(), 0));
  g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, run_delayed_task, delayed, drop_delayed_task);
  return {};
}

}  // namespace halcyra
