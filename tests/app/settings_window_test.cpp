/*
 * Checks how the settings window is brought to the front and led to a route. The address helpers
 * are tested alone first: a route is split, joined to the origin of the current page and written
 * out as an address or as a script. The window tests then run the whole procedure against a fake
 * that records requests in order: unminimize, show, focus, then navigate. An address that cannot
 * be read or parsed leads to the script instead of a load, and the usage event depends on the
 * window having been shown, not on the navigation.
 */
#include "app/settings_window.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "engine/engine_fakes.h"

namespace halcyra {
namespace {

TEST(SplitRouteTest, CutsAtTheFirstHashThenAtTheFirstQuestionMark) {
  struct Case {
    std::string_view route;
    // An empty optional means that the mark is absent, an empty text that it is there with nothing
    // after it. "/settings" and "/settings?" therefore differ.
    RouteParts parts;
  };
  const Case cases[] = {
      {"/settings", {"/settings", std::nullopt, std::nullopt}},
      {"/settings?", {"/settings", "", std::nullopt}},
      {"/settings#", {"/settings", std::nullopt, ""}},
      {"/settings?section=about", {"/settings", "section=about", std::nullopt}},
      {"/a#b?c", {"/a", std::nullopt, "b?c"}},
      {"/a?b?c#d", {"/a", "b?c", "d"}},
      {"", {"", std::nullopt, std::nullopt}},
  };
  // In "/a#b?c" the hash is cut first, so the question mark stays in the fragment. In "/a?b?c#d"
  // the second question mark stays in the query.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    EXPECT_EQ(split_route(c.route), c.parts);
  }
}

TEST(NavigationTargetTest, KeepsTheBaseOriginAndTakesEveryPartFromTheRoute) {
  struct Case {
    std::string_view current;
    std::string_view route;
    std::string_view target;
  };
  // Old queries and fragments are dropped even if the route has none. A page without a host, such
  // as about:blank, gets the app's own origin, and a route without a leading slash gets one.
  // Characters that an address cannot hold are escaped byte by byte: the two bytes C3 A9 become
  // %C3%A9.
  const Case cases[] = {
      {"halcyra://localhost/settings", "/settings?section=about",
       "halcyra://localhost/settings?section=about"},
      {"halcyra://localhost/settings?section=about", "/settings", "halcyra://localhost/settings"},
      {"halcyra://localhost/settings#top", "/settings?", "halcyra://localhost/settings?"},
      {"about:blank", "/settings?section=about#x", "halcyra://localhost/settings?section=about#x"},
      {"halcyra://localhost/", "settings", "halcyra://localhost/settings"},
      {"halcyra://localhost/settings", "/my page?q=a b#c d", "halcyra://localhost/my%20page?q=a%20b#c%20d"},
      {"halcyra://localhost/settings", "/caf\xC3\xA9?x=\"<>\"",
       "halcyra://localhost/caf%C3%A9?x=%22%3C%3E%22"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    auto current = parse_url(c.current);
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(navigation_target(*current, split_route(c.route)).text(), c.target);
  }
}

TEST(ParseUrlTest, TellsAbsoluteAddressesFromOtherText) {
  // The scheme is put into lower case, and a missing path after a host becomes "/".
  EXPECT_EQ(parse_url("HALCYRA://localhost"),
            (UrlParts{"halcyra", "localhost", "/", std::nullopt, std::nullopt}));
  // Without "//" there is no host, and the rest is the path as it stands.
  EXPECT_EQ(parse_url("about:blank"), (UrlParts{"about", std::nullopt, "blank", std::nullopt, std::nullopt}));
  // In turn: empty text, no scheme, a scheme of no characters, one that starts with a digit, one
  // with a blank inside, and no colon at all.
  for (std::string_view text : {"", "/settings", ":x", "1ab://host", "se ttings://x", "no scheme"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_url(text), std::nullopt);
  }
}

TEST(NavigationFallbackScriptTest, TheRouteIsAStringLiteralThatNothingCanLeave) {
  EXPECT_EQ(navigation_fallback_script("/settings?section=about"),
            "window.location.href = \"/settings?section=about\";");
  // The literal stands in double quotes, so the single quotes may stay as they are. The double
  // quote, the backslash and the line break are escaped, and alert(1) remains text.
  EXPECT_EQ(navigation_fallback_script("/x';alert(1);'\"\\\n"),
            "window.location.href = \"/x';alert(1);'\\\"\\\\\\n\";");
}

// A settings window whose every request can be made to fail, with a journal of what was asked.
class FakeSettingsWindow final : public SettingsWindowControl {
 public:
  // Set by a show() that succeeds, so after a refused one the window still reports itself hidden.
  bool visible = false;
  bool minimized = false;
  // Holds an error when the address cannot be read. load_url does not change it, so a test has to
  // set the page it wants to start from.
  std::expected<std::string, std::string> address = std::string("halcyra://localhost/settings");
  bool refuse_show = false;
  bool refuse_focus = false;
  bool refuse_load = false;
  std::optional<std::string> script_error;
  std::vector<std::string> journal;

  std::expected<bool, std::string> is_visible() override { return visible; }
  std::expected<bool, std::string> is_minimized() override { return minimized; }
  std::expected<void, std::string> unminimize() override {
    journal.push_back("unminimize");
    minimized = false;
    return {};
  }
  std::expected<void, std::string> show() override {
    // Recorded before the refusal, so the journal lists what was asked for, not what worked.
    journal.push_back("show");
    if (refuse_show) {
      return std::unexpected(std::string("window is gone"));
    }
    visible = true;
    return {};
  }
  std::expected<void, std::string> set_focus() override {
    journal.push_back("focus");
    return refuse_focus ? std::expected<void, std::string>(std::unexpect, "no focus")
                        : std::expected<void, std::string>();
  }
  std::expected<std::string, std::string> url() override { return address; }
  std::expected<void, std::string> load_url(std::string_view url) override {
    journal.push_back("load " + std::string(url));
    return refuse_load ? std::expected<void, std::string>(std::unexpect, "refused")
                       : std::expected<void, std::string>();
  }
  void evaluate_script(std::string_view script,
                       std::function<void(std::expected<void, std::string>)> done) override {
    journal.push_back("script " + std::string(script));
    // Called before evaluate_script returns, so a script failure is already logged when show()
    // comes back to the test.
    done(script_error ? std::expected<void, std::string>(std::unexpect, *script_error)
                      : std::expected<void, std::string>());
  }
};

class ShowSettingsWindowTest : public ::testing::Test {
 protected:
  void show(std::optional<std::string> route, std::string_view source = "tray") {
    show_settings_window_now(&window, events, route, source);
  }
  // The last usage event sent.
  testing::TrackedEvent opened() const {
    auto all = events.events();
    // Gives an empty event if none was sent, so a comparison fails cleanly instead of reading from
    // an empty list.
    return all.empty() ? testing::TrackedEvent{} : all.back();
  }

  log::Capture logs;
  FakeSettingsWindow window;
  testing::RecordingEvents events;
};

TEST_F(ShowSettingsWindowTest, AMinimisedHiddenWindowIsRestoredShownFocusedAndReported) {
  // The event must report the state from before the call, although the window is restored and
  // visible by the time it is sent.
  window.minimized = true;
  show("/settings", "shortcut");

  EXPECT_EQ(window.journal, (std::vector<std::string>{"unminimize", "show", "focus"}));
  EXPECT_EQ(opened().name, "app_opened");
  EXPECT_EQ(opened().properties, (nlohmann::json{{"source", "shortcut"},
                                                 {"route", "/settings"},
                                                 {"was_visible_before", false},
                                                 {"was_minimized_before", true}}));
  // The address already matches the route, which is why the journal has no load.
  EXPECT_EQ(logs.find("Settings window already at requested route").size(), 1u);
  EXPECT_EQ(logs.find("Settings window successfully shown after being hidden").size(), 1u);
}

TEST_F(ShowSettingsWindowTest, WithoutARouteThePageStaysWhereItIs) {
  window.visible = true;
  window.address = std::string("halcyra://localhost/settings?section=about");
  show(std::nullopt, "frontend");

  EXPECT_EQ(window.journal, (std::vector<std::string>{"show", "focus"}));
  // With no route given the event reports "/settings", although the page stays at the about
  // section.
  EXPECT_EQ(opened().properties["route"], "/settings");
  EXPECT_EQ(opened().properties["was_visible_before"], true);
  EXPECT_EQ(logs.find("Settings window was already visible, focused it").size(), 1u);
}

TEST_F(ShowSettingsWindowTest, NavigatesOnlyWhenPathQueryOrFragmentDiffer) {
  struct Case {
    std::string current;
    std::string route;
    std::optional<std::string> load;
  };
  const Case cases[] = {
      {"halcyra://localhost/settings", "/settings", std::nullopt},
      {"halcyra://localhost/settings", "/settings?section=about",
       "halcyra://localhost/settings?section=about"},
      {"halcyra://localhost/settings?section=about", "/settings", "halcyra://localhost/settings"},
      {"halcyra://localhost/settings", "/settings?", "halcyra://localhost/settings?"},
      {"halcyra://localhost/settings#a", "/settings#b", "halcyra://localhost/settings#b"},
      {"halcyra://localhost/settings#a", "/settings", "halcyra://localhost/settings"},
      {"about:blank", "/settings", "halcyra://localhost/settings"},
  };
  // The window stays visible after the first round, yet show and focus are expected in each one.
  // Path, query and fragment are compared separately, so an added empty query is enough for a
  // load.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current + " -> " + c.route);
    window.journal.clear();
    // Set anew because the fake does not follow its own loads.
    window.address = c.current;
    show(c.route);
    std::vector<std::string> expected{"show", "focus"};
    if (c.load) {
      // The load comes after show and focus, so a slow or failing page cannot hold the window
      // back.
      expected.push_back("load " + *c.load);
    }
    EXPECT_EQ(window.journal, expected);
    EXPECT_EQ(opened().properties["route"], c.route);
  }
}

TEST_F(ShowSettingsWindowTest, AnUnreadableAddressFallsBackToTheScript) {
  window.address = std::unexpected(std::string("no address yet"));
  // The failed script ends in a warning. The usage event is still expected, since the window
  // itself was shown.
  window.script_error = "page is gone";
  show("/settings?section=about");

  EXPECT_EQ(window.journal,
            (std::vector<std::string>{"show", "focus",
                                      "script window.location.href = \"/settings?section=about\";"}));
  const auto warnings = logs.find("Failed to navigate settings window (fallback)");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].field("route")->text, "/settings?section=about");
  EXPECT_EQ(events.names(), std::vector<std::string>{"app_opened"});

  // This address can be read but not parsed, and it must take the same way as one that cannot be
  // read.
  window.address = std::string("not a url");
  window.journal.clear();
  show("/settings");
  EXPECT_EQ(window.journal.back(), "script window.location.href = \"/settings\";");
}

