#pragma once

// Fakes of the platform services that the window-shell extensions use: they record what they were asked
// and answer what the test sets.

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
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
    std::lock_guard lock(m_mutex);
    m_shown.push_back(std::string(title) + " | " + std::string(body));
    return m_answer;
  }
  void fail_with(std::string error) {
    std::lock_guard lock(m_mutex);
    m_answer = std::unexpected(std::move(error));
  }
  std::vector<std::string> shown() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
  }

 private:
  mutable std::mutex m_mutex;
  std::expected<void, std::string> m_answer;
  std::vector<std::string> m_shown;
};

}  // namespace halcyra
