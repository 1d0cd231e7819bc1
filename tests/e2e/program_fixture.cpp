/*
 * Gives each test its own home and runs the real program in it, either through WebKitWebDriver or
 * directly. The constructor sets the environment before anything is started and writes the wrapper
 * script that the driver launches as its browser. That script leaves the process id, standard
 * error and exit status as files in the home, and the calls about the running program read those
 * files. Calls into a page go through the session, so a launch must have succeeded before them.
 */
#include "e2e/program_fixture.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "settings/app_settings.h"
#include "settings/settings_manager.h"

extern char** environ;

namespace halcyra::e2e {
namespace {

// The reply's keys avoid "error", which a WebDriver reply reserves for its own failures.
constexpr std::string_view kInvoke = R"(
  const [command, args, done] = arguments;
  window.__HALCYRA_IPC__.invoke(command, args).then(
      (value) => done({ok: true, value: value === undefined ? null : value}),
      (error) => done({ok: false, reason: String(error)}));)";

// A missing file reads as empty text, not as an error; program_pid() and wait_for_exit() take that
// to mean that the wrapper has written nothing yet.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Signal 0 is not delivered; it only asks whether the process exists. One that has ended but is
// not yet reaped by its parent still counts as alive.
bool alive(pid_t pid) {
  return ::kill(pid, 0) == 0;
}

}  // namespace

// The check comes before the look at the clock, so it runs at least once even with a limit of
// zero. A check in progress is not cut short and can overrun the limit.
bool wait_until(const std::function<bool()>& check, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!check()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

ProgramTest::ProgramTest() {
  const auto& home = m_home.path();
  const std::pair<const char*, std::filesystem::path> folders[] = {
      {"HOME", home},
      {"XDG_DATA_HOME", home / "data"},
      {"XDG_CONFIG_HOME", home / "config"},
      {"XDG_STATE_HOME", home / "state"},
      {"XDG_CACHE_HOME", home / "cache"},
      {"XDG_RUNTIME_DIR", home / "run"},
  };
  for (const auto& [name, folder] : folders) {
    std::filesystem::create_directories(folder);
    m_environment.push_back(std::make_unique<ScopedEnv>(name, folder.c_str()));
  }
  std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);

  m_wrapper = home / "halcyra-under-test";
  set_program(HALCYRA_PROGRAM);
}

// The order matters: the session goes while its driver still runs, then the program gets ten
// seconds to end by SIGTERM before SIGKILL, and the driver goes last. With no process id noted
// there is nothing to signal.
ProgramTest::~ProgramTest() {
  m_session.reset();
  if (auto pid = program_pid(); pid && alive(*pid)) {
    ::kill(*pid, SIGTERM);
    if (!wait_until([&] { return !alive(*pid); }, std::chrono::seconds(10))) {
      ::kill(*pid, SIGKILL);
    }
  }
  m_driver.reset();
}

// The program runs in the background so that $! gives its process id while it is still running;
// wait then yields its exit status, so that is written only after the end. An exit with 101 leaves
// 101, and a death by SIGTERM leaves 128 + 15 = 143.
void ProgramTest::set_program(const std::filesystem::path& program) {
  const auto& home = m_home.path();
  std::ofstream(m_wrapper) << fmt::format(R"(#!/bin/sh
"{program}" "$@" 2>"{home}/program.stderr" &
child=$!
echo "$child" > "{home}/program.pid"
wait "$child"
echo "$?" > "{home}/program.status"
)",
                                          fmt::arg("program", program.string()),
                                          fmt::arg("home", home.string()));
  // A file made by ofstream has no execute bit, and the script cannot be started without one.
  std::filesystem::permissions(m_wrapper, std::filesystem::perms::owner_all);
}

std::filesystem::path ProgramTest::home() const {
  return m_home.path();
}

std::filesystem::path ProgramTest::data_dir() const {
  return m_home.path() / "data" / "org.halcyra.Halcyra";
}

void ProgramTest::write_settings_file(std::string_view text) {
  std::filesystem::create_directories(data_dir());
  std::ofstream(data_dir() / kSettingsFileName) << text;
}

