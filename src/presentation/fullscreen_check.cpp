/*
 * Decides whether another process has a window the size of the primary screen. The search is a
 * plain function over a window list, so it can run without a real desktop; the wrapper fetches the
 * list, logs each outcome and reduces the result to yes or no. A failure to get the data counts as
 * no.
 */
#include "presentation/fullscreen_check.h"

#include <cmath>

#include "core/log.h"

namespace halcyra {
namespace {

bool within_tolerance(double value, double reference) {
  return std::fabs(value - reference) < kFullscreenTolerance;
}

}  // namespace

// own_pid is compared as given: 0 is not replaced by this process's id here.
std::optional<std::size_t> find_fullscreen_window(std::span<const platform::ScreenWindow> windows,
                                                  std::int32_t own_pid, PhysicalSize screen) {
  const double width = screen.width;
  const double height = screen.height;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const platform::ScreenWindow& window = windows[i];
    // Our own break windows cover every screen and must never count.
    if (!window.owner_pid || *window.owner_pid == own_pid || !window.layer || !window.bounds) {
      continue;
    }
    // Only the size is compared, not the position. On a 1920 wide screen a width of 1918.5 passes,
    // while 1918 does not, because the difference must stay below 2.0.
    if (*window.layer >= 0 && within_tolerance(window.bounds->width, width) &&
        within_tolerance(window.bounds->height, height)) {
      return i;
    }
  }
  return std::nullopt;
}

bool is_any_app_fullscreen(platform::ScreenWindows* windows, std::int32_t own_pid,
                           std::optional<PhysicalSize> primary_screen) {
  // A null source becomes an error value, so it shares the branch below with a failed query; a
  // missing primary screen ends there too, under the same log text.
  auto list = windows == nullptr ? std::expected<std::vector<platform::ScreenWindow>, std::string>(
                                       std::unexpected(std::string("no window list")))
                                 : windows->on_screen_windows();
  if (!list || !primary_screen) {
    log::debug(log::kLibTarget, "Fullscreen check: couldn't get window list");
    return false;
  }
  log::debug(log::kLibTarget, "Fullscreen check: screen dimensions",
             {{"screen_width", primary_screen->width}, {"screen_height", primary_screen->height}});
  if (auto found = find_fullscreen_window(*list, own_pid, *primary_screen)) {
    // The pid, layer and bounds can be dereferenced because the search passes over windows lacking
    // one of them. The owner name is not checked there, hence its fallback.
    const platform::ScreenWindow& window = (*list)[*found];
    log::debug(log::kLibTarget, "Fullscreen check: found fullscreen window",
               {{"owner", window.owner_name.value_or("unknown")},
                {"pid", *window.owner_pid},
                {"layer", *window.layer},
                {"width", window.bounds->width},
                {"height", window.bounds->height}});
    return true;
  }
  log::debug(log::kLibTarget, "Fullscreen check: no fullscreen windows detected");
  return false;
}

}  // namespace halcyra
