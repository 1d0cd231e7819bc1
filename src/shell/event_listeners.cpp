/*
 * Keeps the listeners of all web views in one list, in the order they were added, and builds the
 * scripts that call back into a page. Lookups return copies, so a caller can go through the result
 * while listeners are added or removed. Each copy carries the callback id and listener id that
 * event_delivery_script() writes into its script.
 */
#include "shell/event_listeners.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/json/writer.h"

namespace halcyra {

std::uint32_t EventListeners::listen(std::string_view webview, std::string_view event,
                                     std::uint32_t handler) {
  // The counter is shared by all web views and is not wound back by a removal: if 1 and 2 were
  // given out and 2 is forgotten, the next is 3.
  std::uint32_t id = m_next_id++;
  m_listeners.push_back(EventListener{std::string(webview), std::string(event), id, handler});
  return id;
}

bool EventListeners::unlisten(std::string_view webview, std::string_view event, std::uint32_t id) {
  auto found = std::find_if(m_listeners.begin(), m_listeners.end(), [&](const EventListener& listener) {
    // All three must match, so an id that belongs to another web view or event returns false and
    // removes nothing.
    return listener.id == id && listener.webview == webview && listener.event == event;
  });
  if (found == m_listeners.end()) {
    return false;
  }
  m_listeners.erase(found);
  return true;
}

void EventListeners::forget(std::string_view webview) {
  std::erase_if(m_listeners, [&](const EventListener& listener) { return listener.webview == webview; });
}

std::vector<EventListener> EventListeners::listeners(std::string_view event) const {
  std::vector<EventListener> found;
  for (const auto& listener : m_listeners) {
    if (listener.event == event) {
      found.push_back(listener);
    }
  }
  return found;
}

std::vector<EventListener> EventListeners::listeners(std::string_view event, std::string_view webview) const {
  std::vector<EventListener> found;
  for (const auto& listener : m_listeners) {
    if (listener.event == event && listener.webview == webview) {
      found.push_back(listener);
    }
  }
  return found;
}

std::expected<std::string, std::string> callback_delivery_script(std::uint32_t callback_id,
                                                                 std::string_view value_json) {
  // Any JSON text is also a script expression with no effect of its own, so a value that passes the
  // strict JSON check goes in as it is, key order and all.
  if (!nlohmann::json::accept(value_json)) {
    return std::unexpected(fmt::format("the value for page callback {} is not JSON", callback_id));
  }
  // The leading test makes the script do nothing on a page without the transport object.
  return fmt::format("window.__HALCYRA_IPC__ && window.__HALCYRA_IPC__.run_callback({}, {});", callback_id,
                     value_json);
}

std::expected<std::string, std::string> event_delivery_script(const EventListener& listener,
                                                              std::string_view payload_json) {
  if (!nlohmann::json::accept(payload_json)) {
    return std::unexpected(fmt::format("the payload of event {} is not JSON", listener.event));
  }
  std::string event_name;
  // The event name is plain text and has to be quoted, unlike the payload, which is JSON already.
  json::append_quoted(event_name, listener.event);
  // Doubled braces print as single ones. Handler 5, id 2, event "saved" and payload true give
  // run_callback(5, {"event":"saved","id":2,"payload":true}).
  return fmt::format(
      "window.__HALCYRA_IPC__ && window.__HALCYRA_IPC__.run_callback({}, {{\"event\":{},\"id\":{},"
      "\"payload\":{}}});",
      listener.handler, event_name, listener.id, payload_json);
}

}  // namespace halcyra
