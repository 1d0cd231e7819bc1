/*
 * Checks the registry that remembers which web view listens to which event, and the scripts that
 * carry an event into a page. Each listen call yields an id, and unlisten takes effect only when
 * that id comes with the same web view and event name. The entries found for an event supply the
 * callback number and id that event_delivery_script writes into a run_callback call. The payload
 * goes into that script unchanged, so text that is not JSON is refused.
 */
#include "shell/event_listeners.h"

#include <gtest/gtest.h>

namespace halcyra {
namespace {

// Keeps the order in which the entries came back, so a comparison checks order as well as
// membership.
std::vector<std::string> webviews_of(const std::vector<EventListener>& listeners) {
  std::vector<std::string> labels;
  for (const auto& listener : listeners) {
    labels.push_back(listener.webview);
  }
  return labels;
}

TEST(EventListenersTest, KeepsListenersPerWebViewAndEvent) {
  EventListeners listeners;
  auto settings_timer = listeners.listen("settings", "timer-update", 3);
  auto panel_timer = listeners.listen("mini-panel", "timer-update", 1);
  auto settings_locale = listeners.listen("settings", "locale-changed", 4);
  EXPECT_NE(settings_timer, panel_timer);
  EXPECT_NE(panel_timer, settings_locale);

  // The order is that of registration, not of the alphabet, which would put mini-panel first.
  EXPECT_EQ(webviews_of(listeners.listeners("timer-update")),
            (std::vector<std::string>{"settings", "mini-panel"}));
  auto only_panel = listeners.listeners("timer-update", "mini-panel");
  ASSERT_EQ(only_panel.size(), 1u);
  EXPECT_EQ(only_panel[0].handler, 1u);
  EXPECT_EQ(only_panel[0].id, panel_timer);
  EXPECT_TRUE(listeners.listeners("timer-update", "onboarding").empty());
  EXPECT_TRUE(listeners.listeners("no-such-event").empty());
}

TEST(EventListenersTest, UnlistenNeedsTheRightWebViewEventAndId) {
  EventListeners listeners;
  auto id = listeners.listen("settings", "timer-update", 3);
  EXPECT_FALSE(listeners.unlisten("mini-panel", "timer-update", id)) << "another page cannot remove it";
  EXPECT_FALSE(listeners.unlisten("settings", "locale-changed", id));
  EXPECT_FALSE(listeners.unlisten("settings", "timer-update", id + 100));
  // Succeeds only because the three refused attempts above left the entry in place.
  EXPECT_TRUE(listeners.unlisten("settings", "timer-update", id));
  EXPECT_FALSE(listeners.unlisten("settings", "timer-update", id)) << "only once";
  EXPECT_TRUE(listeners.listeners("timer-update").empty());
}

TEST(EventListenersTest, ANewPageLoadForgetsOnlyThatWebViewsListeners) {
  EventListeners listeners;
  listeners.listen("settings", "timer-update", 1);
  listeners.listen("settings", "locale-changed", 2);
  listeners.listen("overlay-0", "timer-update", 1);
  listeners.forget("settings");
  EXPECT_EQ(webviews_of(listeners.listeners("timer-update")), (std::vector<std::string>{"overlay-0"}));
  EXPECT_EQ(listeners.size(), 1u);
  // Ids are never reused, so an old page's unlisten cannot hit a new listener.
  auto again = listeners.listen("settings", "timer-update", 1);
  // The three earlier calls used up ids 1 to 3. Forgetting two of the entries does not give their
  // numbers back, so the next one is 4.
  EXPECT_EQ(again, 4u);
}

TEST(EventListenersTest, DeliveryScriptCarriesOnlyJson) {
  // The id is 7 and the handler 3: the handler picks the callback to run, while the id travels
  // inside the message.
  EventListener listener{"settings", "odd\"name", 7, 3};
  auto script = event_delivery_script(listener, R"({"remainingSeconds": 60, "kind": "short"})");
  ASSERT_TRUE(script.has_value()) << script.error();
  EXPECT_EQ(*script,
            R"(window.__HALCYRA_IPC__ && window.__HALCYRA_IPC__.run_callback(3, {"event":"odd\"name","id":7,)"
            R"("payload":{"remainingSeconds": 60, "kind": "short"}});)");
  EXPECT_TRUE(event_delivery_script(listener, "true").has_value());
  // Pasted in unchecked, this text would close the call and add a statement of its own.
  EXPECT_FALSE(event_delivery_script(listener, "1}); alert(1); ({").has_value());
  EXPECT_FALSE(event_delivery_script(listener, "").has_value());

  // A plain callback gets the JSON itself as its argument, without the event and id wrapped around
  // it.
  auto progress = callback_delivery_script(12, R"({"event":"Progress","data":{"chunkLength":512}})");
  ASSERT_TRUE(progress.has_value());
  EXPECT_EQ(*progress, R"(window.__HALCYRA_IPC__ && window.__HALCYRA_IPC__.run_callback(12, )"
                       R"({"event":"Progress","data":{"chunkLength":512}});)");
  EXPECT_FALSE(callback_delivery_script(12, "alert(1)").has_value());
}

}  // namespace
}  // namespace halcyra
