#pragma once

// The real program under test: a fresh home with its own XDG folders per test, WebKitWebDriver on a free
// port, and a session whose browser is the program. The program is started through a small wrapper
// script that notes its process id and, when it ends, its exit status, since WebKitWebDriver keeps
// neither. Every wait is bounded.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "e2e/webdriver.h"
#include "settings/app_settings.h"
#include "support/temp_dir.h"

namespace halcyra::e2e {

// What a page's command call came back with: the reply value, or the rejection's text.
using CallResult = std::expected<nlohmann::json, std::string>;

struct DirectRun {
  int status = -1;  // the exit status, -1 when killed by a signal or not ended in time
  std::string standard_error;
};

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest();
  ~ProgramTest() override;

  // The program that start_program() starts (the build's program unless a test names another).
  void set_program(const std::filesystem::path& program);
  // The test's fresh home folder (XDG folders below it).
  std::filesystem::path home() const;
  std::filesystem::path data_dir() const;
  // Writes a settings file as an earlier run would have left it.
  void write_settings_file(std::string_view text);
  // Settings with onboarding done, so that the timer starts at once, and the idle pause and reset pushed
  // out of reach: nobody touches this display for long stretches of a run, and the X server's idle time
  // counts from whichever earlier test last moved the pointer, so with the defaults (30 seconds, 5
  // minutes) a program started late in a busy run pauses or resets its timer a poll after it starts.
  static AppSettings onboarded_settings();
  // Writes onboarded_settings().
  void write_onboarded_settings();
  // Onboarded settings under which nothing happens by itself but the timer: no warning, posture reminder,
  // sound, idle pause or daily limit.
  static AppSettings quiet_settings();

  // Starts WebKitWebDriver and a session with the program as its browser; false with a test failure
  // when either does not start. A test may start the program again once the earlier copy has ended.
  bool start_program(const std::vector<std::string>& args = {});
  // The same, answering why it failed instead of failing the test (for a program that may be killed
  // while it starts: `give_up` says when the program is known to be gone, so that the start is not
  // waited for).
  std::expected<void, std::string> launch_program(const std::vector<std::string>& args = {},
                                                  const GiveUp& give_up = {});
  const Session& session() const { return *m_session; }

  // Calls a command from the current page through the transport, as the pages do.
  CallResult invoke(std::string_view command, const nlohmann::json& args = nlohmann::json::object()) const;

  // The program's process id as its wrapper noted it.
  std::optional<pid_t> program_pid() const;
  // What the program started by start_program() has written to its standard error (its console log).
  std::string program_output() const;
  // The exit status once the program has ended within `limit`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

  // Runs the program directly (no WebDriver) with the test's environment until it ends.
  DirectRun run_directly(const std::vector<std::string>& args = {},
                         std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

 private:
  TempDir m_home;
  std::vector<std::unique_ptr<ScopedEnv>> m_environment;
  std::filesystem::path m_wrapper;
  std::optional<WebDriverService> m_driver;
  std::optional<Session> m_session;
};

// Asks `check` again and again until it holds or `limit` passes.
bool wait_until(const std::function<bool()>& check,
                std::chrono::milliseconds limit = std::chrono::seconds(15));

// The JSON document in the file at `path`; a discarded value when it cannot be read or parsed.
nlohmann::json read_settings_file(const std::filesystem::path& path);

}  // namespace halcyra::e2e
