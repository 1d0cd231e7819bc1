#pragma once

// Test fakes of the platform services in src/platform: each answers what the test sets and records what
// it was asked, so tests can check the order and number of queries.

#include <chrono>
#include <condition_variable>
#include <expected>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/cameras.h"
#include "platform/gamepad_input.h"
#include "platform/idle_time.h"
#include "platform/microphones.h"
#include "platform/screen_windows.h"
#include "platform/sound_player.h"

namespace halcyra {

class FakeSystemIdleTime final : public platform::SystemIdleTime {
 public:
  std::expected<std::chrono::milliseconds, std::string> idle_time() override {
    std::lock_guard lock(m_mutex);
    return m_answer;
  }
  void set(std::expected<std::chrono::milliseconds, std::string> answer) {
    std::lock_guard lock(m_mutex);
    m_answer = std::move(answer);
  }

 private:
  std::mutex m_mutex;
  std::expected<std::chrono::milliseconds, std::string> m_answer{std::chrono::milliseconds{0}};
};

// Delivers input when the test calls emit(), on the test's thread.
class FakeGamepadSource final : public platform::GamepadInputSource {
 public:
  explicit FakeGamepadSource(std::string start_error = {}) : m_start_error(std::move(start_error)) {}

  std::expected<void, std::string> start(platform::GamepadInputHandler handler) override {
    if (!m_start_error.empty()) {
      return std::unexpected(m_start_error);
    }
    m_handler = std::move(handler);
    return {};
  }
  // False when the source was not started (the input goes nowhere).
  bool emit(const platform::GamepadInputValue& input) {
    if (!m_handler) {
      return false;
    }
    m_handler(input);
    return true;
  }

 private:
  std::string m_start_error;
  platform::GamepadInputHandler m_handler;
};

class FakeMicrophones final : public platform::Microphones {
 public:
  std::expected<std::vector<platform::AudioInput>, std::string> list() override {
    std::unique_lock lock(m_mutex);
    wait_while_held(lock);
    ++m_list_calls;
    return m_inputs;
  }
  bool is_in_use(std::string_view id) override {
    std::unique_lock lock(m_mutex);
    wait_while_held(lock);
    m_queries.emplace_back(id);
    return m_in_use.contains(std::string(id));
  }
  bool server_answers() override {
    std::lock_guard lock(m_mutex);
    return m_server_answers;
  }

  // Makes every query wait, holding the backend's lock as a real one does while its sound server is
  // slow, until release() (or 10 s, so that no test can hang on it).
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
  // Waits (at most 10 s) until a query is held.
  bool wait_until_a_query_is_held() {
    std::unique_lock lock(m_holding_mutex);
    return m_holding_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_holding; });
  }

  void set_inputs(std::expected<std::vector<platform::AudioInput>, std::string> inputs) {
    std::lock_guard lock(m_mutex);
    m_inputs = std::move(inputs);
  }
  void set_in_use(std::set<std::string> ids) {
    std::lock_guard lock(m_mutex);
    m_in_use = std::move(ids);
  }
  void set_server_answers(bool answers) {
    std::lock_guard lock(m_mutex);
    m_server_answers = answers;
  }
  int list_calls() const {
    std::lock_guard lock(m_mutex);
    return m_list_calls;
  }
  // The ids asked about since the last call, in order.
  std::vector<std::string> take_queries() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_queries, {});
  }

 private:
  void wait_while_held(std::unique_lock<std::mutex>& lock) {
    if (!m_held) {
      return;
    }
    {
      std::lock_guard holding(m_holding_mutex);
      m_holding = true;
    }
    m_holding_changed.notify_all();
    m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return !m_held; });
  }

  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  std::mutex m_holding_mutex;
  std::condition_variable m_holding_changed;
  bool m_holding = false;
  std::expected<std::vector<platform::AudioInput>, std::string> m_inputs;
  std::set<std::string> m_in_use;
  bool m_server_answers = false;
  int m_list_calls = 0;
  std::vector<std::string> m_queries;
};

class FakeCameras final : public platform::Cameras {
 public:
  std::vector<platform::CameraDevice> list() override {
    std::lock_guard lock(m_mutex);
    ++m_list_calls;
    return m_devices;
  }
  std::vector<bool> in_use_by_another_application(const std::vector<std::string>& ids) override {
    std::lock_guard lock(m_mutex);
    ++m_looks;
    std::vector<bool> answers;
    for (const auto& id : ids) {
      m_queries.push_back(id);
      answers.push_back(m_in_use.contains(id));
    }
    return answers;
  }

  void set_devices(std::vector<platform::CameraDevice> devices) {
    std::lock_guard lock(m_mutex);
    m_devices = std::move(devices);
  }
  void set_in_use(std::set<std::string> ids) {
    std::lock_guard lock(m_mutex);
    m_in_use = std::move(ids);
  }
  int list_calls() const {
    std::lock_guard lock(m_mutex);
    return m_list_calls;
  }
  std::vector<std::string> take_queries() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_queries, {});
  }
  // How many times the in-use state was asked, however many cameras each time.
  int looks() const {
    std::lock_guard lock(m_mutex);
    return m_looks;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<platform::CameraDevice> m_devices;
  std::set<std::string> m_in_use;
  int m_list_calls = 0;
  int m_looks = 0;
  std::vector<std::string> m_queries;
};

// A sound theme holding the sounds the test names; records every sound started, with its volume.
class FakeSoundPlayer final : public platform::SoundPlayer {
 public:
  explicit FakeSoundPlayer(std::set<std::string> sounds = {}) : m_sounds(std::move(sounds)) {}

  bool has_sound(std::string_view name) override {
    std::lock_guard lock(m_mutex);
    return m_sounds.contains(std::string(name));
  }
  std::expected<void, std::string> play(std::string_view name, float volume) override {
    std::lock_guard lock(m_mutex);
    m_played.emplace_back(std::string(name), volume);
    if (!m_play_error.empty()) {
      return std::unexpected(m_play_error);
    }
    return {};
  }
  std::vector<std::pair<std::string, float>> played() const {
    std::lock_guard lock(m_mutex);
    return m_played;
  }
  void fail_playing(std::string error) {
    std::lock_guard lock(m_mutex);
    m_play_error = std::move(error);
  }

 private:
  mutable std::mutex m_mutex;
  std::set<std::string> m_sounds;
  std::vector<std::pair<std::string, float>> m_played;
  std::string m_play_error;
};

// The window list the test sets.
class FakeScreenWindows final : public platform::ScreenWindows {
 public:
  std::expected<std::vector<platform::ScreenWindow>, std::string> on_screen_windows() override {
    std::lock_guard lock(m_mutex);
    return m_answer;
  }
  void set(std::expected<std::vector<platform::ScreenWindow>, std::string> answer) {
    std::lock_guard lock(m_mutex);
    m_answer = std::move(answer);
  }

 private:
  std::mutex m_mutex;
  std::expected<std::vector<platform::ScreenWindow>, std::string> m_answer;
};

}  // namespace halcyra
