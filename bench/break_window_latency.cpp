// How long a break takes to reach the screen: from the moment the timer-event listener asks for the break
// windows (right after the break falls due) until every window's page has painted its picture and asked
// for its window to be raised ("activate_overlay_window", the last step of its show sequence). Measured
// on a private display (run it through scripts/with-display) with the real embedded pages, for one and
// for two screens:
//   - cold: the windows and their pages are built when the break comes (what the program does);
//   - warm: the windows were built before and only hidden, so the break only shows them again (what
//     keeping them built would give).
// Also the proportional set size (PSS) of the process and its WebKit processes with no break window, and
// while the windows are up (or kept hidden).
//
// Usage: scripts/with-display build/bench/halcyra_break_window_latency [runs, default 5]
// With HALCYRA_BENCH_DETAIL=1 each run also shows, per window, when its page made its first call; with
// HALCYRA_BENCH_CALLS=1 every call of the break pages is listed with its time (milliseconds, modulo 100 s).

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "context/application_context.h"
#include "core/commands.h"
#include "core/json/json.h"
#include "core/log.h"
#include "engine/timer_state.h"
#include "presentation/break_presentation.h"
#include "settings/app_settings.h"
#include "shell/context_glue.h"
#include "shell/internal.h"

namespace halcyra {
namespace {

using SteadyClock = std::chrono::steady_clock;

class BenchHost final : public PresentationHost {
 public:
  std::optional<AppSettings> settings() override { return AppSettings::defaults(); }
  std::optional<TimerState> timer_state() override { return std::nullopt; }
  std::expected<void, std::string> show_light_break_preview_and_wait(LightBreakPosition, const TimerState&,
                                                                     const AppSettings&) override {
    return {};
  }
  std::expected<void, std::string> hide_light_break_panel_and_wait() override { return {}; }
};

// PSS in KiB of this process and every process below it (the WebKit web and network processes).
long tree_pss_kib() {
  std::map<int, int> parent;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const int pid = std::atoi(entry->d_name);
      if (pid <= 0) {
        continue;
      }
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      const auto close = line.rfind(')');
      if (close == std::string::npos) {
        continue;
      }
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      int ppid = 0;
      rest >> state >> ppid;
      parent[pid] = ppid;
    }
    closedir(proc);
  }
  std::set<int> tree{static_cast<int>(::getpid())};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parent) {
      if (tree.contains(ppid) && tree.insert(pid).second) {
        grew = true;
      }
    }
  }
  long total = 0;
  for (int pid : tree) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    std::string unit;
    while (rollup >> key) {
      if (key == "Pss:") {
        rollup >> value >> unit;
        total += value;
        break;
      }
      std::getline(rollup, unit);
    }
  }
  return total;
}

struct Bench {
  Shell& shell;
  BreakPresentation& presentation;
  std::map<std::string, SteadyClock::time_point> activated;
  std::map<std::string, SteadyClock::time_point> first_call;

  void spin_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = SteadyClock::now() + limit;
    guint heartbeat = g_timeout_add(
        5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && SteadyClock::now() < deadline) {
      g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(heartbeat);
    if (!done()) {
      std::fprintf(stderr, "break-window-latency: a wait ran out\n");
      std::exit(1);
    }
  }

  void settle(std::chrono::milliseconds time) {
    const auto until = SteadyClock::now() + time;
    spin_until([&] { return SteadyClock::now() >= until; });
  }

  // From the request to the last window's activation, in milliseconds.
  double show(std::size_t screens) {
    activated.clear();
    first_call.clear();
    const auto start = SteadyClock::now();
    auto opened = std::async(std::launch::async, [&] {
      return presentation.show_break_overlay_windows("overlay?theme=forest", false);
    });
    spin_until([&] {
      return opened.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
             activated.size() >= screens;
    });
    if (auto result = opened.get(); !result) {
      std::fprintf(stderr, "break-window-latency: %s\n", result.error().c_str());
      std::exit(1);
    }
    SteadyClock::time_point last = start;
    for (const auto& [label, when] : activated) {
      last = std::max(last, when);
    }
    if (const char* detail = std::getenv("HALCYRA_BENCH_DETAIL"); detail != nullptr && detail[0] != '\0') {
      for (const auto& [label, when] : first_call) {
        std::printf("  %s: first call %.0f ms, activated %.0f ms\n", label.c_str(),
                    std::chrono::duration<double, std::milli>(when - start).count(),
                    std::chrono::duration<double, std::milli>(activated[label] - start).count());
      }
    }
    return std::chrono::duration<double, std::milli>(last - start).count();
  }

  void close_all() {
    (void)presentation.hide_break_overlay_windows();
    spin_until([&] { return shell.window("overlay-0") == nullptr && shell.window("overlay-1") == nullptr; });
  }

  void hide_all(std::size_t screens) {
    for (std::size_t i = 0; i < screens; ++i) {
      if (Window* window = shell.window(break_window_label(i))) {
        window->hide();
      }
    }
  }
};

