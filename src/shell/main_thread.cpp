#include "shell/main_thread.h"

#include <exception>

#include "core/log.h"

namespace halcyra {

MainThread::MainThread() : m_main(std::this_thread::get_id()) {}

void MainThread::set_waker(std::function<void()> waker) {
  std::lock_guard lock(m_mutex);
  m_waker = std::move(waker);
}

std::expected<void, std::string> MainThread::post(Task task) {
  if (is_main_thread()) {
    {
      std::lock_guard lock(m_mutex);
      if (m_closed) {
        return std::unexpected(*m_closed);
      }
    }
    run_one(task);
    return {};
  }
  std::function<void()> wake;
  {
    std::lock_guard lock(m_mutex);
    if (m_closed) {
      return std::unexpected(*m_closed);
    }
    m_queue.push_back(std::move(task));
    if (!m_wake_scheduled) {
      m_wake_scheduled = true;
      wake = m_waker;
    }
  }
  // Woken outside the lock: the waker talks to the main loop, which may call back into run_pending.
  if (wake) {
    wake();
  }
  return {};
}

std::size_t MainThread::run_pending() {
  std::deque<Task> batch;
  {
    std::lock_guard lock(m_mutex);
    m_wake_scheduled = false;
    batch.swap(m_queue);
  }
  // Tasks posted while this batch runs form the next batch (and schedule their own wake-up), so order
  // is kept without holding the lock while a task runs.
  std::size_t ran = 0;
  for (auto& task : batch) {
    run_one(task);
    ++ran;
  }
  return ran;
}

void MainThread::close(std::string reason) {
  std::deque<Task> dropped;
  {
    std::lock_guard lock(m_mutex);
    if (!m_closed) {
      m_closed = std::move(reason);
    }
    dropped.swap(m_queue);
  }
  // Destroying the dropped tasks closes their reply channels, which wakes their callers; that must
  // happen outside the lock.
  dropped.clear();
}

bool MainThread::is_closed() const {
  std::lock_guard lock(m_mutex);
  return m_closed.has_value();
}

void MainThread::run_one(Task& task) noexcept {
  try {
    task();
  } catch (const std::exception& e) {
    log::error("halcyra_lib", "A main-thread task failed with an exception", {{"error", e.what()}});
  } catch (...) {
    log::error("halcyra_lib", "A main-thread task failed with an unknown exception");
  }
}

}  // namespace halcyra
