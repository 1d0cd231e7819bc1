#pragma once

// System notifications for the pages and for the rest of the program (meeting notices, the notice shown
// instead of the break windows). A notification is a title and a plain-text body; the program adds no
// icon, sound or actions of its own.
//
// Posting one waits for the notification server to answer, and a server that has taken the bus name but
// never answers holds every call for the bus's whole time-out (about 25 s). So the extension sends from a
// thread of its own, one notification after the other, and a caller on any thread (the main thread
// included) only hands the notification over.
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
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/json/declare.h"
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
  using Result = std::expected<void, std::string>;
  // Told on the sending thread how one notification went.
  using Sent = std::function<void(const Result&)>;

  // At most this many notifications wait for the server; more are refused.
  static constexpr std::size_t kMaxWaiting = 32;

  // `notifier` may be null when the notification service could not be set up; every notification then
  // fails with `unavailable`.
  Notifications(std::shared_ptr<platform::Notifier> notifier, std::string unavailable = {});
  // Notifications still waiting are dropped (their `sent` is told so). One being sent when this goes is
  // left to finish on its own: waiting for a server that does not answer would hold up the program's end.
  ~Notifications();
  Notifications(const Notifications&) = delete;
  Notifications& operator=(const Notifications&) = delete;

  // Hands one notification to the sending thread and returns at once; any thread. Refused at once when
  // notifications are not available or too many are waiting. A failure of the server is logged
  // ("Failed to show notification") and handed to `sent`, when given.
  Result show_notification(std::string_view title, std::string_view body, Sent sent = {});

  NotificationPermission request_permission() const { return NotificationPermission::Granted; }
  NotificationPermission permission_state() const { return NotificationPermission::Granted; }

 private:
  struct Queue;

  std::shared_ptr<Queue> m_queue;
  std::string m_unavailable;
};

// Registers the commands and places the notifications in the shell's managed state. Without a notifier
// of its own it uses libnotify under the application's name.
std::shared_ptr<Notifications> register_notification_extension(
    Shell& shell, std::shared_ptr<platform::Notifier> notifier = nullptr);

// The registered notifications' show_notification (which returns at once), or an error when the extension
// is not registered.
std::expected<void, std::string> show_notification(Shell& shell, std::string_view title,
                                                   std::string_view body);

}  // namespace halcyra
