#pragma once

// The four global shortcuts: pause or resume the timer, skip the break, open the settings window and
// switch No Interruptions. They follow the stored settings: the set-up steps register them last, and every
// saved settings change registers them again. A use acts on the key press only, and a second use of the
// same shortcut within 200 ms is dropped (measured on the monotonic clock, so a wall clock that steps back
// cannot swallow uses).

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "app/tray.h"
#include "core/clock.h"
#include "core/command_types.h"
#include "core/managed_state.h"
#include "engine/engine_host.h"
#include "settings/app_settings.h"
#include "shell/extensions/global_shortcut.h"

namespace halcyra {

inline constexpr std::string_view kShortcutNeedsModifier = "Shortcut must include at least one modifier key";

// The actions in registration order, by their ids.
inline constexpr std::array<std::string_view, 4> kShortcutActions{"pause_resume", "skip_break",
                                                                  "open_settings", "no_interruptions"};

// Cleans a shortcut text for storing: none stays none, blank becomes none, otherwise the trimmed text
// itself once it has a "+" and parses. Errors: kShortcutNeedsModifier, "Invalid shortcut format: ...".
std::expected<std::optional<std::string>, std::string> normalize_shortcut_input(
    std::optional<std::string_view> input);

// The last accepted use of each action.
class ShortcutDebounce {
 public:
  static constexpr std::chrono::milliseconds kInterval{200};

  // Whether a use of `action` at `now` counts; a counted use becomes the action's last one. Logs a dropped
  // use at debug level.
  bool accept(std::string_view action, MonoTime now);

  ShortcutDebounce();

 private:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
  // Milliseconds of the monotonic clock, kNever before the first use. Written only on the main thread.
  std::array<std::atomic<std::int64_t>, kShortcutActions.size()> m_last_ms;
};

struct ShortcutContext {
  ManagedState& managed;
  EngineHost& engine;  // usage events, page events, the tray refresh, the break surfaces
  ActionHost& actions;
  const Clock& clock;
  ShortcutDebounce& debounce;
};

// One use of a shortcut (main thread).
void handle_shortcut(const ShortcutContext& context, std::string_view action, platform::KeyState state);

// Replaces the registered shortcuts with those of `settings` (main thread). `handler` performs a use.
using ShortcutHandler = std::function<void(std::string_view action, platform::KeyState state)>;
void register_global_shortcuts(GlobalShortcuts& shortcuts, const AppSettings& settings,
                               ShortcutHandler handler);

// "validate_shortcut": argument "shortcut" (string or null); answers the cleaned text or null.
void register_shortcut_commands(CommandRegistry& registry);

}  // namespace halcyra
