#pragma once

// Stand-ins for what presence detection talks to: an idle detector that answers what the test sets, and
// a notification host that keeps the tasks posted to the "main thread" until the test runs them.

#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "presence/idle_detector.h"
#include "presence/meeting_listener.h"

namespace halcyra::testing {

class FakeIdleDetector final : public IdleDetector {
 public:
  std::expected<std::chrono::nanoseconds, std::string> idle_duration() override {
    std::lock_guard lock(m_mutex);
    ++m_calls;
    return m_answer;
  }
  void set(std::expected<std::chrono::nanoseconds, std::string> answer) {
    std::lock_guard lock(m_mutex);
    m_answer = std::move(answer);
  }
  int calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

 private:
  mutable std::mutex m_mutex;
  std::expected<std::chrono::nanoseconds, std::string> m_answer{std::chrono::nanoseconds{0}};
  int m_calls = 0;
};

struct ShownNotification {
  std::string title;
  std::string body;
  bool operator==(const ShownNotification&) const = default;
};

class RecordingNotifications final : public MeetingNotificationHost {
 public:
  void post_to_main_thread(std::function<void()> task) override {
    std::lock_guard lock(m_mutex);
    m_posted.push_back(std::move(task));
  }
  std::expected<void, std::string> show_break_notification(std::string_view title,
                                                           std::string_view body) override {
    std::lock_guard lock(m_mutex);
    m_shown.push_back({std::string(title), std::string(body)});
    return show_result;
  }

  // Runs what was posted so far, in order, as the main thread would; answers how many ran.
  std::size_t run_main_thread() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(m_mutex);
      tasks.swap(m_posted);
    }
    for (auto& task : tasks) {
      task();
    }
    return tasks.size();
  }
  // Forgets what was posted and not run. The posted tasks hold the host, so a test that leaves some
  // behind calls this to let the host go.
  void discard_posted() {
    std::deque<std::function<void()>> tasks;
    std::lock_guard lock(m_mutex);
    tasks.swap(m_posted);
  }
  std::vector<ShownNotification> shown() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
  }

  std::expected<void, std::string> show_result;

 private:
  mutable std::mutex m_mutex;
  std::deque<std::function<void()>> m_posted;
  std::vector<ShownNotification> m_shown;
};

}  // namespace halcyra::testing
