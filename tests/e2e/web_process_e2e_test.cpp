// The real program's pages share one web process, and come back when that process is killed.

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "e2e/program_fixture.h"
#include "settings/app_settings.h"
#include "settings/settings_manager.h"
#include "support/process_table.h"

extern char** environ;

namespace halcyra::e2e {
namespace {

using namespace std::chrono_literals;

// The names of a process's threads.
std::vector<std::string> thread_names(pid_t pid) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid), error)) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names.push_back(name);
  }
  return names;
}

// A process's environment as it started, one "NAME=value" entry each.
std::vector<std::string> start_environment(pid_t pid) {
  std::vector<std::string> entries;
  std::ifstream in(fmt::format("/proc/{}/environ", pid));
  for (std::string entry; std::getline(in, entry, '\0');) {
    entries.push_back(entry);
  }
  return entries;
}

// The pixels of a part of the screen, as a PPM picture; empty when they could not be read.
std::string screen_area(int x, int y, int width, int height) {
  const std::string command =
      fmt::format("import -window root -crop {}x{}+{}+{} +repage ppm:- 2>/dev/null", width, height, x, y);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return {};
  }
  std::string picture;
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
    picture.append(buffer, got);
  }
  return ::pclose(pipe) == 0 ? picture : std::string();
}

// Whether a window with this title is mapped on the display.
bool window_shown(std::string_view title) {
  const std::string command = fmt::format("xdotool search --onlyvisible --name '^{}$' 2>/dev/null", title);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return false;
  }
  char buffer[256];
  const bool found = std::fgets(buffer, sizeof buffer, pipe) != nullptr;
  ::pclose(pipe);
  return found;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program started without WebDriver: a WebDriver session ends when a page it drives loses its web
// process, and the pages of a driven program are not painted on this display either.
class DirectProgram {
 public:
  DirectProgram(const std::filesystem::path& error_file) : m_error_file(error_file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = HALCYRA_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ) != 0) {
      m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~DirectProgram() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      int status = 0;
      if (!wait_until([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, 10s)) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
      }
    }
  }
  DirectProgram(const DirectProgram&) = delete;
  DirectProgram& operator=(const DirectProgram&) = delete;

  pid_t pid() const { return m_pid; }
  std::string output() const { return read_text(m_error_file); }

 private:
  std::filesystem::path m_error_file;
  pid_t m_pid = -1;
};

// Whether the mini panel's picture (120 x 130 in the bottom-right corner of the screen) changes `times`
// times in a row within `limit`. Its countdown is redrawn every second from the "timer-update" events its
// page listens for, so a page that shows nothing, shows stale pixels, or whose calls go unanswered
// changes a few times at most while it loads and then stands still.
bool panel_keeps_changing(int times, std::chrono::milliseconds limit) {
  std::string last = screen_area(1800, 950, 120, 130);
  int changes = 0;
  int looks = 0;
  const bool changed = wait_until(
      [&] {
        const std::string now = screen_area(1800, 950, 120, 130);
        ++looks;
        if (!now.empty() && now != last) {
          ++changes;
          last = now;
        }
        return changes >= times;
      },
      limit);
  if (!changed) {
    ADD_FAILURE() << "the panel changed " << changes << " times in " << looks << " looks";
  }
  return changed;
}

using WebProcessProgramTest = ProgramTest;

TEST_F(WebProcessProgramTest, AKilledWebProcessBringsEveryWindowBackWithABridgeThatAnswers) {
  AppSettings settings = AppSettings::defaults();
  settings.onboarding_completed = true;
  settings.autostart_enabled = false;
  settings.mini_panel_enabled = true;
  // Nobody touches this display: the timer must not pause for an idle user while the panel is watched.
  settings.idle_pause_after_seconds = 3000;
  settings.idle_reset_after_minutes = 60;
  ASSERT_TRUE(SettingsManager::save_to_file(data_dir() / kSettingsFileName, settings).has_value());
  DirectProgram program(data_dir().parent_path().parent_path() / "direct.stderr");
  ASSERT_GT(program.pid(), 0);

  // The hidden settings page and the shown mini panel run in one web process, and the panel counts down.
  std::vector<pid_t> web;
  ASSERT_TRUE(wait_until([&] { return (web = web_processes_below(program.pid())).size() == 1; }))
      << web.size() << " web processes";
  ASSERT_TRUE(panel_keeps_changing(2, 20s)) << program.output();
  ASSERT_TRUE(window_shown("Halcyra"));
  ASSERT_FALSE(window_shown("Halcyra Settings"));

  // The web process runs scripts without the compilers, and WebKit's machine memory watch stays off in
  // the program (the web process inherits the settings the program made for itself).
  const auto has = [](const std::vector<std::string>& list, std::string_view item) {
    return std::ranges::find(list, item) != list.end();
  };
  const auto web_environment = start_environment(web.front());
  EXPECT_TRUE(has(web_environment, "JSC_useJIT=0"));
  EXPECT_TRUE(has(web_environment, "WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR=1"));
  const auto threads = thread_names(program.pid());
  EXPECT_GT(threads.size(), 5u);
  EXPECT_FALSE(has(threads, "PressureMonitor"));

  ASSERT_EQ(::kill(web.front(), SIGKILL), 0);
  ASSERT_TRUE(wait_until([&] {
    return program.output().find("Pages rebuilt in a new web process windows=2") != std::string::npos;
  })) << program.output();

  // The panel comes back in its place and counts down again, which takes its calls and events; the
  // settings window stays hidden; one new web process runs the pages.
  EXPECT_TRUE(panel_keeps_changing(5, 30s)) << program.output();
  std::vector<pid_t> after;
  EXPECT_TRUE(wait_until([&] {
    after = web_processes_below(program.pid());
    return after.size() == 1 && after != web;
  })) << after.size()
      << " web processes";
  EXPECT_TRUE(window_shown("Halcyra"));
  EXPECT_FALSE(window_shown("Halcyra Settings"));
  const std::string output = program.output();
  EXPECT_NE(output.find("The web process of the pages ended; rebuilding every page in a new one"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("reason=\"crashed\""), std::string::npos);
}

}  // namespace
}  // namespace halcyra::e2e
