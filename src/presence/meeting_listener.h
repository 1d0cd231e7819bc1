#pragma once

// The meeting-state listener: tells the user and the usage analytics when a meeting starts or ends. It
// takes every change the meeting detector announces, sends "meeting_detected" or "meeting_ended", and
// has a system notification shown saying that break reminders are held back or active again. The texts
// are in the language the program started with; a later change of language reaches them at the next
// start.

#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/broadcast.h"
#include "core/task_runtime.h"
#include "engine/engine_host.h"
#include "presence/meeting_detector.h"

namespace halcyra {

// How the listener reaches the desktop's notifications. The presentation provides the real one; the
// listener never waits for the main thread.
class MeetingNotificationHost {
 public:
  virtual ~MeetingNotificationHost() = default;

  // Hands `task` to the main thread and returns at once. A task that cannot be handed over is dropped.
  virtual void post_to_main_thread(std::function<void()> task) = 0;
  // Shows a system notification with this title and body and no sound; main thread only. The error
  // reads "Failed to show notification: " and the cause.
  virtual std::expected<void, std::string> show_break_notification(std::string_view title,
                                                                   std::string_view body) = 0;
};

// Announces each change received until the channel closes or `stop` is requested. Falling behind the
// channel loses the oldest changes: that is logged and the listener goes on with the ones still held,
// the last of which is the detector's current state.
void run_meeting_state_listener(Broadcast<MeetingStateChange>::Receiver changes, UsageEvents& events,
                                std::shared_ptr<MeetingNotificationHost> notifications,
                                const std::string& locale, std::stop_token stop);

// Starts the listener as a long-lived task of `runtime`. `locale` is the settings' locale at start-up.
void start_meeting_state_listener(TaskRuntime& runtime, Broadcast<MeetingStateChange>::Receiver changes,
                                  std::shared_ptr<UsageEvents> events,
                                  std::shared_ptr<MeetingNotificationHost> notifications, std::string locale);

}  // namespace halcyra
