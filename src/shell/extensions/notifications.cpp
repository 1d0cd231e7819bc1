/*
 * Queues notifications and shows them one by one from a detached thread, so handing one over does
 * not wait for the notification server. A caller pushes an item under the queue's mutex and
 * signals the condition variable; the sending thread takes the item out, shows it with the mutex
 * released, and reports the result through the item's callback. Owner and thread share the queue,
 * and the stopping flag, set under the same mutex, ends the thread. The notify command turns the
 * callback back into a wait by means of a promise, so it runs as a task and not on the main
 * thread.
 */
#include "shell/extensions/notifications.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "core/commands.h"
#include "core/json/record.h"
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

struct Notifications::Queue {
  struct Item {
    std::string title;
    std::string body;
    Sent sent;
  };

  explicit Queue(std::shared_ptr<platform::Notifier> notifier) : notifier(std::move(notifier)) {}

  // The sending thread: one notification at a time, until the extension goes.
  static void run(std::shared_ptr<Queue> queue) {
    ::pthread_setname_np(::pthread_self(), "halcyra-notify");
    std::unique_lock lock(queue->mutex);
    while (true) {
      // The predicate is tested before the first sleep, so an item pushed and signalled before
      // this thread got here is not missed.
      queue->changed.wait(lock, [&] { return queue->stopping || !queue->items.empty(); });
      if (queue->stopping) {
        return;
      }
      // Moved out while the lock is held, since callers may push again as soon as it is released.
      // The item no longer counts as waiting, so 32 more can queue behind the one being shown.
      Item item = std::move(queue->items.front());
      queue->items.pop_front();
      // Showing may take long; with the mutex free, callers can still push and the destructor can
      // still set the stopping flag.
      lock.unlock();
      const Result shown = queue->notifier->show(item.title, item.body);
      if (!shown) {
        log::warn(kExtensionLog, "Failed to show notification", {{"error", shown.error()}});
      }
      // Runs without the mutex held, so a callback may queue another notification without
      // deadlocking.
      if (item.sent) {
        item.sent(shown);
      }
      lock.lock();
    }
  }

  const std::shared_ptr<platform::Notifier> notifier;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Item> items;
  // Set under the mutex by the first push and not reset, so a queue gets at most one sending
  // thread.
  bool started = false;
  bool stopping = false;
};

// A null queue marks the service as unavailable; the stored reason is given a default text so that
// a refusal is not blank.
Notifications::Notifications(std::shared_ptr<platform::Notifier> notifier, std::string unavailable)
    : m_queue(notifier ? std::make_shared<Queue>(std::move(notifier)) : nullptr),
      m_unavailable(unavailable.empty() ? std::string("notifications are not available")
                                        : std::move(unavailable)) {}

Notifications::~Notifications() {
  if (!m_queue) {
    return;
  }
  // Swapped out under the lock but answered after it, so the callbacks run unlocked, on the thread
  // that destroys the object. Each dropped item is still answered, which releases anyone waiting
  // on its result.
  std::deque<Queue::Item> dropped;
  {
    std::lock_guard lock(m_queue->mutex);
    m_queue->stopping = true;
    dropped.swap(m_queue->items);
  }
  m_queue->changed.notify_all();
  for (auto& item : dropped) {
    if (item.sent) {
      item.sent(std::unexpected(std::string("notifications were stopped")));
    }
  }
}

Notifications::Result Notifications::show_notification(std::string_view title, std::string_view body,
                                                       Sent sent) {
  if (!m_queue) {
    return std::unexpected(m_unavailable);
  }
  {
    std::lock_guard lock(m_queue->mutex);
    if (m_queue->items.size() >= kMaxWaiting) {
      return std::unexpected(std::string("too many notifications are waiting for the notification server"));
    }
    m_queue->items.push_back({std::string(title), std::string(body), std::move(sent)});
    // Made with the first notification: a run without any costs no thread. It holds the queue itself, so
    // it may outlive the extension while a server keeps it waiting.
    if (!m_queue->started) {
      m_queue->started = true;
      std::thread(&Queue::run, m_queue).detach();
    }
  }
  m_queue->changed.notify_one();
  return {};
}

std::shared_ptr<Notifications> register_notification_extension(Shell& shell,
                                                               std::shared_ptr<platform::Notifier> notifier) {
  std::string unavailable;
  // A failure here does not stop registration: the commands exist all the same, and notify answers
  // with the reason kept in `unavailable`.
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
  // The page hears how its notification went, so this task waits for the sending thread.
  shell.add_plugin_command(
      "plugin:notification|notify", CommandThread::Task,
      [notifications](CommandContext& context) -> CommandReply {
        HALCYRA_TRY(options, context.arg<NotificationOptions>("options"));
        // std::function needs a copyable callable and a promise can only be moved, so the callback
        // holds it through a shared pointer.
        auto outcome = std::make_shared<std::promise<Notifications::Result>>();
        std::future<Notifications::Result> done = outcome->get_future();
        // A refusal leaves here before the wait below; the item was not queued, so its callback
        // would not come.
        HALCYRA_TRY_VOID(notifications->show_notification(
            options->title, options->body.value_or(""),
            [outcome](const Notifications::Result& result) { outcome->set_value(result); }));
        HALCYRA_TRY_VOID(done.get());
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
  // No callback is passed, so the caller learns only whether the notification was queued; a later
  // failure goes to the log.
  return notifications->show_notification(title, body);
}

}  // namespace halcyra
