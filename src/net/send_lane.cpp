#include "net/send_lane.h"

#include <exception>

#include "core/log.h"
#include "core/task_runtime.h"

namespace halcyra::net {

SendLane::SendLane(std::string thread_name, std::size_t capacity)
    : m_thread_name(std::move(thread_name)), m_capacity(capacity) {}

SendLane::~SendLane() {
  stop();
}

bool SendLane::push(Send send) {
  {
    std::lock_guard lock(m_mutex);
    if (m_stopped || m_queue.size() >= m_capacity) {
      return false;
    }
    m_queue.push_back(std::move(send));
    if (!m_thread.joinable()) {
      m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
    }
  }
  m_wake.notify_one();
  return true;
}

void SendLane::stop() {
  std::jthread thread;
  std::deque<Send> dropped;
  {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    dropped.swap(m_queue);
    thread = std::move(m_thread);
  }
  // The stop request wakes the thread's wait and ends its running transfer; the join then comes at once.
  thread.request_stop();
  // Outside the lock: what a send holds may do work of its own when it goes (a command's send answers
  // its caller).
  dropped.clear();
}

std::size_t SendLane::queued() const {
  std::lock_guard lock(m_mutex);
  return m_queue.size();
}

void SendLane::run(std::stop_token stop) {
  set_current_thread_name(m_thread_name);
  while (true) {
    Send send;
    {
      std::unique_lock lock(m_mutex);
      if (!m_wake.wait(lock, stop, [&] { return !m_queue.empty(); })) {
        return;
      }
      send = std::move(m_queue.front());
      m_queue.pop_front();
    }
    try {
      send(stop);
    } catch (const std::exception& e) {
      log::error(log::kLibTarget, "Network send failed with an exception", {{"error", e.what()}});
    } catch (...) {
      log::error(log::kLibTarget, "Network send failed with an exception");
    }
  }
}

}  // namespace halcyra::net
