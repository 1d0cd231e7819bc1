// What the pre-break toast and the cursor badge cost while the pointer rests: shows both, updates the
// toast once a second as the timer-event listener does, and after a short warm-up (the badge's ring spins
// until the first update) reports this process's CPU time and voluntary context switches per second.
// Run it on a display: bench/panels-idle.sh does, with and without a compositing manager.
//
// Usage: halcyra_panels_idle [seconds, default 20] [icon PNG file]

#include <gtk/gtk.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "i18n/translate.h"
#include "platform/panels.h"
#include "presentation/native_surfaces.h"

namespace {

struct Usage {
  double cpu_seconds = 0;
  long voluntary_switches = 0;
  std::chrono::steady_clock::time_point at;
};

Usage usage_now() {
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  auto seconds = [](timeval t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return Usage{seconds(self.ru_utime) + seconds(self.ru_stime), self.ru_nvcsw,
               std::chrono::steady_clock::now()};
}

void turn_loop_for(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, TRUE);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace halcyra;
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::vector<std::uint8_t> icon;
  if (argc > 2) {
    std::ifstream file(argv[2], std::ios::binary);
    icon.assign(std::istreambuf_iterator<char>(file), {});
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "panels-idle: no display\n");
    return 1;
  }
  auto toolkit = platform::create_gtk_panel_toolkit(std::move(icon));
  if (!toolkit) {
    std::fprintf(stderr, "panels-idle: %s\n", toolkit.error().c_str());
    return 1;
  }
  NativeSurfaces surfaces(**toolkit);
  std::uint32_t remaining = static_cast<std::uint32_t>(seconds) + 5;
  auto text = [&] { return localized_timer_label_for_locale("en-US", "prebreak-toast-short", remaining); };
  surfaces.toast().show(
      ToastContent{remaining, text(), "Skip", "Postpone 1 min", "Postpone 5 min", true, true});
  surfaces.badge().start();
  auto ticker = (*toolkit)->every(std::chrono::seconds(1), [&] {
    remaining = remaining > 0 ? remaining - 1 : 0;
    surfaces.toast().update(remaining, text());
  });

  turn_loop_for(std::chrono::seconds(2));
  const Usage start = usage_now();
  turn_loop_for(std::chrono::seconds(seconds));
  const Usage end = usage_now();
  const double wall = std::chrono::duration<double>(end.at - start.at).count();
  std::printf("toast and cursor badge, pointer at rest, %.1f s: cpu %.3f%% of one core, %.1f wake-ups/s\n",
              wall, 100.0 * (end.cpu_seconds - start.cpu_seconds) / wall,
              static_cast<double>(end.voluntary_switches - start.voluntary_switches) / wall);
  return 0;
}
