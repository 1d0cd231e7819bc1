// Kills the real program with SIGKILL at random moments, again and again, while its pages keep it saving
// settings and statistics, and after every kill reads both files the way the next start will:
//   settings.json   must read back as exactly the settings last acknowledged or the ones being saved;
//   statistics.json must read back, and be the content last seen or a later one (no finished session or
//                   break record that was on disk before the command went missing, unless the command
//                   was the statistics reset);
// and the program must start again on them, set nothing aside as damaged, answer with what is on disk and
// remove the temporary file of a save that the kill interrupted.
// Every fifth kill lands during start-up instead, before any command.
//
// Run with --kills=N (default 50); the seed is printed, and --seed=S repeats a run.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "core/json/json.h"
#include "core/log.h"
#include "e2e/program_fixture.h"
#include "settings/app_settings.h"
#include "settings/settings_manager.h"
#include "statistics/records.h"

namespace halcyra::e2e {
namespace {

using namespace std::chrono_literals;

int g_kills = 50;
std::uint64_t g_seed = std::random_device{}();

std::optional<std::string> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool alive(pid_t pid) {
  return ::kill(pid, 0) == 0;
}

// Kills the program once armed and its delay has passed (as soon as its process id is known, if that
// comes later), unless stopped first.
class Killer {
 public:
  explicit Killer(std::filesystem::path pid_file)
      : m_thread([this, pid_file = std::move(pid_file)](std::stop_token stop) {
          std::unique_lock lock(m_mutex);
          while (!m_wake.wait_for(lock, stop, 2ms, [] { return false; }) && !stop.stop_requested()) {
            if (!m_pid) {
              if (auto text = read_bytes(pid_file); text && text->ends_with('\n')) {
                m_pid = static_cast<pid_t>(std::stol(*text));
              }
            }
            if (m_pid && m_deadline && std::chrono::steady_clock::now() >= *m_deadline) {
              ::kill(*m_pid, SIGKILL);
              m_fired = true;
              return;
            }
          }
        }) {}

  void arm(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_mutex);
    m_deadline = std::chrono::steady_clock::now() + delay;
  }
  // Stops the thread; true when it has killed the program.
  bool finish() {
    m_thread.request_stop();
    m_thread.join();
    return m_fired;
  }
  bool fired() const { return m_fired; }
  std::optional<pid_t> pid() {
    std::lock_guard lock(m_mutex);
    return m_pid;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable_any m_wake;
  std::optional<pid_t> m_pid;
  std::optional<std::chrono::steady_clock::time_point> m_deadline;
  std::atomic<bool> m_fired{false};
  std::jthread m_thread;
};

// The statistics a command may leave on disk, judged against those last seen there.
std::string statistics_regression(const UserStatistics& before, const UserStatistics& after, bool reset) {
  const auto is_prefix = [](const auto& shorter, const auto& longer) {
    return shorter.size() <= longer.size() &&
           std::equal(shorter.begin(), shorter.end(), longer.begin(),
                      [](const auto& a, const auto& b) { return json::to_text(a) == json::to_text(b); });
  };
  if (!(reset && after.breaks.history.empty()) && !is_prefix(before.breaks.history, after.breaks.history)) {
    return "a break record on disk before the kill is gone";
  }
  for (const auto& day : before.daily_work) {
    const auto found = std::find_if(after.daily_work.begin(), after.daily_work.end(),
                                    [&](const auto& other) { return other.date == day.date; });
    if (found == after.daily_work.end()) {
      if (reset) {
        continue;  // the reset keeps only today
      }
      return fmt::format("the work summary of {} is gone", day.date);
    }
    if (!is_prefix(day.sessions, found->sessions)) {
      return fmt::format("a finished session of {} is gone", day.date);
    }
  }
  return {};
}

class CrashConsistencyTest : public ProgramTest {
 protected:
  CrashConsistencyTest() {
    // A long run may take a copy of the program, so that a rebuild meanwhile does not change it.
    if (const char* program = std::getenv("HALCYRA_STRESS_PROGRAM"); program != nullptr && *program != '\0') {
      set_program(program);
    }
  }

  std::filesystem::path settings_file() const { return data_dir() / kSettingsFileName; }
  std::filesystem::path statistics_file() const { return data_dir() / "statistics.json"; }

  // Settings under which nothing but the commands changes a file: no break, reminder, sound or idle pause.
  static AppSettings settings_number(int n) {
    AppSettings settings = quiet_settings();
    settings.work_duration_minutes = 20 + static_cast<std::uint32_t>(n % 40);
    settings.snooze_duration_minutes = 1 + static_cast<std::uint32_t>(n % 10);
    return settings;
  }

