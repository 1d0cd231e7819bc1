#pragma once

// The first-run onboarding: the wizard's choices as the page hands them over, and the three commands that
// store them and end the wizard. A first start opens the "onboarding" window and leaves the timer idle;
// the page calls "apply_onboarding_settings" with the user's choices and, only when that succeeded,
// "finish_onboarding", which removes the window and starts the normal cycle. The same pair serves the
// wizard's "skip" confirmation. The flag `onboardingCompleted` in the settings is the only state.

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "core/command_types.h"
#include "settings/app_settings.h"
#include "settings/onboarding_choices.h"

namespace halcyra {

// What the onboarding commands need of the desktop. The running program's goes through the window shell,
// the tray and the mini panel; tests record the calls. Called from the main thread ("apply") and from a
// task ("finish"); an implementation that needs the main thread gets there itself.
class OnboardingHost {
 public:
  virtual ~OnboardingHost() = default;

  // Sends an event with a JSON payload to every page.
  virtual std::expected<void, std::string> emit_event(std::string_view name,
                                                      const nlohmann::json& payload) = 0;
  // Recomputes the tray's lines and title.
  virtual std::expected<void, std::string> update_tray_status() = 0;
  // Gives the tray's fixed items (Pause or Resume, Settings, Quit) their texts in `locale`; nothing while
  // there is no tray. The error is the window shell's.
  virtual std::expected<void, std::string> retitle_tray_items(std::string_view locale) = 0;
  // Destroys the "onboarding" window outright (no close request, so its close guard stays out of it),
  // waiting until that is done on the main thread. True when there was such a window, false when not;
  // the error is the window shell's.
  virtual std::expected<bool, std::string> destroy_onboarding_window() = 0;
  // Opens, shows again or closes the mini panel window as the settings say; never fails.
  virtual void sync_mini_panel_window(const AppSettings& settings) = 0;
};

// "should_show_onboarding", "apply_onboarding_settings" (both on the main thread) and "finish_onboarding"
// (a task), all with the managed application state.
void register_onboarding_commands(CommandRegistry& registry, std::shared_ptr<OnboardingHost> host);

}  // namespace halcyra
