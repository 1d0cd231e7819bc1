#pragma once

// Whether another program shows a window that covers the whole primary screen: then a break is also
// announced by a system notification, since the break windows may end up behind that program.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/screen_windows.h"
#include "shell/geometry.h"

namespace halcyra {

// How far a window's width and height may be from the screen's and still count (strictly less).
inline constexpr double kFullscreenTolerance = 2.0;

// The first window, in the list's order, that belongs to another process than `own_pid`, lies at layer 0
// or above and is within the tolerance of `screen` in both width and height. Windows whose process,
// layer or bounds are unknown are passed over.
std::optional<std::size_t> find_fullscreen_window(std::span<const platform::ScreenWindow> windows,
                                                  std::int32_t own_pid, PhysicalSize screen);

// The check with its log records. No window list (`windows` null or failing) or no primary screen: no.
bool is_any_app_fullscreen(platform::ScreenWindows* windows, std::int32_t own_pid,
                           std::optional<PhysicalSize> primary_screen);

}  // namespace halcyra