  nlohmann::json settings_value(const AppSettings& settings) const {
    return nlohmann::json::parse(json::to_text(settings));
  }

  // Reads both files as the next start will and checks them against what was acknowledged and what was
  // in flight; updates the acknowledged settings when the one in flight made it.
  void check_files(int kill, const std::string& in_flight_command,
                   std::optional<AppSettings> in_flight_settings, const UserStatistics& statistics_before) {
    SCOPED_TRACE(fmt::format("kill {} during {}", kill, in_flight_command));
    const auto settings_text = read_bytes(settings_file());
    ASSERT_TRUE(settings_text.has_value()) << "settings.json is gone";
    auto settings = json::from_text<AppSettings>(*settings_text);
    ASSERT_TRUE(settings.has_value()) << settings.error() << "\n" << *settings_text;
    const auto on_disk = settings_value(*settings);
    if (in_flight_settings && on_disk == settings_value(*in_flight_settings)) {
      m_acknowledged = *in_flight_settings;
      ++m_new_settings_seen;
    } else {
      ASSERT_EQ(on_disk, settings_value(m_acknowledged)) << "neither the old nor the new settings";
    }

    const auto statistics_text = read_bytes(statistics_file());
    ASSERT_TRUE(statistics_text.has_value()) << "statistics.json is gone";
    auto statistics = json::from_text<UserStatistics>(*statistics_text);
    ASSERT_TRUE(statistics.has_value()) << statistics.error() << "\n" << *statistics_text;
    const std::string regression =
        statistics_regression(statistics_before, *statistics, in_flight_command == "reset_statistics");
    ASSERT_EQ(regression, "") << *statistics_text;
  }

  UserStatistics statistics_on_disk() {
    auto text = read_bytes(statistics_file());
    if (!text) {
      return {};
    }
    return json::from_text<UserStatistics>(*text).value_or(UserStatistics{});
  }

  // A started program answers with the settings on disk and set nothing aside.
  void check_restart() {
    ASSERT_TRUE(wait_until([&] { return session().switch_to_label("settings"); }, 30s)) << program_output();
    auto settings = invoke("get_settings");
    ASSERT_TRUE(settings.has_value()) << settings.error();
    EXPECT_EQ(*settings, settings_value(m_acknowledged));
    for (const auto& entry : std::filesystem::directory_iterator(data_dir())) {
      ASSERT_FALSE(entry.path().filename().string().starts_with("statistics.damaged-"))
          << "the program found the statistics file damaged: " << entry.path().filename();
    }
  }

  // The temporary files of saves that a kill interrupted; the next start removes them.
  int temporaries_in_data_dir() const {
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data_dir())) {
      found += entry.path().filename().string().find(".tmp-") != std::string::npos ? 1 : 0;
    }
    return found;
  }

  AppSettings m_acknowledged;
  int m_new_settings_seen = 0;
};

