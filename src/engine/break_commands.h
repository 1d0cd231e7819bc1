#pragma once

// What the pages, the skip shortcut and the tray do to a break: skip, postpone, snooze, pause, resume,
// start and stop, each gated by the break discipline of the current settings. The commands only change
// the timer, record a skipped break and hide the surfaces the action makes obsolete; the new timer state
// reaches the pages, the tray and the break surfaces through the scheduler's channel.

#include <cstdint>
#include <expected>
#include <string>

#include "core/clock.h"
#include "core/command_types.h"
#include "engine/engine_host.h"
#include "engine/engine_state.h"

namespace halcyra {

inline constexpr std::string_view kSkipNotAllowed = "Skip not allowed in current discipline mode";
inline constexpr std::string_view kPostponeNotAllowed = "Postpone not allowed in current discipline mode";
inline constexpr std::string_view kSnoozeNotAllowed = "Snooze not allowed in current discipline mode";

// The one skip routine behind "skip_break" and the skip shortcut: refused unless the discipline is
// relaxed; otherwise skips the running or coming break, records it as skipped and hides the pre-break
// surfaces and the light-break panel (those also when there was nothing to skip).
std::expected<void, std::string> skip_break_internal(EngineState& state, EngineHost& host);

// Adds `seconds` to the running work phase and hides the pre-break surfaces; refused under the strict
// discipline or outside a work phase.
std::expected<void, std::string> postpone_break(EngineState& state, EngineHost& host, std::uint32_t seconds);

// Closes the break windows and turns the running break into `seconds` of work; refused under the strict
// discipline or outside a break (the windows have been asked to close by then).
std::expected<void, std::string> snooze_break(EngineState& state, EngineHost& host, std::uint32_t seconds);

// Hides the light-break panel, waiting for the main thread, then snoozes for the configured minutes.
std::expected<void, std::string> snooze_light_break(EngineState& state, EngineHost& host);

// Pause or Resume as the tray item and the shortcut do it: a paused timer resumes, a running one is
// paused for the user (a manual pause).
void toggle_pause(EngineState& state);

// Registers every command of the break engine by its exact name: break control and the timer state,
// the daily-limit commands, the No Interruptions commands and "is_within_working_hours".
void register_engine_commands(CommandRegistry& registry, std::shared_ptr<EngineHost> host,
                              const Clock& clock = Clock::system());

}  // namespace halcyra
