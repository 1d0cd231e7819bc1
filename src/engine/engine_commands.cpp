// The break engine's commands as the pages call them. Bodies that wait for the main thread (the snoozes
// and the daily-limit dismissal) run as tasks; the others run at once on the main thread.

#include <utility>

#include "core/commands.h"
#include "core/log.h"
#include "engine/break_commands.h"
#include "engine/break_scheduler.h"
#include "engine/daily_limit.h"
#include "engine/no_interruptions.h"
#include "engine/working_hours.h"
#include "settings/settings_manager.h"

namespace halcyra {
namespace {

// Turns the outcome of an engine call into a command reply: success has no value to give, so it
// becomes null, and an error passes its text on.
CommandReply reply_of(const std::expected<void, std::string>& result) {
  if (!result) {
    return std::unexpected(result.error());
  }
  return reply_null();
}

}  // namespace

// The handlers that need the host capture the shared pointer by value, which keeps it alive as
// long as they are registered. The clock is captured by reference, so it must outlive the
// registry's use of these handlers. The scheduler is looked up through EngineState at each call.
void register_engine_commands(CommandRegistry& registry, std::shared_ptr<EngineHost> host,
                              const Clock& clock) {
  using Thread = CommandThread;

  registry.add("get_timer_state", Thread::Main,
               with_state<EngineState>([](CommandContext&, EngineState& state) {
                 // Replies with a copy taken under the timer lock, so the page never sees a
                 // half-changed phase.
                 return reply_json(state.scheduler->get_state());
               }));
  registry.add("start_timer", Thread::Main, with_state<EngineState>([](CommandContext&, EngineState& state) {
                 // Also restarts a phase that is already running: work begins again at full
                 // length, any pause is dropped and the posture count returns to zero.
                 state.scheduler->start_working_internal(PostureCount::Reset);
                 return reply_null();
               }));
  registry.add("pause_timer", Thread::Main, with_state<EngineState>([](CommandContext&, EngineState& state) {
                 // Replaces the reason of a pause already in force, so an automatic pause becomes
                 // a manual one.
                 state.scheduler->pause_with_reason(PauseReason::Manual);
                 return reply_null();
               }));
  registry.add("resume_timer", Thread::Main, with_state<EngineState>([](CommandContext&, EngineState& state) {
                 // Lifts the pause whatever its reason, not just a manual one.
                 state.scheduler->resume();
                 return reply_null();
               }));
  registry.add("stop_timer", Thread::Main, with_state<EngineState>([](CommandContext&, EngineState& state) {
                 // The count of completed breaks survives, so a later start_timer continues the
                 // same cycle.
                 state.scheduler->stop();
                 return reply_null();
               }));
  registry.add("skip_break", Thread::Main,
               with_state<EngineState>([host](CommandContext&, EngineState& state) {
                 // Goes through skip_break_internal with the host instead of calling the
                 // scheduler's skip directly. Its error, if there is one, becomes the reply.
                 return reply_of(skip_break_internal(state, *host));
               }));
  registry.add("postpone_break", Thread::Main,
               with_state<EngineState>([host](CommandContext& context, EngineState& state) {
                 auto seconds = context.arg<std::uint32_t>("seconds");
                 if (!seconds) {
                   // An argument that cannot be read ends the command before the engine is
                   // touched. The explicit CommandReply gives both returns one type, which the
                   // lambda's deduced return type needs.
                   return CommandReply(std::unexpected(seconds.error()));
                 }
                 return reply_of(postpone_break(state, *host, *seconds));
               }));
  // Must stay a task: on the main thread it would wait for the very thread it occupies.
  registry.add("snooze_break", Thread::Task,
               with_state<EngineState>([host](CommandContext& context, EngineState& state) {
                 auto seconds = context.arg<std::uint32_t>("seconds");
                 if (!seconds) {
                   return CommandReply(std::unexpected(seconds.error()));
                 }
                 return reply_of(snooze_break(state, *host, *seconds));
               }));
  registry.add("snooze_light_break", Thread::Task,
               with_state<EngineState>([host](CommandContext&, EngineState& state) {
                 // Takes no length from the page, unlike snooze_break, so there is no argument to
                 // check here.
                 return reply_of(snooze_light_break(state, *host));
               }));

  registry.add("dismiss_daily_limit", Thread::Task,
               with_state<EngineState>([host](CommandContext&, EngineState& state) {
                 // Gives no result to pass on, so the page gets null even if the windows could not
                 // be hidden.
                 dismiss_daily_limit(state, *host);
                 return reply_null();
               }));
  registry.add("get_daily_work_progress", Thread::Main,
               with_state<EngineState>([](CommandContext&, EngineState& state) {
                 // The settings lock and the statistics lock are taken one after the other, never together.
                 AppSettings settings = state.settings_manager->lock()->get_settings();
                 // The statistics store may be absent; progress is then reported with 0 seconds
                 // worked instead of failing.
                 std::uint64_t worked = state.statistics ? worked_seconds_today(*state.statistics) : 0;
                 return reply_json(daily_work_progress(settings, worked));
               }));
  registry.add("is_within_working_hours", Thread::Main,
               with_state<EngineState>([&clock](CommandContext&, EngineState& state) {
                 // The settings' own working hours, not the scheduler's copy, tested under the manager's
                 // lock.
                 auto manager = state.settings_manager->lock();
                 // The manager is a named local, so its lock is held until the reply has been
                 // built and the reference into the settings stays valid during the test.
                 return reply_json(is_within_working_hours(manager->get_settings().working_hours, clock));
               }));

  registry.add("get_no_interruptions_mode", Thread::Main,
               with_state<EngineState>([](CommandContext&, EngineState& state) {
                 return reply_json(state.no_interruptions->load());
               }));
  registry.add("set_no_interruptions_mode", Thread::Main,
               with_state<EngineState>([host, &clock](CommandContext& context, EngineState& state) {
                 auto enabled = context.arg<bool>("enabled");
                 // Tests whether the argument could be read, not its value: a readable false
                 // passes this check and reaches the call below as *enabled.
                 if (!enabled) {
                   return CommandReply(std::unexpected(enabled.error()));
                 }
                 set_no_interruptions_mode(state, *host, clock, *enabled);
                 return reply_null();
               }));
  registry.add("toggle_no_interruptions_mode", Thread::Main,
               with_state<EngineState>([host, &clock](CommandContext&, EngineState& state) {
                 // Replies with what the toggle itself returns instead of reading the flag again,
                 // as a second read could pick up a later change.
                 return reply_json(toggle_no_interruptions_mode(state, *host, clock));
               }));
}

}  // namespace halcyra
