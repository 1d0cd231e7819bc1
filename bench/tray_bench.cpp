// What one tray refresh costs: reading the program's state, computing the lines and the title, and
// writing them into the menu. It runs once a second while the timer runs. "InMemoryMenu" measures our own
// work alone; "AppIndicatorMenu" (needs a display: run under scripts/with-display) adds the real GTK menu
// and the D-Bus export of the changed items, which the main loop does after each refresh.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app_state.h"
#include "app/tray.h"
#include "context/embedded_data.h"
#include "engine/break_scheduler.h"
#include "settings/settings_manager.h"
#include "statistics/statistics_manager.h"
#include "support/fake_tray.h"
#include "support/status_notifier_watcher.h"

namespace {

using namespace halcyra;

class NoEvents final : public UsageEvents {
 public:
  void track_event(std::string_view, nlohmann::json) override {}
};

struct Program {
  Program() {
    // A folder of its own under the temporary folder ($TMPDIR), removed when the run ends.
    std::string pattern = (std::filesystem::temp_directory_path() / "halcyra-tray-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::abort();
    }
    folder = pattern;
    auto settings = SettingsManager::create(folder);
    auto statistics = StatisticsManager::create(folder, Clock::system());
    if (!settings || !statistics) {
      std::abort();
    }
    app->settings_manager = std::make_shared<Mutexed<SettingsManager>>(std::move(*settings));
    app->statistics = *statistics;
    auto created = BreakScheduler::create(BreakConfig{}, WorkingHoursConfig{}, std::make_shared<NoEvents>());
    app->scheduler = created.scheduler;
    receiver = std::move(created.receiver);
    app->scheduler->start_working_internal(PostureCount::Reset);
    place_app_state(managed, app);
  }
  ~Program() { std::filesystem::remove_all(folder); }

  TraySetup setup(platform::TrayFactory factory) {
    const auto icon = context::default_window_icon_rgba();
    return TraySetup{
        managed, std::move(factory),
        platform::TrayIconPicture{context::kDefaultWindowIconSize, context::kDefaultWindowIconSize, icon},
        folder / "icons", [](std::string_view) {}};
  }

  std::filesystem::path folder;
  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  BreakScheduler::Receiver receiver;
  ManagedState managed;
};

void InMemoryMenu(benchmark::State& state) {
  Program program;
  auto model = std::make_shared<testing::FakeTrayModel>();
  if (!setup_tray(program.setup(testing::fake_tray_factory(model)))) {
    state.SkipWithError("the tray could not be built");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(update_tray_status(program.managed));
  }
}
BENCHMARK(InMemoryMenu)->Unit(benchmark::kMicrosecond);

// With a StatusNotifierItem watcher on the bus (as a panel has one), so the menu is exported over D-Bus;
// without one the icon falls back to an XEmbed tray icon.
void AppIndicatorMenu(benchmark::State& state) {
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    state.SkipWithError("no display: run under scripts/with-display");
    return;
  }
  GDBusConnection* bus = nullptr;
  std::unique_ptr<testing::StatusNotifierWatcher> watcher;
  if (state.range(0) != 0) {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bus = address == nullptr
              ? nullptr
              : g_dbus_connection_new_for_address_sync(
                    address,
                    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                    nullptr, nullptr, nullptr);
    g_free(address);
    if (bus == nullptr) {
      state.SkipWithError("no session bus: run under scripts/with-display");
      return;
    }
    watcher = std::make_unique<testing::StatusNotifierWatcher>(bus);
    for (int turn = 0; turn < 1000 && !watcher->owned(); ++turn) {
      g_main_context_iteration(nullptr, TRUE);
    }
  }
  Program program;
  if (!setup_tray(program.setup(platform::create_appindicator_tray))) {
    state.SkipWithError("the tray could not be built");
    return;
  }
  for (int turn = 0; watcher && turn < 1000 && watcher->items.empty(); ++turn) {
    g_main_context_iteration(nullptr, TRUE);
  }
  state.SetLabel(watcher ? (watcher->items.empty() ? "watcher, item not registered" : "exported to a watcher")
                         : "XEmbed fallback");
  for (auto _ : state) {
    benchmark::DoNotOptimize(update_tray_status(program.managed));
    while (g_main_context_iteration(nullptr, FALSE) != FALSE) {
    }
  }
  watcher.reset();
  if (bus != nullptr) {
    g_object_unref(bus);
  }
}
BENCHMARK(AppIndicatorMenu)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
