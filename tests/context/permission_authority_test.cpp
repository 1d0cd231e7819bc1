/*
 * Checks the access decisions that follow from the window permissions: which command a page may
 * call from which window, and which urls the opener may open. Fixture tests build the authority
 * anew and send every question through it, so they cover the permission list, the catalogue and
 * the matching together. The CommandGrant and WildcardPattern tests build their values by hand and
 * check the matching rules alone. The counts are exact, so a change to the permission list has to
 * be carried over here.
 */
#include "context/permission_authority.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace halcyra::context {
namespace {

class WindowPermissions : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the tests may dereference the
  // optional without checking it again.
  void SetUp() override {
    auto built = build_window_permissions();
    ASSERT_TRUE(built) << built.error();
    authority.emplace(std::move(*built));
  }

  // The one label serves as both window and webview label, as for a window whose single webview
  // shares its name.
  bool allowed(std::string_view command, std::string_view window,
               const CallOrigin& origin = CallOrigin::local_page()) {
    return authority->resolve_access(command, window, window, origin).has_value();
  }

  std::optional<PermissionAuthority> authority;
};

TEST_F(WindowPermissions, GrantsTheCommandsOfEachExtension) {
  const auto& allowed_commands = authority->resolved().allowed_commands;
  EXPECT_EQ(allowed_commands.size(), 148u);

  std::map<std::string, std::size_t> per_extension;
  std::size_t doubled = 0;
  for (const auto& [name, grants] : allowed_commands) {
    ASSERT_TRUE(name.starts_with("plugin:")) << name;
    // The extension's name lies between the seven letters of "plugin:" and the bar: in
    // "plugin:tray|set_title" the bar is at 11, so four letters from position 7 give "tray".
    // Without a bar the rest of the name would become the key and fail the comparison below.
    per_extension[name.substr(7, name.find('|') - 7)]++;
    ASSERT_TRUE(grants.size() == 1 || grants.size() == 2) << name;
    if (grants.size() == 2) {
      ++doubled;
      // A command that is granted twice must carry equal grants, so the second one widens nothing.
      EXPECT_EQ(grants[0], grants[1]) << name;
    }
    for (const CommandGrant& grant : grants) {
      EXPECT_TRUE(grant.context.local);
      EXPECT_EQ(grant.windows.size(), 7u);
      EXPECT_TRUE(grant.webviews.empty());
      EXPECT_FALSE(grant.scope_id);
    }
  }
  // The counts add up to the 148 names checked above. A new command therefore changes two numbers,
  // and a new extension needs its own entry.
  const std::map<std::string, std::size_t> expected{
      {"app", 7},        {"event", 4},   {"image", 5},           {"menu", 22},         {"path", 8},
      {"resources", 1},  {"tray", 11},   {"webview", 4},         {"window", 37},       {"autostart", 3},
      {"dialog", 1},     {"fs", 9},      {"global-shortcut", 4}, {"notification", 16}, {"opener", 2},
      {"positioner", 3}, {"process", 2}, {"telemetry", 2},       {"updater", 4},       {"window-state", 3}};
  EXPECT_EQ(per_extension, expected);
  EXPECT_EQ(doubled, 28u);
  for (const char* twice : {"plugin:app|shell_version", "plugin:event|listen", "plugin:tray|set_title",
                            "plugin:autostart|enable", "plugin:window|current_monitor"}) {
    EXPECT_EQ(allowed_commands.at(twice).size(), 2u) << twice;
  }
  EXPECT_TRUE(allowed_commands.contains("plugin:fs|scope-app-index"));
  EXPECT_TRUE(authority->resolved().denied_commands.empty());
  EXPECT_TRUE(authority->resolved().command_scopes.empty());
  EXPECT_EQ(authority->catalogue().size(), 21u);
}

TEST_F(WindowPermissions, WindowLabelsMeetTheirPatterns) {
  struct Case {
    std::string_view command;
    std::string_view window;
    bool allowed;
  };
  // The star in "overlay-*" may stand for nothing, so "overlay-" passes while "overlay" lacks the
  // dash and fails. Labels and command names are compared exactly, which is why "Settings" and the
  // command with a trailing space are refused. A known window is still refused a command it was
  // not granted, such as set_position from settings.
  const Case cases[] = {
      {"plugin:window|show", "overlay-preview-1", true},
      {"plugin:window|show", "overlay-0", true},
      {"plugin:window|show", "overlay-", true},
      {"plugin:window|show", "posture-2", true},
      {"plugin:window|close", "prebreak", true},
      {"plugin:window|show", "light-break", true},
      {"plugin:dialog|open", "settings", true},
      {"plugin:event|listen", "onboarding", true},
      {"plugin:window|set_size", "mini-panel", true},
      {"plugin:window|start_dragging", "mini-panel", true},
      {"plugin:opener|open_url", "settings", true},
      {"plugin:process|restart", "settings", true},
      {"plugin:updater|download_and_install", "settings", true},
      {"plugin:telemetry|envelope", "overlay-3", true},
      {"plugin:dialog|open", "Settings", false},
      {"plugin:window|show", "posture", false},
      {"plugin:window|show", "overlay", false},
      {"plugin:event|listen", "cursor-badge", false},
      {"plugin:window|show", "cursor-badge", false},
      {"plugin:window|show", "main", false},
      {"plugin:window|show", "", false},
      {"plugin:window|set_position", "settings", false},
      {"plugin:dialog|save", "settings", false},
      {"plugin:opener|open_path", "settings", false},
      {"plugin:telemetry|event", "settings", false},
      {"plugin:window|show ", "settings", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + std::string(c.window));
    auto access = authority->resolve_access(c.command, c.window, c.window, CallOrigin::local_page());
    EXPECT_EQ(access.has_value(), c.allowed);
    if (c.allowed) {
      // For an extension's command, success carries the grants that matched, so the list cannot be
      // empty.
      EXPECT_FALSE(access->empty());
    } else {
      EXPECT_EQ(access.error(), "Command " + std::string(c.command) + " not allowed by ACL");
    }
  }
}

