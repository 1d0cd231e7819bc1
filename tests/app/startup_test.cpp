/*
 * Checks the desktop configuration built for start-up: the declared settings window, the
 * automation flag, and the monitor layout taken from the environment. It also checks how the
 * program tells that WebKitWebDriver started it.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace halcyra {
namespace {

TEST(StartupTest, TheSettingsWindowIsMadeWithoutDecorationsAndHiddenAndAutomationFollowsTheCaller) {
  auto context = context::build_context();
  ASSERT_TRUE(context.has_value()) << context.error();
  TempDir dir;

  // The window must come out the same both times; just the automation flag may follow the
  // argument.
  for (bool automation : {false, true}) {
    auto config = desktop_shell_config(*context, AppPaths::under(dir.path()), automation);
    ASSERT_TRUE(config.has_value()) << config.error();
    ASSERT_EQ(config->declared_windows.size(), 1u);
    const WindowDescription& settings = config->declared_windows[0];
    EXPECT_EQ(settings.label, "settings");
    EXPECT_EQ(settings.route, "/settings");
    EXPECT_FALSE(settings.decorations);
    EXPECT_FALSE(settings.visible);
    EXPECT_EQ(config->automation_allowed, automation);
  }
}

TEST(StartupTest, OnlyAProgramDrivenByWebDriverTakesItsScreensFromTheTestLayout) {
  auto context = context::build_context();
  ASSERT_TRUE(context.has_value()) << context.error();
  TempDir dir;
  // Two screens of 960x1080 side by side: the second starts at x = 960, where the first ends.
  ScopedEnv layout(kMonitorLayoutVariable, "960x1080+0+0;960x1080+960+0");

  auto driven = desktop_shell_config(*context, AppPaths::under(dir.path()), true);
  ASSERT_TRUE(driven.has_value()) << driven.error();
  ASSERT_TRUE(driven->monitor_layout.has_value());
  EXPECT_EQ(driven->monitor_layout->size(), 2u);
  auto ordinary = desktop_shell_config(*context, AppPaths::under(dir.path()), false);
  ASSERT_TRUE(ordinary.has_value()) << ordinary.error();
  // The variable is still set here, so what keeps the layout out is the automation argument alone.
  EXPECT_FALSE(ordinary->monitor_layout.has_value());

  ScopedEnv malformed(kMonitorLayoutVariable, "two screens");
  // A layout that cannot be read is an error, not a silent return to the real screens.
  EXPECT_FALSE(desktop_shell_config(*context, AppPaths::under(dir.path()), true).has_value());
}

TEST(StartupTest, OnlyAProgramStartedByWebKitWebDriverAllowsAutomation) {
  {
    ScopedEnv unset("WEBKIT_INSPECTOR_SERVER", nullptr);
    EXPECT_FALSE(started_by_webdriver());
  }
  {
    ScopedEnv empty("WEBKIT_INSPECTOR_SERVER", "");
    EXPECT_FALSE(started_by_webdriver());
  }
  // The two settings above end with their blocks, so this one does not overlap them.
  ScopedEnv set("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:42183");
  EXPECT_TRUE(started_by_webdriver());
}

}  // namespace
}  // namespace halcyra
