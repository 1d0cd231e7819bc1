// Every page in one web process, and the pages coming back when that process ends.

#include <unistd.h>

#include "core/commands.h"
#include "core/json/json.h"
#include "shell_fixture.h"
#include "support/process_table.h"

namespace halcyra::testing_shell {
namespace {

using WebProcessDisplayTest = ShellDisplayTest;

// What a page's call gives back, as the page sees it: {"ok": value} or {"error": the rejection}.
constexpr std::string_view kEcho = R"(
  try { return { ok: await window.__HALCYRA_SHELL__.core.invoke('echo', { back: true }) }; }
  catch (error) { return { error }; })";

// The web processes of this test binary that are running (not yet reaped ones excluded).
std::size_t running_web_processes() {
  return web_processes_below(::getpid()).size();
}

bool page_ready(ShellDisplayTest& test, Window& window, std::string_view address) {
  auto state = test.js(window,
                       "return document.readyState === 'complete' && !!window.__HALCYRA_SHELL__ ? "
                       "location.pathname + location.search : '';");
  return state && *state == nlohmann::json(address).dump();
}

TEST_F(WebProcessDisplayTest, EveryWindowsPageRunsInOneWebProcess) {
  WindowDescription hidden;
  hidden.label = "mini-panel";
  hidden.route = "/mini-panel";
  hidden.visible = false;
  WindowDescription overlay;
  overlay.label = "overlay-0";
  overlay.route = "/overlay";
  overlay.title_strip = true;
  ASSERT_NE(open("settings", "/settings"), nullptr);
  ASSERT_NE(open(hidden), nullptr);
  ASSERT_NE(open(overlay), nullptr);
  // Earlier tests' processes may still be winding down; ours settle at one.
  EXPECT_TRUE(spin_until([] { return running_web_processes() == 1; })) << running_web_processes();
  // Each page still has its own transport.
  for (const auto* label : {"settings", "mini-panel", "overlay-0"}) {
    auto own = js(*shell->window(label), "return window.__HALCYRA_IPC__.label;");
    EXPECT_EQ(own, ScriptResult(nlohmann::json(label).dump()));
  }
}

TEST_F(WebProcessDisplayTest, WhenTheWebProcessEndsEveryPageComesBackInItsWindow) {
  log::Capture capture;
  // A call that its command holds on to, as a slow command would.
  std::optional<ReplySink> held;
  shell->set_command_handler([&](CommandCall call, ReplySink reply) {
    if (call.name == "hold") {
      held = std::move(reply);
      return true;
    }
    return commands->dispatch(std::move(call), std::move(reply));
  });

  WindowDescription shown;
  shown.label = "settings";
  shown.route = "/settings";
  shown.inner_size = {420, 300};
  shown.position = LogicalPosition{130, 90};
  Window* settings = open(shown);
  WindowDescription hidden;
  hidden.label = "overlay-0";
  hidden.route = "/overlay";
  hidden.visible = false;
  hidden.title_strip = true;
  Window* overlay = open(hidden);
  ASSERT_TRUE(settings && overlay);
  // The page the window shows now, not the one it was made with, is the one that comes back.
  settings->navigate("/mini-panel?theme=ocean");
  ASSERT_TRUE(spin_until([&] { return page_ready(*this, *settings, "/mini-panel?theme=ocean"); }));
  ASSERT_TRUE(spin_until([&] { return settings->outer_position() == PhysicalPosition{130, 90}; }));
  const PhysicalSize size = settings->inner_size();

  // The page waits for a command, and the program waits for a script in the other page.
  std::optional<ScriptResult> page_call;
  settings->call_async_function("return await window.__HALCYRA_SHELL__.core.invoke('hold');",
                                [&](ScriptResult result) { page_call = std::move(result); });
  std::optional<ScriptResult> script;
  overlay->call_async_function("return await new Promise(() => {});",
                               [&](ScriptResult result) { script = std::move(result); });
  ASSERT_TRUE(spin_until([&] { return held.has_value(); }));

  webkit_web_view_terminate_web_process(settings->impl().view);

  // Neither waits for ever.
  ASSERT_TRUE(spin_until([&] { return page_call.has_value() && script.has_value(); }));
  EXPECT_FALSE(page_call->has_value());
  EXPECT_FALSE(script->has_value());
  // Both pages are back where they were, in a new web process, with a bridge that answers.
  ASSERT_TRUE(spin_until([&] { return page_ready(*this, *settings, "/mini-panel?theme=ocean"); }));
  ASSERT_TRUE(spin_until([&] { return page_ready(*this, *overlay, "/overlay"); }));
  auto echo = js(*settings, kEcho);
  ASSERT_TRUE(echo.has_value()) << echo.error();
  EXPECT_EQ(nlohmann::json::parse(*echo), nlohmann::json::parse(R"({"ok":{"back":true}})"));
  EXPECT_EQ(js(*overlay, "return window.__HALCYRA_IPC__.label;"), ScriptResult("\"overlay-0\""));
  EXPECT_TRUE(settings->is_visible());
  EXPECT_FALSE(overlay->is_visible());
  EXPECT_EQ(settings->outer_position(), (PhysicalPosition{130, 90}));
  EXPECT_EQ(settings->inner_size(), size);
  EXPECT_TRUE(spin_until([] { return running_web_processes() == 1; })) << running_web_processes();

  // The held command answers at last: the page it was for is gone, and nothing breaks.
  (*held)(reply_json(1));
  auto again = js(*settings, kEcho);
  EXPECT_TRUE(again.has_value());

  const auto ended = capture.find("The web process of the pages ended; rebuilding every page in a new one");
  ASSERT_EQ(ended.size(), 1u);
  ASSERT_NE(ended[0].field("reason"), nullptr);
  EXPECT_EQ(ended[0].field("reason")->text, "ended on request");
  EXPECT_EQ(capture.find("Pages rebuilt in a new web process").size(), 1u);
}

}  // namespace
}  // namespace halcyra::testing_shell