TEST_F(WindowPermissions, RemotePagesAreRefusedAndOwnCommandsPassUntested) {
  EXPECT_FALSE(allowed("plugin:window|show", "settings", CallOrigin::remote_page("https://example.org/")));
  EXPECT_FALSE(authority->tests_application_commands());
  for (const char* window : {"settings", "cursor-badge", "anything"}) {
    EXPECT_FALSE(authority->requires_access_test("skip_break"));
    auto access = authority->resolve_access("get_timer_state", window, window, CallOrigin::local_page());
    ASSERT_TRUE(access);
    // The program's own commands succeed with an empty list, even from a label that no pattern
    // covers. Emptiness means that no grant was needed, so callers must look at has_value and not
    // at the list.
    EXPECT_TRUE(access->empty());
  }
  EXPECT_TRUE(authority->requires_access_test("plugin:window|show"));
}

TEST(CommandGrant, WebviewPatternsAndRemoteContexts) {
  // One matching label is enough: "panel-1" passes by the webview pattern although its window is
  // "other", and "settings" passes by the window pattern although its webview is "x". The origin
  // must match as well, so a local page is refused by this remote grant whatever its labels are.
  CommandGrant grant{ExecutionContext{false, *WildcardPattern::compile("https://*.example.org/*")},
                     {*WindowPattern::compile("settings")},
                     {*WindowPattern::compile("panel-*")},
                     std::nullopt};
  EXPECT_TRUE(grant.covers("other", "panel-1", CallOrigin::remote_page("https://a.example.org/x")));
  EXPECT_TRUE(grant.covers("settings", "x", CallOrigin::remote_page("https://a.example.org/x")));
  EXPECT_FALSE(grant.covers("settings", "x", CallOrigin::remote_page("https://example.com/x")));
  EXPECT_FALSE(grant.covers("settings", "x", CallOrigin::local_page()));
}

TEST_F(WindowPermissions, GlobalScopesBoundTheOpener) {
  const ScopeLists& opener = authority->global_scope("opener");
  ASSERT_EQ(opener.allow.size(), 4u);
  EXPECT_TRUE(opener.deny.empty());
  // An entry in global_scopes does not mean that something is allowed: fs has one and its lists
  // are still empty.
  EXPECT_EQ(authority->global_scope("fs"), ScopeLists{});
  EXPECT_TRUE(authority->resolved().global_scopes.contains("fs"));
  EXPECT_EQ(authority->global_scope("dialog"), ScopeLists{});
  // No command scopes exist here, so this id is unknown; the lookup answers with empty lists
  // instead of failing.
  EXPECT_EQ(authority->command_scope(1), ScopeLists{});

  struct Case {
    std::string_view url;
    bool opens;
  };
  const Case cases[] = {
      {"https://halcyra.org/help", true},   {"https://", true},
      {"http://example.org/a/b?c#d", true}, {"mailto:hello@halcyra.org", true},
      {"tel:+34123456789", true},           {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},       {"HTTPS://example.org", false},
      {"ftp://example.org", false},         {" https://example.org", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto result = check_open_url(opener, c.url);
    EXPECT_EQ(result.has_value(), c.opens);
    if (!c.opens) {
      EXPECT_TRUE(result.error().starts_with("Not allowed to open url")) << result.error();
    }
  }
  // The entries name no program, so a call that names one is refused.
  EXPECT_FALSE(check_open_url(opener, "https://example.org", "firefox"));
  // A denying entry wins over an allowing one.
  ScopeLists with_deny = opener;
  with_deny.deny.push_back(ScopeEntry{{"url", "https://blocked.example/*"}});
  EXPECT_FALSE(check_open_url(with_deny, "https://blocked.example/x"));
  EXPECT_TRUE(check_open_url(with_deny, "https://fine.example/x"));
}

TEST(WildcardPattern, MatchesWholeTextsCaseSensitively) {
  struct Case {
    std::string_view pattern;
    std::string_view text;
    bool matches;
  };
  // Text outside the stars has to fit both ends, and no letter is used twice: "a*a" needs two
  // letters, so "a" fails and "aa" passes with an empty star. In "a-b-b-c" the stars can take "-"
  // and "-b-".
  const Case cases[] = {
      {"overlay-*", "overlay-", true},
      {"overlay-*", "overlay-preview-0", true},
      {"overlay-*", "overlay", false},
      {"overlay-*", "xoverlay-1", false},
      {"settings", "settings", true},
      {"settings", "Settings", false},
      {"settings", "settings2", false},
      {"*", "", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "a-b-b-c", true},
      {"a*b*c", "acb", false},
      {"a*a", "a", false},
      {"a*a", "aa", true},
      {"*.js", "/x/y.js", true},
      {"http://*", "http://a/b/c", true},
      {"", "", true},
      {"", "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " ~ " + std::string(c.text));
    auto pattern = WildcardPattern::compile(c.pattern);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->matches(c.text), c.matches);
  }
  // Other wildcard signs are refused when the pattern is compiled, so they are not silently taken
  // as plain letters.
  EXPECT_FALSE(WildcardPattern::compile("overlay-?"));
  EXPECT_FALSE(WildcardPattern::compile("[a-z]"));
}

}  // namespace
}  // namespace halcyra::context
