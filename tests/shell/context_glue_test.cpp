/*
 * Tests how the built-in context is turned into what the shell runs on. Window declarations become
 * window descriptions, the permission set becomes a function that answers for a command and its
 * origin, and shell_config_from_context brings these together with page scripts, assets and an
 * icon. Steps that can fail return std::expected, so the tests assert success before they read a
 * result.
 */
#include "shell/context_glue.h"

#include <gtest/gtest.h>

namespace halcyra {
namespace {

TEST(ContextGlueTest, TheDeclaredSettingsWindowIsMadeHiddenAndCentred) {
  auto settings = describe_declared_window(context::settings_window_declaration());
  ASSERT_TRUE(settings.has_value()) << settings.error();
  EXPECT_EQ(settings->label, "settings");
  EXPECT_EQ(settings->route, "/settings");
  EXPECT_EQ(settings->title, "Halcyra Settings");
  EXPECT_EQ(settings->inner_size, (LogicalSize{1100, 780}));
  EXPECT_TRUE(settings->centred);
  EXPECT_FALSE(settings->visible);
  // This declaration leads to centring without a position, while the next one gives both
  // coordinates and gets a position.
  EXPECT_FALSE(settings->position.has_value());

  context::DeclaredWindow placed;
  placed.url.value = "index.html";
  placed.x = 10;
  placed.y = 20;
  auto start = describe_declared_window(placed);
  ASSERT_TRUE(start.has_value());
  // The route gains a leading slash, which is also the form in which the assets are looked up
  // further down.
  EXPECT_EQ(start->route, "/index.html");
  EXPECT_EQ(start->position, (LogicalPosition{10, 20}));

  context::DeclaredWindow external;
  external.url = context::WindowUrl{context::WindowUrl::Kind::External, "https://example.org/"};
  EXPECT_FALSE(describe_declared_window(external).has_value());
}

TEST(ContextGlueTest, ThePermissionSetDecidesWhichWindowMayCallWhat) {
  auto permissions = context::build_window_permissions();
  ASSERT_TRUE(permissions.has_value()) << permissions.error();
  const AccessTest access = access_test_from(*permissions);
  struct Case {
    const char* command;
    const char* window;
    bool granted;
  };
  // Labels are matched with their case, and overlay windows by prefix: overlay-preview-1 matches,
  // and so does overlay- with nothing after it. Grants go by command as well as window, so
  // settings may call plugin:dialog|open but not plugin:dialog|save.
  const Case cases[] = {
      {"plugin:window|show", "overlay-preview-1", true}, {"plugin:window|show", "overlay-", true},
      {"plugin:window|set_size", "mini-panel", true},    {"plugin:event|listen", "onboarding", true},
      {"plugin:dialog|open", "settings", true},          {"plugin:window|show", "Settings", false},
      {"plugin:window|show", "posture", false},          {"plugin:window|show", "cursor-badge", false},
      {"plugin:event|listen", "cursor-badge", false},    {"plugin:window|set_position", "settings", false},
      {"plugin:dialog|save", "settings", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + c.window);
    EXPECT_EQ(access(c.command, CallOrigin{c.window, c.window, true}), c.granted);
  }
  EXPECT_FALSE(access("plugin:window|show", CallOrigin{"settings", "settings", false}))
      << "every grant is local";
}

TEST(ContextGlueTest, TheWholeContextBecomesTheShellsConfiguration) {
  auto context = context::build_context();
  ASSERT_TRUE(context.has_value()) << context.error();
  // The paths lie under a folder that is not expected to exist, so the conversion must succeed
  // without files there.
  auto config = shell_config_from_context(*context, AppPaths::under("/nonexistent"));
  ASSERT_TRUE(config.has_value()) << config.error();
  EXPECT_EQ(config->app.version, "1.0.3");
  EXPECT_EQ(config->app.identifier, "org.halcyra.Halcyra");
  ASSERT_EQ(config->declared_windows.size(), 1u);
  EXPECT_EQ(config->declared_windows[0].label, "settings");
  ASSERT_EQ(config->page_scripts.size(), 11u);
  EXPECT_NE(config->page_scripts[0].find("__HALCYRA_SHELL__"), std::string_view::npos);
  ASSERT_TRUE(config->assets.has_value());
  EXPECT_NE(config->assets->find("/index.html"), nullptr);
  ASSERT_TRUE(config->default_icon.has_value());
  EXPECT_EQ(config->default_icon->width, 32u);
  EXPECT_EQ(config->default_icon->height, 32u);
  // Four bytes for each pixel: 32 * 32 * 4 = 4096.
  EXPECT_EQ(config->default_icon->rgba.size(), 4096u);
  ASSERT_TRUE(config->access);
  EXPECT_TRUE(config->access("plugin:app|version", CallOrigin{"settings", "settings", true}));
}

}  // namespace
}  // namespace halcyra