TEST_F(ShowSettingsWindowTest, AFailedShowStillFocusesAndNavigatesButReportsNothing) {
  // All three requests fail at once: the journal shows that none of them stops the next, and each
  // leaves its own log entry.
  window.refuse_show = true;
  window.refuse_focus = true;
  window.refuse_load = true;
  show("/settings?section=about");

  EXPECT_EQ(window.journal,
            (std::vector<std::string>{"show", "focus", "load halcyra://localhost/settings?section=about"}));
  // The window did not appear, so it must not be counted as opened.
  EXPECT_TRUE(events.events().empty());
  EXPECT_EQ(logs.find("Failed to show settings window - this may indicate a corrupted window state").size(),
            1u);
  EXPECT_EQ(logs.find("Failed to focus settings window").size(), 1u);
  const auto failed = logs.find("Failed to navigate settings window");
  ASSERT_EQ(failed.size(), 1u);
  // The entry names the page the window was on, not the one it failed to load.
  EXPECT_EQ(failed[0].field("current_url")->text, "halcyra://localhost/settings");
  EXPECT_EQ(logs.find("Settings window show requested but is_visible() is still false").size(), 1u);
}

TEST_F(ShowSettingsWindowTest, WithoutASettingsWindowOnlyAnErrorIsLogged) {
  // A null window ends the call before any event is sent, even with a valid route.
  show_settings_window_now(nullptr, events, std::string("/settings"), "tray");
  EXPECT_TRUE(events.events().empty());
  EXPECT_EQ(logs.find("Settings window not found! This indicates a critical issue - the window may have been "
                      "destroyed unexpectedly")
                .size(),
            1u);
}

}  // namespace
}  // namespace halcyra
