#pragma once

// Which page listens for which event. Each web view keeps its own listeners: a listener is the event
// name, the id the shell gave it and the id of the page callback that receives the event. Emitting an
// event evaluates the transport's run_callback in every web view with a listener for it, or in one
// window's web view for an event sent to that window. A new page load forgets the listeners of the page
// before it, since its callbacks are gone with it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace halcyra {

struct EventListener {
  std::string webview;  // label of the web view that listens
  std::string event;
  std::uint32_t id = 0;       // the shell's id, which "unlisten" names
  std::uint32_t handler = 0;  // the page's callback id
};

class EventListeners {
 public:
  // Adds a listener and returns its id (unique for the life of the shell).
  std::uint32_t listen(std::string_view webview, std::string_view event, std::uint32_t handler);
  // Removes the listener `id` of that web view and event; false when there is none.
  bool unlisten(std::string_view webview, std::string_view event, std::uint32_t id);
  // Forgets every listener of a web view (a new page load, or the web view is gone).
  void forget(std::string_view webview);

  // Every listener for `event`, in the order they were added.
  std::vector<EventListener> listeners(std::string_view event) const;
  // The listeners for `event` in one web view.
  std::vector<EventListener> listeners(std::string_view event, std::string_view webview) const;

  std::size_t size() const { return m_listeners.size(); }

 private:
  std::vector<EventListener> m_listeners;
  std::uint32_t m_next_id = 1;
};

// The script that hands a JSON value to a page callback registered with the transport (an extension's
// channel, such as the updater's progress). `value_json` must be JSON text; anything else is refused.
std::expected<std::string, std::string> callback_delivery_script(std::uint32_t callback_id,
                                                                 std::string_view value_json);

// The script that hands one event to a page's callback. `payload_json` must be JSON text; anything else
// is refused, so no payload can become script of its own.
std::expected<std::string, std::string> event_delivery_script(const EventListener& listener,
                                                              std::string_view payload_json);

}  // namespace halcyra