TEST_F(CrashConsistencyTest, SettingsAndStatisticsSurviveSigkillAtRandomMoments) {
  std::mt19937_64 random(g_seed);
  std::printf("crash consistency: %d kills, --seed=%llu\n", g_kills, static_cast<unsigned long long>(g_seed));
  std::fflush(stdout);
  m_acknowledged = settings_number(0);
  ASSERT_TRUE(SettingsManager::save_to_file(settings_file(), m_acknowledged).has_value());

  const auto started = std::chrono::steady_clock::now();
  int next_settings = 1;
  int commands = 0;
  int startup_kills = 0;
  std::chrono::steady_clock::duration launch_time{};
  int interrupted_saves = 0;  // kills that came between a save's temporary file and its rename
  int lost_sessions = 0;      // starts whose WebDriver session failed while the program ran
  std::chrono::steady_clock::duration ready_time{};
  for (int kill = 1; kill <= g_kills; ++kill) {
    std::filesystem::remove(home() / "program.pid");
    std::filesystem::remove(home() / "program.status");
    bool during_startup = kill % 5 == 0;
    Killer killer(home() / "program.pid");
    const UserStatistics statistics_at_start = statistics_on_disk();
    if (during_startup) {
      killer.arm(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 2500)(random)));
    }
    const auto launching = std::chrono::steady_clock::now();
    // A kill that lands before the session is made ends the start at once; the driver would otherwise
    // wait out its time limit for a program that is gone.
    auto launched = launch_program({}, [&] { return killer.fired(); });
    launch_time += std::chrono::steady_clock::now() - launching;
    const auto running = launched ? std::nullopt : program_pid();
    if (!launched && !killer.fired() && launched.error().starts_with("no session") && running &&
        alive(*running)) {
      // The driver gave up on its session while the program runs (its request has a time limit that a
      // loaded machine can pass): the program is killed now, as during a start-up, and its files are
      // checked like after any kill.
      ++lost_sessions;
      during_startup = true;
      killer.arm(0ms);
      ASSERT_TRUE(wait_until([&] { return killer.fired(); }, 10s)) << "the program could not be killed";
    }
    if (!launched && !killer.fired()) {
      killer.finish();
      const std::string output = program_output();
      FAIL() << "the program did not start after kill " << kill - 1 << ": " << launched.error()
             << "\nits exit status: " << read_bytes(home() / "program.status").value_or("none\n")
             << "its last output:\n"
             << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
    }

    std::string in_flight = "start-up";
    std::optional<AppSettings> in_flight_settings;
    UserStatistics statistics_before = statistics_at_start;
    if (!during_startup) {
      const auto checking = std::chrono::steady_clock::now();
      check_restart();
      ready_time += std::chrono::steady_clock::now() - checking;
      if (HasFatalFailure()) {
        killer.finish();
        return;
      }
      killer.arm(std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 1000)(random)));
      // Commands until the kill, each one recorded before it goes out.
      static constexpr std::array<std::string_view, 6> kStatisticsCommands{
          "start_timer", "pause_timer", "resume_timer", "stop_timer", "reset_statistics", "skip_break"};
      while (!killer.fired()) {
        statistics_before = statistics_on_disk();
        const bool settings_turn = std::uniform_int_distribution<int>(0, 1)(random) == 0;
        CallResult reply;
        if (settings_turn) {
          in_flight = "update_settings";
          in_flight_settings = settings_number(next_settings++);
          reply = invoke("update_settings", {{"newSettings", settings_value(*in_flight_settings)}});
        } else {
          in_flight = kStatisticsCommands[std::uniform_int_distribution<std::size_t>(
              0, kStatisticsCommands.size() - 1)(random)];
          in_flight_settings.reset();
          reply = invoke(in_flight);
        }
        if (killer.fired()) {
          break;
        }
        ++commands;
        if (settings_turn) {
          ASSERT_TRUE(reply.has_value()) << reply.error();
          m_acknowledged = *in_flight_settings;
          in_flight_settings.reset();
        } else if (!reply) {
          // A command that does not fit the timer's state is refused; its text must say why.
          ASSERT_EQ(reply.error().find("webdriver"), std::string::npos) << reply.error();
        }
      }
    }
    if (!killer.fired()) {
      // Start-up ended before the kill: the kill comes now, while the program settles.
      ASSERT_TRUE(wait_until([&] { return killer.fired(); }, 10s)) << "no process id to kill";
    }
    killer.finish();
    const auto pid = killer.pid();
    if (during_startup) {
      ++startup_kills;
    }
    ASSERT_TRUE(pid && wait_until([&] { return !alive(*pid); }, 10s)) << "the program outlived SIGKILL";
    check_files(kill, in_flight, in_flight_settings, statistics_before);
    if (HasFatalFailure()) {
      return;
    }
    interrupted_saves += temporaries_in_data_dir();
    if (kill % 100 == 0 && kill < g_kills) {
      std::printf("crash consistency: %d kills, %d commands answered, %lld s\n", kill, commands,
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::steady_clock::now() - started)
                                             .count()));
      std::fflush(stdout);
    }
  }

  // And the program starts once more on what the last kill left.
  std::filesystem::remove(home() / "program.pid");
  ASSERT_TRUE(start_program());
  check_restart();

  // The unfinished saves of the last kill went with that start.
  EXPECT_EQ(temporaries_in_data_dir(), 0);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "crash consistency: %d kills (%d during start-up), %d commands answered, the settings in flight "
      "reached the disk at %d kills, %d kills interrupted a save, %d driver sessions lost, %lld s (%lld ms "
      "a start, %lld ms to the page)\n",
      g_kills, startup_kills, commands, m_new_settings_seen, interrupted_saves, lost_sessions,
      static_cast<long long>(seconds),
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(launch_time).count() /
                             g_kills),
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(ready_time).count() /
                             std::max(1, g_kills - startup_kills)));
}

}  // namespace
}  // namespace halcyra::e2e

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--kills=")) {
      halcyra::e2e::g_kills = std::atoi(argv[i] + 8);
    } else if (arg.starts_with("--seed=")) {
      halcyra::e2e::g_seed = std::strtoull(argv[i] + 7, nullptr, 10);
    } else {
      std::fprintf(stderr, "unknown argument %s (--kills=N, --seed=S)\n", argv[i]);
      return 2;
    }
  }
  halcyra::log::set_console_enabled(std::getenv("HALCYRA_TEST_LOG") != nullptr);
  return RUN_ALL_TESTS();
}
