#pragma once

// A lane of its own for network sends, so that no command and no other task ever waits behind the
// network: one thread takes the queued sends in order and runs them one at a time. The queue is
// bounded and refuses a send when it is full, so a service that does not answer costs a fixed amount
// of memory. Stopping the lane (or destroying it) ends the running send at once through its stop token,
// drops the queued ones and joins the thread, so that stopping never waits for a server.
//
// The thread starts with the first send: a lane that is never used costs no thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace halcyra::net {

class SendLane {
 public:
  // A send: runs on the lane's thread and should hand `stop` to its transfer (net::perform).
  using Send = std::function<void(std::stop_token stop)>;

  SendLane(std::string thread_name, std::size_t capacity);
  ~SendLane();
  SendLane(const SendLane&) = delete;
  SendLane& operator=(const SendLane&) = delete;

  // Queues a send and returns at once; false when the queue is full or the lane has stopped (the send
  // is dropped).
  bool push(Send send);

  // Ends the running send, drops the queued ones and joins the thread. Later pushes are refused.
  void stop();

  // How many sends wait (the running one not counted).
  std::size_t queued() const;

 private:
  void run(std::stop_token stop);

  const std::string m_thread_name;
  const std::size_t m_capacity;
  mutable std::mutex m_mutex;
  std::condition_variable_any m_wake;
  std::deque<Send> m_queue;
  bool m_stopped = false;
  std::jthread m_thread;
};

}  // namespace halcyra::net
