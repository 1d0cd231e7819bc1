/*
 * Turns the stored shortcut texts into registered global shortcuts and carries out their uses.
 * Registration clears the old set, then parses each text and registers it with a closure that
 * passes the action's id and the key state to the given handler. In handle_shortcut a use must
 * pass the key-state check and then the debounce, which remembers the last accepted time per
 * action, before it is tracked and acted on. Texts meant for storing are checked with the same
 * parser that registration uses.
 */
#include "app/shortcuts.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "core/commands.h"
#include "core/log.h"
#include "core/text.h"
#include "engine/break_commands.h"
#include "engine/break_scheduler.h"
#include "engine/no_interruptions.h"
#include "settings/settings_manager.h"

namespace halcyra {
namespace {

// The position found here is also the action's slot in the debounce's m_last_ms, so both follow
// the order of kShortcutActions.
std::optional<std::size_t> action_index(std::string_view action) {
  auto found = std::find(kShortcutActions.begin(), kShortcutActions.end(), action);
  if (found == kShortcutActions.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(found - kShortcutActions.begin());
}

// An id that matches none of the three tests gets the No Interruptions text, so a new action needs
// its own branch here. The result refers into `settings`, which must outlive its use.
const std::optional<std::string>& setting_of(const AppSettings& settings, std::string_view action) {
  if (action == "pause_resume") {
    return settings.shortcut_pause_resume;
  }
  if (action == "skip_break") {
    return settings.shortcut_skip_break;
  }
  if (action == "open_settings") {
    return settings.shortcut_open_settings;
  }
  return settings.shortcut_no_interruptions;
}

// A text that is blank, does not parse or is refused ends this one registration without an error
// to the caller, so the remaining actions still get their turn.
void register_one(GlobalShortcuts& shortcuts, std::string_view text, std::string_view action,
                  const ShortcutHandler& handler) {
  if (trim(text).empty()) {
    return;
  }
  auto accelerator = parse_accelerator(text);
  if (!accelerator) {
    log::warn(log::kLibTarget, "Invalid shortcut format",
              {{"error", accelerator.error()}, {"shortcut", text}});
    return;
  }
  // The closure outlives this call, so it keeps its own copies of the handler and the action id.
  auto registered = shortcuts.register_shortcut(
      *accelerator,
      [handler, action = std::string(action)](platform::KeyState state) { handler(action, state); });
  if (registered) {
    log::info(log::kLibTarget, "Registered global shortcut", {{"shortcut", text}, {"action", action}});
  } else {
    log::warn(log::kLibTarget, "Failed to register shortcut",
              {{"error", registered.error()}, {"shortcut", text}, {"action", action}});
  }
}

void toggle_no_interruptions(const ShortcutContext& context, AppState& state) {
  // The mode is switched first and the new value is what the steps below report. A failed tray
  // refresh or page event is logged and does not switch it back.
  const bool enabled = flip_no_interruptions(state);
  log::info(log::kLibTarget, "No Interruptions Mode toggled from shortcut", {{"enabled", enabled}});
  if (auto refreshed = context.engine.update_tray_status(); !refreshed) {
    log::warn(log::kLibTarget, "Failed to update tray status after shortcut", {{"error", refreshed.error()}});
  }
  if (auto emitted = context.engine.emit_event("no-interruptions-changed", enabled); !emitted) {
    log::warn(log::kLibTarget, "Failed to emit no-interruptions-changed event", {{"error", emitted.error()}});
  }
  nlohmann::json properties = record_no_interruptions_switch(state, enabled, context.clock.now());
  properties["source"] = "shortcut";
  context.engine.track_event("no_interruptions_mode_toggled", std::move(properties));
}

}  // namespace

std::expected<std::optional<std::string>, std::string> normalize_shortcut_input(
    std::optional<std::string_view> input) {
  if (!input) {
    return std::nullopt;
  }
  const std::string_view trimmed = trim(*input);
  if (trimmed.empty()) {
    return std::nullopt;
  }
  // Tested before parsing so that a lone key such as "F5" gets the message about modifiers. This
  // looks for the character alone; whether the parts make sense is left to the parser.
  if (trimmed.find('+') == std::string_view::npos) {
    return std::unexpected(std::string(kShortcutNeedsModifier));
  }
  if (auto parsed = parse_accelerator(trimmed); !parsed) {
    return std::unexpected("Invalid shortcut format: " + parsed.error());
  }
  // The user's own spelling is kept, less the outer blanks: " Ctrl+P " is stored as "Ctrl+P", not
  // as a form rebuilt from the parsed keys.
  return std::string(trimmed);
}

ShortcutDebounce::ShortcutDebounce() {
  // A slot left at 0 would look like a use at clock time zero; kNever lets the first use through
  // without a comparison.
  for (auto& last : m_last_ms) {
    last.store(kNever);
  }
}

bool ShortcutDebounce::accept(std::string_view action, MonoTime now) {
  auto index = action_index(action);
  // An id outside kShortcutActions has no slot, so its uses all count.
  if (!index) {
    return true;
  }
  const std::int64_t now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::int64_t last_ms = m_last_ms[*index].load();
  // This test also keeps kNever, the smallest 64-bit value, out of the subtraction below, which
  // would overflow.
  if (last_ms != kNever) {
    // A time at or before the last one counts as 0 ms elapsed and is dropped. With a last use at
    // 1000, one at 1199 gives 199 and is dropped, while 1200 gives 200 and counts.
    const std::int64_t elapsed = now_ms > last_ms ? now_ms - last_ms : 0;
    if (elapsed < kInterval.count()) {
      log::debug(log::kLibTarget, "Shortcut debounced (called too soon)",
                 {{"action", action}, {"last_time_ms", last_ms}, {"now_ms", now_ms}});
      return false;
    }
  }
  // Dropped uses do not reach this line, so they do not extend the wait: after 1000, a use at 1150
  // is dropped and one at 1210 still counts.
  m_last_ms[*index].exchange(now_ms);
  return true;
}

void handle_shortcut(const ShortcutContext& context, std::string_view action, platform::KeyState state) {
  // Releases leave before the debounce, so letting go of the keys does not count as the action's
  // last use.
  if (state != platform::KeyState::Pressed) {
    return;
  }
  if (!context.debounce.accept(action, context.clock.now())) {
    return;
  }
  log::debug(log::kLibTarget, "Global shortcut triggered", {{"action", action}});
  // Tracked before the action's own conditions are looked at, so a skip that the discipline mode
  // refuses below is still reported as a used shortcut.
  context.engine.track_event("shortcut_used", {{"shortcut_action", action}});

  auto app = context.managed.try_get<AppState>();
  if (action == "pause_resume") {
    if (app != nullptr) {
      toggle_pause(*app);
    }
  } else if (action == "skip_break") {
    if (app == nullptr) {
      return;
    }
    // The settings are copied out inside with(), so nothing below refers to the manager's own
    // data.
    const AppSettings settings =
        app->settings_manager->with([](SettingsManager& manager) { return manager.get_settings(); });
    if (settings.break_discipline != BreakDiscipline::Relaxed) {
      log::debug(log::kLibTarget, "Skip shortcut ignored - discipline mode does not allow skipping");
      return;
    }
    if (auto skipped = skip_break_internal(*app, context.engine); !skipped) {
      log::debug(log::kLibTarget, "Skip shortcut failed", {{"error", skipped.error()}});
    }
  } else if (action == "open_settings") {
    log::debug(log::kLibTarget, "Open settings triggered from global shortcut");
    // Needs no application state, unlike the other three actions, which do nothing without it.
    context.actions.show_settings_window("/settings", "shortcut");
  } else if (action == "no_interruptions") {
    if (app != nullptr) {
      toggle_no_interruptions(context, *app);
    }
  }
}

void register_global_shortcuts(GlobalShortcuts& shortcuts, const AppSettings& settings,
                               ShortcutHandler handler) {
  if (!settings.shortcuts_enabled) {
    if (auto removed = shortcuts.unregister_all(); !removed) {
      log::warn(log::kLibTarget, "Failed to unregister all shortcuts", {{"error", removed.error()}});
    }
    return;
  }
  // Clearing first keeps shortcuts that were changed or removed in the settings from staying
  // active. If it fails, the new ones are tried all the same.
  if (auto removed = shortcuts.unregister_all(); !removed) {
    log::warn(log::kLibTarget, "Failed to unregister existing shortcuts", {{"error", removed.error()}});
  }
  for (std::string_view action : kShortcutActions) {
    if (const auto& text = setting_of(settings, action)) {
      register_one(shortcuts, *text, action, handler);
    }
  }
}

void register_shortcut_commands(CommandRegistry& registry) {
  registry.add("validate_shortcut", CommandThread::Main, [](CommandContext& context) -> CommandReply {
    auto shortcut = context.optional_arg<std::string>("shortcut");
    if (!shortcut) {
      return std::unexpected(shortcut.error());
    }
    // The view points into `shortcut`, which lives until the handler returns. An argument that is
    // null or absent goes in as none.
    auto cleaned =
        normalize_shortcut_input(*shortcut ? std::optional<std::string_view>(**shortcut) : std::nullopt);
    if (!cleaned) {
      return std::unexpected(cleaned.error());
    }
    // The reply is JSON text: dump() adds the quotes and escapes, and a cleared shortcut answers
    // the bare word null, not a quoted string.
    return *cleaned ? nlohmann::json(**cleaned).dump() : std::string("null");
  });
}

}  // namespace halcyra
