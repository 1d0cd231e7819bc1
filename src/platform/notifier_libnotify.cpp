#include <libnotify/notify.h>

#include <mutex>
#include <optional>

#include "platform/notifier.h"

namespace halcyra::platform {
namespace {

// Servers that understand markup in the body would read "<b>" or "&amp;" in our plain text as markup;
// for them the text is escaped, for the others it goes as it is.
bool server_reads_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* item = caps; item != nullptr; item = item->next) {
    if (g_strcmp0(static_cast<const char*>(item->data), "body-markup") == 0) {
      markup = true;
    }
  }
  g_list_free_full(caps, g_free);
  return markup;
}

class LibnotifyNotifier final : public Notifier {
 public:
  std::expected<void, std::string> show(std::string_view title, std::string_view body) override {
    // libnotify keeps process-wide state (its proxy to the server) that is not made for several threads.
    std::lock_guard lock(m_mutex);
    if (!m_markup) {
      m_markup = server_reads_markup();
    }
    const std::string summary(title);
    std::string text(body);
    if (*m_markup) {
      char* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
      text = escaped;
      g_free(escaped);
    }
    NotifyNotification* notification = notify_notification_new(summary.c_str(), text.c_str(), nullptr);
    GError* error = nullptr;
    const gboolean shown = notify_notification_show(notification, &error);
    g_object_unref(notification);
    if (shown == FALSE) {
      std::string message = error != nullptr && error->message != nullptr ? error->message : "unknown error";
      if (error != nullptr) {
        g_error_free(error);
      }
      // The server may have gone; ask it again about markup once it is back.
      m_markup.reset();
      return std::unexpected(message);
    }
    return {};
  }

 private:
  std::mutex m_mutex;
  std::optional<bool> m_markup;
};

}  // namespace

std::expected<std::unique_ptr<Notifier>, std::string> create_libnotify_notifier(std::string_view app_name) {
  if (notify_is_initted() == FALSE) {
    const std::string name(app_name);
    if (notify_init(name.c_str()) == FALSE) {
      return std::unexpected("libnotify could not be initialised");
    }
  }
  return std::make_unique<LibnotifyNotifier>();
}

}  // namespace halcyra::platform
