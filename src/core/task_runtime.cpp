#include "core/task_runtime.h"

#include <pthread.h>

#include <exception>

#include "core/log.h"

namespace halcyra {

void set_current_thread_name(const std::string& name) {
  std::string shortened = name.substr(0, 15);
  pthread_setname_np(pthread_self(), shortened.c_str());
}

TaskRuntime::TaskRuntime(std::size_t worker_count) {
  if (worker_count == 0) {
    worker_count = 1;
  }
  for (std::size_t i = 0; i < worker_count; ++i) {
    m_workers.emplace_back([this](std::stop_token stop) {
      set_current_thread_name("halcyra-worker");
      worker_main(stop);
    });
  }
}

TaskRuntime::~TaskRuntime() {
  shutdown();
}

void TaskRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(m_mutex);
    if (m_shut_down) {
      return;
    }
    m_queue.push_back(std::move(task));
  }
  m_work.notify_one();
}

void TaskRuntime::spawn_loop(std::string name, std::function<void(std::stop_token)> body) {
  std::lock_guard lock(m_mutex);
  if (m_shut_down) {
    return;
  }
  m_loops.emplace_back([name = std::move(name), body = std::move(body)](std::stop_token stop) {
    set_current_thread_name(name);
    try {
      body(stop);
    } catch (const std::exception& e) {
      log::error("halcyra_lib", "Background loop ended with an exception",
                 {{"loop", name}, {"error", e.what()}});
    } catch (...) {
      log::error("halcyra_lib", "Background loop ended with an exception", {{"loop", name}});
    }
  });
}

void TaskRuntime::shutdown() {
  std::vector<std::jthread> loops;
  {
    std::lock_guard lock(m_mutex);
    if (m_shut_down) {
      return;
    }
    m_shut_down = true;
    loops.swap(m_loops);
  }
  for (auto& loop : loops) {
    loop.request_stop();
  }
  loops.clear();  // joins
  // Let queued tasks finish, then stop the workers.
  wait_idle();
  for (auto& worker : m_workers) {
    worker.request_stop();
  }
  m_work.notify_all();
  m_workers.clear();
}

void TaskRuntime::wait_idle() {
  std::unique_lock lock(m_mutex);
  m_idle.wait(lock, [&] { return m_queue.empty() && m_running == 0; });
}

void TaskRuntime::worker_main(std::stop_token stop) {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(m_mutex);
      if (!m_work.wait(lock, stop, [&] { return !m_queue.empty(); })) {
        return;
      }
      task = std::move(m_queue.front());
      m_queue.pop_front();
      ++m_running;
    }
    try {
      task();
    } catch (const std::exception& e) {
      log::error("halcyra_lib", "Background task failed with an exception", {{"error", e.what()}});
    } catch (...) {
      log::error("halcyra_lib", "Background task failed with an exception");
    }
    {
      std::lock_guard lock(m_mutex);
      --m_running;
      if (m_queue.empty() && m_running == 0) {
        m_idle.notify_all();
      }
    }
  }
}

Interval::Interval(const Clock& clock, std::chrono::nanoseconds period, MissedTicks missed)
    : m_clock(clock), m_period(period), m_missed(missed), m_next(clock.now()) {}

bool Interval::tick(std::stop_token stop) {
  if (stop.stop_requested()) {
    return false;
  }
  if (!m_started) {
    // The first tick completes at once.
    m_started = true;
    m_next = m_clock.now() + m_period;
    return true;
  }
  MonoTime deadline = m_next;
  if (m_clock.now() < deadline && !m_clock.sleep_until(deadline, stop)) {
    return false;
  }
  MonoTime fired = m_clock.now();
  // A wake-up a few milliseconds late is scheduling noise, not a missed tick.
  if (m_missed == MissedTicks::Delay && fired > deadline + std::chrono::milliseconds(5)) {
    m_next = fired + m_period;
  } else {
    m_next = deadline + m_period;
  }
  return true;
}

}  // namespace halcyra
