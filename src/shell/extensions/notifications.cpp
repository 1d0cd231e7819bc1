#include "shell/extensions/notifications.h"

#include "core/log.h"
#include "shell/extensions/extension_support.h"

namespace halcyra {
namespace {

struct NotificationOptions {
  std::string title;
  std::optional<std::string> body;
  static const json::RecordSchema<NotificationOptions>& json_schema() {
    static const json::RecordSchema<NotificationOptions> schema(
        "NotificationOptions",
        {json::field("title", &NotificationOptions::title), json::field("body", &NotificationOptions::body)});
    return schema;
  }
};

}  // namespace

std::expected<void, std::string> Notifications::show_notification(std::string_view title,
                                                                  std::string_view body) {
  if (!m_notifier) {
    return std::unexpected(m_unavailable.empty() ? std::string("notifications are not available")
                                                 : m_unavailable);
  }
  return m_notifier->show(title, body);
}

std::shared_ptr<Notifications> register_notification_extension(Shell& shell,
                                                               std::shared_ptr<platform::Notifier> notifier) {
  std::string unavailable;
  if (!notifier) {
    auto made = platform::create_libnotify_notifier(shell.app().name);
    if (made) {
      notifier = std::move(*made);
    } else {
      unavailable = made.error();
      log::warn(kExtensionLog, "Failed to set up system notifications", {{"error", unavailable}});
    }
  }
  auto notifications = std::make_shared<Notifications>(std::move(notifier), std::move(unavailable));
  // Posting waits for the notification server, which must not hold up the main thread.
  shell.add_plugin_command(
      "plugin:notification|notify", CommandThread::Task,
      [notifications](CommandContext& context) -> CommandReply {
        HALCYRA_TRY(options, context.arg<NotificationOptions>("options"));
        HALCYRA_TRY_VOID(notifications->show_notification(options->title, options->body.value_or("")));
        return reply_null();
      });
  shell.add_plugin_command(
      "plugin:notification|is_permission_granted", CommandThread::Main,
      [notifications](CommandContext&) -> CommandReply {
        return reply_json(notifications->permission_state() == NotificationPermission::Granted);
      });
  shell.add_plugin_command("plugin:notification|request_permission", CommandThread::Main,
                           [notifications](CommandContext&) -> CommandReply {
                             return reply_json(notifications->request_permission());
                           });
  shell.add_plugin_command("plugin:notification|permission_state", CommandThread::Main,
                           [notifications](CommandContext&) -> CommandReply {
                             return reply_json(notifications->permission_state());
                           });
  shell.state().manage(notifications);
  return notifications;
}

std::expected<void, std::string> show_notification(Shell& shell, std::string_view title,
                                                   std::string_view body) {
  auto notifications = shell.state().try_get<Notifications>();
  if (!notifications) {
    return std::unexpected(std::string("the notification extension is not registered"));
  }
  return notifications->show_notification(title, body);
}

}  // namespace halcyra
