#pragma once

// A bounded broadcast channel. A send never waits: it stores the value in a ring of `capacity` slots and
// wakes the receivers. A receiver that falls more than `capacity` values behind loses the oldest ones
// and is told how many it missed; it then goes on from the oldest value still held. Closing the channel
// lets receivers drain what is left and then ends them. A `Broadcast` is the sending end: copies share
// the channel, and when the last of them goes the channel closes, so listeners end on their own.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

namespace halcyra {

template <typename T>
struct Received {
  enum class Status { Value, Lagged, Closed, Stopped, Empty };
  Status status = Status::Empty;
  std::optional<T> value;    // with Value
  std::uint64_t missed = 0;  // with Lagged

  bool has_value() const { return status == Status::Value; }
};

template <typename T>
class Broadcast {
  struct Shared {
    explicit Shared(std::size_t cap) : capacity(cap == 0 ? 1 : cap) {}
    std::mutex mutex;
    std::condition_variable_any changed;
    const std::size_t capacity;
    std::deque<T> buffer;        // the newest `capacity` values
    std::uint64_t next_seq = 0;  // sequence number of the next value sent
    std::size_t receivers = 0;
    std::size_t senders = 1;
    bool closed = false;

    std::uint64_t oldest_seq() const { return next_seq - buffer.size(); }
  };

 public:
  class Receiver {
   public:
    Receiver() = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&& other) noexcept : m_shared(std::move(other.m_shared)), m_next(other.m_next) {}
    Receiver& operator=(Receiver&& other) noexcept {
      release();
      m_shared = std::move(other.m_shared);
      m_next = other.m_next;
      return *this;
    }
    ~Receiver() { release(); }

    // Waits for the next value. Answers Lagged (with the count) when values were lost, Closed once the
    // channel is closed and drained, Stopped when `stop` was requested first.
    Received<T> recv(std::stop_token stop = {}) {
      std::unique_lock lock(m_shared->mutex);
      m_shared->changed.wait(lock, stop, [&] { return m_next < m_shared->next_seq || m_shared->closed; });
      if (auto taken = take_locked()) {
        return std::move(*taken);
      }
      if (m_shared->closed) {
        return {Received<T>::Status::Closed, std::nullopt, 0};
      }
      return {Received<T>::Status::Stopped, std::nullopt, 0};
    }

    // Like recv, but answers Empty at once instead of waiting.
    Received<T> try_recv() {
      std::lock_guard lock(m_shared->mutex);
      if (auto taken = take_locked()) {
        return std::move(*taken);
      }
      return {m_shared->closed ? Received<T>::Status::Closed : Received<T>::Status::Empty, std::nullopt, 0};
    }

   private:
    friend class Broadcast;
    Receiver(std::shared_ptr<Shared> shared, std::uint64_t next)
        : m_shared(std::move(shared)), m_next(next) {}

    std::optional<Received<T>> take_locked() {
      if (m_next >= m_shared->next_seq) {
        return std::nullopt;
      }
      std::uint64_t oldest = m_shared->oldest_seq();
      if (m_next < oldest) {
        std::uint64_t missed = oldest - m_next;
        m_next = oldest;
        return Received<T>{Received<T>::Status::Lagged, std::nullopt, missed};
      }
      const T& value = m_shared->buffer[static_cast<std::size_t>(m_next - oldest)];
      ++m_next;
      return Received<T>{Received<T>::Status::Value, value, 0};
    }

    void release() {
      // The last owner may be this receiver: the shared state must outlive the lock on its mutex, so it
      // is let go of only after the lock is released.
      std::shared_ptr<Shared> shared = std::move(m_shared);
      if (shared) {
        std::lock_guard lock(shared->mutex);
        --shared->receivers;
      }
    }

    std::shared_ptr<Shared> m_shared;
    std::uint64_t m_next = 0;
  };

  explicit Broadcast(std::size_t capacity) : m_shared(std::make_shared<Shared>(capacity)) {}

  // Another sending end of the same channel.
  Broadcast(const Broadcast& other) : m_shared(other.m_shared) {
    std::lock_guard lock(m_shared->mutex);
    ++m_shared->senders;
  }
  Broadcast& operator=(const Broadcast&) = delete;

  ~Broadcast() {
    bool last;
    {
      std::lock_guard lock(m_shared->mutex);
      last = --m_shared->senders == 0;
      if (last) {
        m_shared->closed = true;
      }
    }
    if (last) {
      m_shared->changed.notify_all();
    }
  }

  // A new receiver that sees every value sent from now on.
  Receiver subscribe() const {
    std::lock_guard lock(m_shared->mutex);
    ++m_shared->receivers;
    return Receiver(m_shared, m_shared->next_seq);
  }

  // Sends a value to every receiver; answers how many receivers there are. With none, or once closed,
  // the value is dropped (and 0 answered).
  std::size_t send(T value) const {
    std::size_t receivers;
    {
      std::lock_guard lock(m_shared->mutex);
      receivers = m_shared->receivers;
      if (receivers == 0 || m_shared->closed) {
        return 0;
      }
      if (m_shared->buffer.size() == m_shared->capacity) {
        m_shared->buffer.pop_front();
      }
      m_shared->buffer.push_back(std::move(value));
      ++m_shared->next_seq;
    }
    m_shared->changed.notify_all();
    return receivers;
  }

  void close() const {
    {
      std::lock_guard lock(m_shared->mutex);
      m_shared->closed = true;
    }
    m_shared->changed.notify_all();
  }

  std::size_t receiver_count() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->receivers;
  }

  std::size_t capacity() const { return m_shared->capacity; }

 private:
  std::shared_ptr<Shared> m_shared;
};

}  // namespace halcyra
