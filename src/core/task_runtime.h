#pragma once

// The background side of the program: a small pool of worker threads for short tasks (usage events,
// asynchronous command bodies) and long-lived loops, each on a std::jthread of its own, that watch a
// stop token so that shutdown is prompt and tests end cleanly.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"

namespace halcyra {

class TaskRuntime {
 public:
  explicit TaskRuntime(std::size_t worker_count = 2);
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Runs a short task on a worker. Tasks run in the order they were spawned when there is one worker.
  // A task that throws is logged and forgotten. After shutdown, spawned tasks are dropped.
  void spawn(std::function<void()> task);

  // Starts a long-lived loop on a thread of its own. `name` is the thread's name (Linux keeps the first
  // 15 bytes). The body should return soon after its stop token is requested.
  void spawn_loop(std::string name, std::function<void(std::stop_token)> body);

  // Asks every loop to stop, waits for them and for the queued tasks, then stops the workers.
  void shutdown();

  // Waits (really) until no task is queued or running; for tests.
  void wait_idle();

 private:
  void worker_main(std::stop_token stop);

  std::mutex m_mutex;
  std::condition_variable_any m_work;
  std::condition_variable m_idle;
  std::deque<std::function<void()>> m_queue;
  std::size_t m_running = 0;
  bool m_shut_down = false;
  std::vector<std::jthread> m_workers;
  std::vector<std::jthread> m_loops;
};

// Gives a thread a name that tools such as top and gdb show (at most 15 bytes are kept).
void set_current_thread_name(const std::string& name);

// What an interval timer does when a tick comes late (the thread was held up).
enum class MissedTicks {
  Burst,  // deliver the missed ticks back to back until caught up; no tick is lost
  Delay,  // drop them: the next tick comes one period after the late one
};

// A periodic timer on a Clock. The first tick completes at once.
class Interval {
 public:
  Interval(const Clock& clock, std::chrono::nanoseconds period, MissedTicks missed);

  // Waits for the next tick; false when `stop` was requested first.
  bool tick(std::stop_token stop);

  MonoTime next_deadline() const { return m_next; }

 private:
  const Clock& m_clock;
  std::chrono::nanoseconds m_period;
  MissedTicks m_missed;
  MonoTime m_next;
  bool m_started = false;
};

}  // namespace halcyra
