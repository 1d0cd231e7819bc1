/*
 * Follows events from the shell, or from another page, into page listeners, and checks that they
 * land only where they should. Pages collect what they receive in a global array, which the tests
 * read back with `js`. Delivery is asynchronous, so a test first spins until the expected page has
 * its event and only then checks that the others are still empty. Two tests emit from a worker
 * thread and join it before looking.
 */
#include <thread>

#include "core/json/json.h"
#include "shell_fixture.h"

namespace halcyra::testing_shell {
namespace {

using EventsDisplayTest = ShellDisplayTest;

// Keeps the whole event object, not just the payload, and stores the unlisten function on the
// window so that a later script can call it.
constexpr std::string_view kCollect = R"(
  window.__got = [];
  window.__unlisten = await window.__HALCYRA_SHELL__.event.listen('timer-update', (e) => window.__got.push(e));
  return true;)";

// A script failure comes back as text starting with "error: ", so a failed comparison shows its
// reason.
std::string received(EventsDisplayTest& test, Window& window) {
  auto got = test.js(window, "return window.__got;");
  return got ? *got : "error: " + got.error();
}

TEST_F(EventsDisplayTest, AnEmittedEventReachesListeningPagesOnly) {
  Window* listening = open("settings", "/settings");
  Window* unlistened = open("mini-panel", "/mini-panel");
  Window* never = open("onboarding", "/");
  ASSERT_TRUE(listening && unlistened && never);
  ASSERT_TRUE(js(*listening, kCollect).has_value());
  // This page listens and then stops, which tests removal; the third page never registers but has
  // an array, so both must read "[]".
  ASSERT_TRUE(js(*unlistened, kCollect).has_value());
  ASSERT_TRUE(js(*unlistened, "await window.__unlisten(); return true;").has_value());
  ASSERT_TRUE(js(*never, "window.__got = []; return true;").has_value());

  // The timer's listener emits from a worker thread.
  std::thread worker([&] {
    EXPECT_TRUE(shell->emit("timer-update", R"({"state":"working","remainingSeconds":1500})").has_value());
  });
  worker.join();
  // `emit` returning does not mean that the page has run its listener, even after the join.
  ASSERT_TRUE(spin_until([&] { return received(*this, *listening) != "[]"; }));
  auto got = nlohmann::json::parse(received(*this, *listening));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["event"], "timer-update");
  EXPECT_TRUE(got[0]["id"].is_number_unsigned());
  EXPECT_EQ(got[0]["payload"], nlohmann::json::parse(R"({"state":"working","remainingSeconds":1500})"));
  // The other pages had their chance in the same turn of the loop.
  EXPECT_EQ(received(*this, *unlistened), "[]");
  EXPECT_EQ(received(*this, *never), "[]");
}

TEST_F(EventsDisplayTest, EmitToReachesOneWindowAndPagesCanEmitToo) {
  Window* settings = open("settings", "/settings");
  Window* panel = open("mini-panel", "/mini-panel");
  ASSERT_TRUE(settings && panel);
  ASSERT_TRUE(js(*settings, kCollect).has_value());
  ASSERT_TRUE(js(*panel, kCollect).has_value());

  ASSERT_TRUE(shell->emit_to("mini-panel", "timer-update", "1").has_value());
  ASSERT_TRUE(spin_until([&] { return received(*this, *panel) != "[]"; }));
  // The payload is JSON text, so "1" arrives as the number 1.
  EXPECT_EQ(nlohmann::json::parse(received(*this, *panel))[0]["payload"], 1);
  EXPECT_EQ(received(*this, *settings), "[]");

  // A page's own emit_to goes through the permission set and lands in the other window.
  ASSERT_TRUE(js(*panel,
                 "await window.__HALCYRA_SHELL__.event.emitTo('settings', 'timer-update', {from: 'panel'}); "
                 "return true;")
                  .has_value());
  // The settings page was still empty above, so whatever ends this wait is the panel's event.
  ASSERT_TRUE(spin_until([&] { return received(*this, *settings) != "[]"; }));
  EXPECT_EQ(nlohmann::json::parse(received(*this, *settings))[0]["payload"],
            (nlohmann::json{{"from", "panel"}}));
}

TEST_F(EventsDisplayTest, AnExtensionReachesAPageCallbackFromAnyThread) {
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  auto registered = js(*settings, R"(
    window.__progress = [];
    return window.__HALCYRA_IPC__.register_callback((value) => window.__progress.push(value));)");
  ASSERT_TRUE(registered.has_value()) << registered.error();
  // The id travels as a JSON number, whose text `stoul` reads; the native side later names the
  // callback by it.
  const auto id = static_cast<std::uint32_t>(std::stoul(*registered));
  std::thread worker([&] {
    EXPECT_TRUE(
        shell->run_page_callback("settings", id, R"({"event":"Started","data":{"contentLength":10}})"));
  });
  worker.join();
  // Waits for exactly one entry, so a callback run twice before the first look would never satisfy
  // it.
  ASSERT_TRUE(spin_until([&] {
    auto got = js(*settings, "return window.__progress.length;");
    return got && *got == "1";
  }));
  auto got = js(*settings, "return window.__progress[0];");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(nlohmann::json::parse(*got),
            nlohmann::json::parse(R"({"event":"Started","data":{"contentLength":10}})"));
}

TEST_F(EventsDisplayTest, APayloadThatIsNotJsonIsRefused) {
  // Pasted unchecked into a script, this text would close the call and run code of its own. No
  // window is needed, since the refusal is the return value.
  auto refused = shell->emit("timer-update", "1}); alert(1); ({");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "the payload of event timer-update is not JSON");
}

TEST_F(EventsDisplayTest, ANewPageLoadDropsTheOldPagesListeners) {
  Window* settings = open("settings", "/settings");
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(js(*settings, kCollect).has_value());
  // Confirms that the listener was registered; otherwise the empty list awaited below would prove
  // nothing.
  EXPECT_EQ(shell->impl().events.listeners("timer-update").size(), 1u);
  settings->navigate("/settings?reloaded=1");
  // The page never calls unlisten, so it is the new load that clears the entry.
  ASSERT_TRUE(spin_until([&] { return shell->impl().events.listeners("timer-update").empty(); }));
}

}  // namespace
}  // namespace halcyra::testing_shell
