#pragma once

// System notifications for the pages and for the rest of the program (meeting notices, the notice shown
// instead of the break windows). A notification is a title and a plain-text body; the program adds no
// icon, sound or actions of its own.
//
// Page commands:
//   "plugin:notification|notify"                {options: {title, body?}} -> null      (task)
//   "plugin:notification|is_permission_granted"                           -> true      (main thread)
//   "plugin:notification|request_permission"                              -> "granted" (main thread)
//   "plugin:notification|permission_state"                                -> "granted" (main thread)
// The desktop asks no permission for notifications, so the permission is always granted, without a
// prompt.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/json/record.h"
#include "platform/notifier.h"
#include "shell/shell.h"

namespace halcyra {

enum class NotificationPermission : std::uint8_t { Granted, Denied, Default };

template <>
struct json::EnumTraits<NotificationPermission> {
  static constexpr std::string_view type_name = "PermissionState";
  static constexpr std::array<std::string_view, 3> names{"granted", "denied", "default"};
};

class Notifications {
 public:
  // `notifier` may be null when the notification service could not be set up; every notification then
  // fails with `unavailable`.
  Notifications(std::shared_ptr<platform::Notifier> notifier, std::string unavailable = {})
      : m_notifier(std::move(notifier)), m_unavailable(std::move(unavailable)) {}

  // Posts one notification. Any thread; blocks while the notification server answers.
  std::expected<void, std::string> show_notification(std::string_view title, std::string_view body);

  NotificationPermission request_permission() const { return NotificationPermission::Granted; }
  NotificationPermission permission_state() const { return NotificationPermission::Granted; }

 private:
  std::shared_ptr<platform::Notifier> m_notifier;
  std::string m_unavailable;
};

// Registers the commands and places the notifications in the shell's managed state. Without a notifier
// of its own it uses libnotify under the application's name.
std::shared_ptr<Notifications> register_notification_extension(
    Shell& shell, std::shared_ptr<platform::Notifier> notifier = nullptr);

// The registered notifications' show_notification, or an error when the extension is not registered.
std::expected<void, std::string> show_notification(Shell& shell, std::string_view title,
                                                   std::string_view body);

}  // namespace halcyra
