#pragma once

// Fakes of the platform services that the window-shell extensions use: they record what they were asked
// and answer what the test sets.

#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop_launcher.h"
#include "platform/notifier.h"

namespace halcyra {

class FakeDesktopLauncher final : public platform::DesktopLauncher {
 public:
  std::expected<void, std::string> open_uri(std::string_view uri) override {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("open " + std::string(uri));
    return m_answer;
  }
  std::expected<void, std::string> open_uri_with(std::string_view uri, std::string_view app_id) override {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("open " + std::string(uri) + " with " + std::string(app_id));
    return m_answer;
  }
  std::expected<void, std::string> reveal_item(const std::filesystem::path& item) override {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("reveal " + item.string());
    return m_answer;
  }

  void fail_with(std::string error) {
    std::lock_guard lock(m_mutex);
    m_answer = std::unexpected(std::move(error));
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
  }

 private:
  mutable std::mutex m_mutex;
  std::expected<void, std::string> m_answer;
  std::vector<std::string> m_calls;
};

class FakeNotifier final : public platform::Notifier {
 public:
  std::expected<void, std::string> show(std::string_view title, std::string_view body) override {
    std::unique_lock lock(m_mutex);
    m_shown.push_back(std::string(title) + " | " + std::string(body));
    m_callers.push_back(std::this_thread::get_id());
    m_changed.notify_all();
    // A held server answers only when released (or after 10 s, so that a test can never hang on it).
    m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return !m_held; });
    return m_answer;
  }
  void fail_with(std::string error) {
    std::lock_guard lock(m_mutex);
    m_answer = std::unexpected(std::move(error));
  }
  // Like a server that has taken the bus name and does not answer.
  void hold() {
    std::lock_guard lock(m_mutex);
    m_held = true;
  }
  void release() {
    {
      std::lock_guard lock(m_mutex);
      m_held = false;
    }
    m_changed.notify_all();
  }
  // Waits (at most 10 s) until `count` notifications have reached the server.
  bool wait_for_calls(std::size_t count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_shown.size() >= count; });
  }
  std::vector<std::string> shown() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
  }
  std::vector<std::thread::id> callers() const {
    std::lock_guard lock(m_mutex);
    return m_callers;
  }

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  std::expected<void, std::string> m_answer;
  std::vector<std::string> m_shown;
  std::vector<std::thread::id> m_callers;
};

}  // namespace halcyra
