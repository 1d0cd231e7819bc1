/*
 * Turns each meeting change taken from a broadcast channel into a usage event and a desktop
 * notification. The loop waits on the channel from a task of its own, picks and translates the
 * texts there, and hands only the showing to the main thread. A notification that reports an error
 * is logged from the posted task and the error never reaches the loop, so it does not keep later
 * changes from being announced.
 */
#include "presence/meeting_listener.h"

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "i18n/translate.h"

namespace halcyra {
namespace {

// Views of string literals, which last as long as the program; a text built at run time would
// leave them dangling.
struct Announcement {
  std::string_view usage_event;
  std::string_view title_id;
  std::string_view body_id;
};

Announcement announcement_for(MeetingStateChange change) {
  if (change == MeetingStateChange::Entered) {
    return {"meeting_detected", "notification-meeting-entered-title", "notification-meeting-entered-body"};
  }
  return {"meeting_ended", "notification-meeting-exited-title", "notification-meeting-exited-body"};
}

void announce(MeetingStateChange change, UsageEvents& events,
              const std::shared_ptr<MeetingNotificationHost>& notifications, const std::string& locale) {
  Announcement announcement = announcement_for(change);
  // Recorded first, so the event counts the change even if its notification is dropped or fails.
  events.track_event(announcement.usage_event, nlohmann::json::object());
  std::string title = tr_for_locale(locale, announcement.title_id);
  std::string body = tr_for_locale(locale, announcement.body_id);
  // The task may run after announce() has returned and the listener has ended, so it owns its
  // texts and a share of the host.
  notifications->post_to_main_thread([notifications, title = std::move(title), body = std::move(body)] {
    if (auto shown = notifications->show_break_notification(title, body); !shown) {
      log::warn(log::kLibTarget, "Failed to show meeting notification", {{"error", shown.error()}});
    }
  });
  // Written when the notification is handed over, not when it appears.
  log::info(log::kLibTarget, "Meeting state notification sent",
            {{"state", meeting_state_change_name(change)}});
}

}  // namespace

void run_meeting_state_listener(Broadcast<MeetingStateChange>::Receiver changes, UsageEvents& events,
                                std::shared_ptr<MeetingNotificationHost> notifications,
                                const std::string& locale, std::stop_token stop) {
  log::debug(log::kLibTarget, "Meeting state listener started");
  while (true) {
    auto received = changes.recv(stop);
    switch (received.status) {
      case Received<MeetingStateChange>::Status::Value:
        announce(*received.value, events, notifications, locale);
        break;
      case Received<MeetingStateChange>::Status::Lagged:
        // The changes still in the channel end with the detector's latest one, so announcing them
        // brings the user up to date; only the lost ones in between go unannounced.
        log::warn(log::kLibTarget, "Meeting state listener fell behind; continuing with the latest changes",
                  {{"missed", received.missed}});
        break;
      case Received<MeetingStateChange>::Status::Closed:
      case Received<MeetingStateChange>::Status::Stopped:
      case Received<MeetingStateChange>::Status::Empty:
        // Each of these three statuses ends the listener for good; nothing in here starts it
        // again.
        log::debug(log::kLibTarget, "Meeting state listener exited");
        return;
    }
  }
}

void start_meeting_state_listener(TaskRuntime& runtime, Broadcast<MeetingStateChange>::Receiver changes,
                                  std::shared_ptr<UsageEvents> events,
                                  std::shared_ptr<MeetingNotificationHost> notifications,
                                  std::string locale) {
  // The receiver moves into the task; std::function needs a copyable callable, so it travels in a
  // shared holder.
  auto receiver = std::make_shared<Broadcast<MeetingStateChange>::Receiver>(std::move(changes));
  runtime.spawn_loop("halcyra-mlisten",
                     [receiver, events = std::move(events), notifications = std::move(notifications),
                      locale = std::move(locale)](std::stop_token stop) {
                       // The receiver is moved out of the holder, so this callable can do its work
                       // only once. `events` and `notifications` stay alive through the captures
                       // while the loop uses them.
                       run_meeting_state_listener(std::move(*receiver), *events, notifications, locale, stop);
                     });
}

}  // namespace halcyra