std::string summary(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  char text[128];
  std::snprintf(text, sizeof text, "median %6.1f ms  min %6.1f  max %6.1f  (%zu runs)",
                times[times.size() / 2], times.front(), times.back(), times.size());
  return text;
}

}  // namespace
}  // namespace halcyra

int main(int argc, char** argv) {
  using namespace halcyra;
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  log::set_console_enabled(false);
  auto context = context::build_context();
  if (!context) {
    std::fprintf(stderr, "break-window-latency: %s\n", context.error().c_str());
    return 1;
  }
  // A fresh data folder in the system's temporary folder, so no earlier run's web storage is reused.
  std::string folder = (std::filesystem::temp_directory_path() / "halcyra-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    return 1;
  }
  auto config = shell_config_from_context(*context, AppPaths::under(folder));
  if (!config) {
    std::fprintf(stderr, "break-window-latency: %s\n", config.error().c_str());
    return 1;
  }
  config->declared_windows.clear();
  TaskRuntime tasks(2);
  auto made = Shell::create(std::move(*config), tasks);
  if (!made) {
    std::fprintf(stderr, "break-window-latency: %s\n", made.error().c_str());
    return 1;
  }
  Shell& shell = **made;
  BenchHost host;
  auto presentation = std::make_shared<BreakPresentation>(shell, tasks, host, PresentationServices{});
  Bench bench{shell, *presentation, {}, {}};

  CommandRegistry registry(shell.state(), tasks);
  register_presentation_commands(registry, presentation);
  // The break page's own reads, answered as a running short break would answer them.
  registry.add("get_settings", CommandThread::Main,
               [](CommandContext&) -> CommandReply { return json::to_text(AppSettings::defaults()); });
  registry.add("get_locale", CommandThread::Main,
               [](CommandContext&) -> CommandReply { return "\"en-US\""; });
  registry.add("get_timer_state", CommandThread::Main, [](CommandContext&) -> CommandReply {
    TimerState state;
    state.state = BreakState::ShortBreak;
    state.remaining_seconds = 300;
    state.total_seconds = 300;
    return json::to_text(state);
  });
  shell.set_command_handler([&](CommandCall call, ReplySink reply) {
    if (call.window_label) {
      bench.first_call.emplace(*call.window_label, SteadyClock::now());
      if (std::getenv("HALCYRA_BENCH_CALLS") != nullptr) {
        std::printf("    %lld %s %s\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               SteadyClock::now().time_since_epoch())
                                               .count() %
                                           100000),
                    call.window_label->c_str(), call.name.c_str());
      }
    }
    if (call.name == "activate_overlay_window") {
      if (auto label = call.args.find("windowLabel"); label != call.args.end() && label->is_string()) {
        bench.activated.emplace(label->get<std::string>(), SteadyClock::now());
      }
    }
    return registry.dispatch(std::move(call), std::move(reply));
  });

  auto outcome = shell.run([&](Shell&) -> std::expected<void, std::string> {
    // The measuring runs from the loop's first turn on, not inside the set-up hook.
    (void)shell.post([&] {
      bench.settle(std::chrono::milliseconds(1500));
      std::printf("PSS with no break window: %ld MiB\n", tree_pss_kib() / 1024);
      for (std::size_t screens : {1u, 2u}) {
        shell.impl().config.monitor_layout = std::vector<MonitorInfo>{{"left", {960, 1080}, {0, 0}, 1.0},
                                                                      {"right", {960, 1080}, {960, 0}, 1.0}};
        shell.impl().config.monitor_layout->resize(screens);
        std::vector<double> cold;
        long shown_pss = 0;
        for (int run = 0; run < runs; ++run) {
          cold.push_back(bench.show(screens));
          bench.settle(std::chrono::milliseconds(700));
          shown_pss = std::max(shown_pss, tree_pss_kib());
          bench.close_all();
          bench.settle(std::chrono::milliseconds(1500));
        }
        const long after_close = tree_pss_kib();
        std::printf("%zu screen(s) cold: %s; PSS while shown %ld MiB, after closing %ld MiB\n", screens,
                    summary(cold).c_str(), shown_pss / 1024, after_close / 1024);

        std::vector<double> warm;
        bench.show(screens);
        long hidden_pss = 0;
        for (int run = 0; run < runs; ++run) {
          bench.hide_all(screens);
          bench.settle(std::chrono::milliseconds(700));
          hidden_pss = std::max(hidden_pss, tree_pss_kib());
          warm.push_back(bench.show(screens));
        }
        bench.close_all();
        bench.settle(std::chrono::milliseconds(1500));
        std::printf("%zu screen(s) warm: %s; PSS while kept hidden %ld MiB\n", screens, summary(warm).c_str(),
                    hidden_pss / 1024);
      }
      std::fflush(stdout);
      shell.exit(0);
    });
    return {};
  });
  tasks.shutdown();
  return outcome && *outcome == 0 ? 0 : 1;
}
