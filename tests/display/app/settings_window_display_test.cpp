// The settings window brought to the user on a real window shell: shown from hidden, and its page moved
// to the requested route through the web view.

#include <nlohmann/json.hpp>

#include "app/app_fakes.h"
#include "app/settings_window.h"
#include "display/shell/shell_fixture.h"

namespace halcyra::testing_shell {
namespace {

class SettingsWindowDisplayTest : public ShellDisplayTest {
 public:
  // The hidden settings window once its page has loaded.
  Window* hidden_settings_window() {
    WindowDescription description;
    description.label = "settings";
    description.route = "/settings";
    description.inner_size = {400, 300};
    description.visible = false;
    auto made = shell->create_window(description);
    if (!made) {
      ADD_FAILURE() << made.error();
      return nullptr;
    }
    Window* window = *made;
    const bool loaded = spin_until([&] {
      auto state = js(*window, "return document.readyState === 'complete' && !!window.__HALCYRA_IPC__;");
      return state && *state == "true";
    });
    return loaded ? window : nullptr;
  }

  std::shared_ptr<app_fakes::RecordingTimerHost> events = std::make_shared<app_fakes::RecordingTimerHost>();
};

TEST_F(SettingsWindowDisplayTest, ARouteShowsTheWindowAndMovesItsPage) {
  Window* settings = hidden_settings_window();
  ASSERT_NE(settings, nullptr);
  ASSERT_FALSE(settings->is_visible());

  show_settings_window_internal(*shell, events, "/settings?section=about", "tray");

  EXPECT_TRUE(settings->is_visible());
  EXPECT_TRUE(spin_until([&] { return settings->url() == "halcyra://localhost/settings?section=about"; }))
      << settings->url();
  ASSERT_EQ(events->events().size(), 1u);
  EXPECT_EQ(events->events()[0].properties, (nlohmann::json{{"source", "tray"},
                                                            {"route", "/settings?section=about"},
                                                            {"was_visible_before", false},
                                                            {"was_minimized_before", false}}));

  // Without the query the page is loaded again at the plain route.
  show_settings_window_internal(*shell, events, "/settings", "shortcut");
  EXPECT_TRUE(spin_until([&] { return settings->url() == "halcyra://localhost/settings"; }))
      << settings->url();
  EXPECT_EQ(events->events().back().properties["was_visible_before"], true);
}

}  // namespace
}  // namespace halcyra::testing_shell