AppSettings ProgramTest::onboarded_settings() {
  AppSettings settings = AppSettings::defaults();
  settings.onboarding_completed = true;
  settings.autostart_enabled = false;
  // One day, or 1440 minutes, against a reset after 2 * 24 * 60 = 2880 minutes.
  settings.idle_pause_after_seconds = 86400;
  settings.idle_reset_after_minutes = 2 * 24 * 60;  // kept longer than the pause, or a change is refused
  return settings;
}

void ProgramTest::write_onboarded_settings() {
  ASSERT_TRUE(
      SettingsManager::save_to_file(data_dir() / kSettingsFileName, onboarded_settings()).has_value());
}

AppSettings ProgramTest::quiet_settings() {
  AppSettings settings = onboarded_settings();
  settings.locale = "en-US";
  settings.pre_break_notification_enabled = false;
  settings.cursor_badge_enabled = false;
  settings.posture_reminder_enabled = false;
  settings.sound_enabled = false;
  settings.pause_breaks_on_activity = false;
  settings.daily_work_limit_enabled = false;
  return settings;
}

bool ProgramTest::start_program(const std::vector<std::string>& args) {
  auto launched = launch_program(args);
  if (!launched) {
    // This marks the test as failed but does not stop it, so callers wrap the result in
    // ASSERT_TRUE.
    ADD_FAILURE() << launched.error();
  }
  return launched.has_value();
}

std::expected<void, std::string> ProgramTest::launch_program(const std::vector<std::string>& args,
                                                             const GiveUp& give_up) {
  // A session of an earlier start goes before the driver it talks through.
  m_session.reset();
  auto driver = WebDriverService::start();
  if (!driver) {
    return std::unexpected(driver.error());
  }
  m_driver.emplace(std::move(*driver));
  auto session = Session::create(m_driver->connection(), m_wrapper.string(), args, give_up);
  if (!session) {
    return std::unexpected("no session: " + session.error());
  }
  m_session.emplace(std::move(*session));
  return {};
}

CallResult ProgramTest::invoke(std::string_view command, const nlohmann::json& args) const {
  // WebDriver adds its callback after the given arguments, so invoke("get_locale") hands the
  // script "get_locale", {} and done.
  auto outcome = m_session->execute_async(kInvoke, nlohmann::json::array({command, args}));
  if (!outcome) {
    return std::unexpected("webdriver: " + outcome.error());
  }
  if (outcome->value("ok", false)) {
    return outcome->at("value");
  }
  return std::unexpected(outcome->value("reason", std::string("no reason given")));
}

std::optional<pid_t> ProgramTest::program_pid() const {
  const auto text = read_text(m_home.path() / "program.pid");
  if (text.empty()) {
    return std::nullopt;
  }
  return static_cast<pid_t>(std::stol(text));
}

std::string ProgramTest::program_output() const {
  return read_text(m_home.path() / "program.stderr");
}

std::optional<int> ProgramTest::wait_for_exit(std::chrono::milliseconds limit) const {
  const auto status_file = m_home.path() / "program.status";
  if (!wait_until([&] { return !read_text(status_file).empty(); }, limit)) {
    return std::nullopt;
  }
  return std::stoi(read_text(status_file));
}

DirectRun ProgramTest::run_directly(const std::vector<std::string>& args,
                                    std::chrono::milliseconds limit) const {
  const auto error_file = m_home.path() / "direct-run.stderr";
  std::vector<std::string> argv{HALCYRA_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  // These pointers lead into the strings of argv, which must not change once they are collected.
  std::vector<char*> raw;
  for (auto& arg : argv) {
    raw.push_back(arg.data());
  }
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  DirectRun run;
  if (spawned != 0) {
    run.standard_error = "could not start the program";
    return run;
  }
  int status = 0;
  // With WNOHANG, waitpid answers 0 while the program runs and its pid when it is reaped. A
  // program killed after the limit leaves run.status at -1.
  const bool ended = wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  run.standard_error = read_text(error_file);
  return run;
}

nlohmann::json read_settings_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in, nullptr, false);
}

}  // namespace halcyra::e2e
