#include "app/onboarding.h"

#include <nlohmann/json.hpp>

#include "app/app_state.h"
#include "core/commands.h"
#include "core/json/record.h"
#include "core/log.h"
#include "engine/break_scheduler.h"
#include "presence/idle_monitor.h"
#include "settings/settings_manager.h"

namespace halcyra {
namespace {

CommandReply apply_onboarding_settings(CommandContext& context, AppState& state, OnboardingHost& host) {
  auto choices = context.arg<OnboardingSettings>("onboarding");
  if (!choices) {
    return std::unexpected(choices.error());
  }

  // Held to the end, so that no settings update can come between storing the choices and handing them
  // to the running timer and idle monitor.
  auto manager = state.settings_manager->lock();
  const AppSettings updated = with_onboarding_choices(manager->get_settings(), *choices);
  if (auto stored = manager->update_settings(updated); !stored) {
    return std::unexpected(stored.error());
  }

  state.scheduler->update_config(break_config_from(updated));
  // The chosen working hours apply at once, without waiting for a restart.
  state.scheduler->update_working_hours(updated.working_hours);
  if (state.idle_monitor) {
    state.idle_monitor->update_config(idle_config_from(updated));
  }

  // Sent on every success, changed or not: the wizard and the hidden settings page reload their texts.
  if (auto sent = host.emit_event("locale-changed", nlohmann::json(choices->locale)); !sent) {
    log::warn(log::kLibTarget, "Failed to emit locale-changed", {{"error", sent.error()}});
  }
  log::info(log::kLibTarget, "Onboarding settings applied",
            {{"work", choices->work_duration_minutes},
             {"short_break", choices->short_break_minutes},
             {"long_break", choices->long_break_minutes},
             {"discipline", debug_name(choices->break_discipline)},
             {"locale", choices->locale}});
  return reply_null();
}

CommandReply finish_onboarding(AppState& state, OnboardingHost& host) {
  log::info(log::kLibTarget, "Finishing onboarding, starting normal app flow");

  auto destroyed = host.destroy_onboarding_window();
  if (!destroyed) {
    // The timer stays idle; the page may ask again.
    return std::unexpected(destroyed.error());
  }
  if (*destroyed) {
    log::info(log::kLibTarget, "Closed onboarding window");
  }

  state.scheduler->start_working_internal(PostureCount::Reset);
  // The tray was built in the language of the first start; the wizard may have chosen another, and the
  // refresh below only rewrites the lines.
  if (auto retitled = host.retitle_tray_items(state.current_settings().locale); !retitled) {
    log::warn(log::kLibTarget, "Failed to update tray static labels after onboarding",
              {{"error", retitled.error()}});
  }
  (void)host.update_tray_status();
  log::info(log::kLibTarget, "Timer started after onboarding");

  // The settings lock is let go before the mini panel is touched.
  host.sync_mini_panel_window(state.current_settings());
  return reply_null();
}

}  // namespace

void register_onboarding_commands(CommandRegistry& registry, std::shared_ptr<OnboardingHost> host) {
  registry.add("should_show_onboarding", CommandThread::Main, with_state<AppState>([](AppState& state) {
                 return reply_json(!state.current_settings().onboarding_completed);
               }));
  registry.add("apply_onboarding_settings", CommandThread::Main,
               with_state<AppState>([host](CommandContext& context, AppState& state) {
                 return apply_onboarding_settings(context, state, *host);
               }));
  registry.add("finish_onboarding", CommandThread::Task,
               with_state<AppState>([host](AppState& state) { return finish_onboarding(state, *host); }));
}

}  // namespace halcyra
