#pragma once

// Which screens are attached, where they lie and how large they are, in the two forms the program uses:
// the window shell's list (physical pixels), which the pages get from "get_monitors", and the list in
// logical pixels from which every window that covers a whole screen is placed. A caller takes all the
// values it uses from one of the two lists.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "shell/geometry.h"

namespace halcyra {

class Shell;

// A coordinate as the window-placing list holds it: truncated toward zero and held within the type's
// range; NaN gives 0 (and negative sizes 0).
std::uint32_t saturating_size(double value);
std::int32_t saturating_coordinate(double value);

// The window-placing list made from the shell's list: "Display 1", "Display 2", ... by place (the primary
// screen first), sizes and positions divided by each screen's scale factor. The index of an entry is the
// screen index that the break windows' labels carry.
std::vector<MonitorInfo> logical_monitor_list(const std::vector<MonitorInfo>& shell_list);

// The shell's list, a screen without a name called "Unknown", or "Failed to get monitors: {}". Any
// thread: off the main thread it waits for the main thread to answer.
std::expected<std::vector<MonitorInfo>, std::string> get_all_monitors(Shell& shell);

// The window-placing list. Main thread only; no screens give an empty list.
std::vector<MonitorInfo> get_all_monitors_native(Shell& shell);

// The JSON array of "get_monitors": {"name", "size": [w, h], "position": [x, y], "scaleFactor"} per screen.
std::string monitors_json(const std::vector<MonitorInfo>& monitors);

}  // namespace halcyra
