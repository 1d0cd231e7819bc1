#pragma once

// Work for the main thread. The GTK main loop owns the main thread; every window, web view and panel
// call happens there. Other threads hand it work through a MainThread: `post` queues a task without
// waiting, and `run_on_main_thread_with_result` queues a closure and blocks until its result is back.
//
// Tasks run in the order they were posted. A task posted from the main thread itself runs at once,
// before `post` returns, so the main thread never waits for itself. Once the event loop has ended the
// queue is closed: posting fails, and tasks still queued are dropped without running.
//
// This file knows nothing of GTK: the shell installs a waker that tells its main loop to call
// `run_pending`, and tests drive the queue by hand.

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace halcyra {

class MainThread {
 public:
  using Task = std::move_only_function<void()>;

  // The calling thread becomes the main thread.
  MainThread();
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  // Called, from any thread, each time the queue goes from empty to holding work; the main loop then
  // calls run_pending() soon. Set it before the first post from another thread.
  void set_waker(std::function<void()> waker);

  bool is_main_thread() const { return std::this_thread::get_id() == m_main; }

  // Queues `task` for the main thread, or runs it at once when called there. Fails with the reason given
  // to close() once the queue is closed; the task is then dropped without running.
  std::expected<void, std::string> post(Task task);

  // Runs the queued tasks in order (main thread only). A task that throws is logged and the others run.
  // Returns how many ran.
  std::size_t run_pending();

  // Refuses every later post with `reason` and drops the queued tasks without running them.
  void close(std::string reason);

  bool is_closed() const;

 private:
  static void run_one(Task& task) noexcept;

  std::thread::id m_main;
  mutable std::mutex m_mutex;
  std::deque<Task> m_queue;
  std::function<void()> m_waker;
  bool m_wake_scheduled = false;
  std::optional<std::string> m_closed;
};

namespace detail {

template <typename R>
struct IsExpectedWithText : std::false_type {};
template <typename T>
struct IsExpectedWithText<std::expected<T, std::string>> : std::true_type {};

// One reply channel per call: one sender (travelling with the task) and one receiver (the caller).
// The sender closes the channel when it goes away, sent or not, so a task that is dropped without
// running wakes its caller instead of leaving it blocked.
template <typename R>
class ReplyChannel {
 public:
  void send(R value) {
    std::lock_guard lock(m_mutex);
    m_value.emplace(std::move(value));
    m_changed.notify_all();
  }
  void close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
  }
  // The sent value, or none when the channel closed without one.
  std::optional<R> receive() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_value.has_value() || m_closed; });
    return std::move(m_value);
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::optional<R> m_value;
  bool m_closed = false;
};

template <typename R>
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<ReplyChannel<R>> channel) : m_channel(std::move(channel)) {}
  ReplySender(ReplySender&& other) noexcept = default;
  ReplySender& operator=(ReplySender&&) = delete;
  ReplySender(const ReplySender&) = delete;
  ~ReplySender() {
    if (m_channel) {
      m_channel->close();
    }
  }
  void send(R value) { m_channel->send(std::move(value)); }

 private:
  std::shared_ptr<ReplyChannel<R>> m_channel;
};

inline constexpr std::string_view kClosedChannelText = "receiving on a closed channel";

}  // namespace detail

// Runs `closure` on the main thread and hands its result back: exactly what the closure returned (its
// value, or its own error text unchanged), or "Failed to dispatch to main thread: ..." when the main
// loop no longer takes work (the closure does not run), or "Failed to receive main thread result: ..."
// when the task was dropped without running. Called on the main thread it runs the closure at once.
// The closure returns std::expected<T, std::string> and owns what it needs.
template <typename F>
auto run_on_main_thread_with_result(MainThread& main, F closure) -> std::invoke_result_t<F&> {
  using Result = std::invoke_result_t<F&>;
  static_assert(detail::IsExpectedWithText<Result>::value,
                "the closure must return std::expected<T, std::string>");
  auto channel = std::make_shared<detail::ReplyChannel<Result>>();
  detail::ReplySender<Result> sender(channel);
  auto posted = main.post(
      [sender = std::move(sender), closure = std::move(closure)]() mutable { sender.send(closure()); });
  if (!posted) {
    return std::unexpected("Failed to dispatch to main thread: " + posted.error());
  }
  auto result = channel->receive();
  if (!result) {
    return std::unexpected("Failed to receive main thread result: " +
                           std::string(detail::kClosedChannelText));
  }
  return std::move(*result);
}

}  // namespace halcyra
