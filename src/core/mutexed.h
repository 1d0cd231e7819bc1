#pragma once

// A value that lives behind a mutex of its own. The only way in is a short-lived guard (or `with`), so a
// caller cannot forget the lock and cannot keep a reference past it.

#include <mutex>
#include <utility>

namespace halcyra {

template <typename T>
class Mutexed {
 public:
  template <typename... Args>
  explicit Mutexed(Args&&... args) : m_value(std::forward<Args>(args)...) {}
  Mutexed(const Mutexed&) = delete;
  Mutexed& operator=(const Mutexed&) = delete;

  class Guard {
   public:
    explicit Guard(Mutexed& owner) : m_lock(owner.m_mutex), m_value(&owner.m_value) {}
    T& operator*() const { return *m_value; }
    T* operator->() const { return m_value; }

   private:
    std::unique_lock<std::mutex> m_lock;
    T* m_value;
  };

  Guard lock() { return Guard(*this); }

  // Runs `fn` with the value under the lock and answers what it answers.
  template <typename F>
  decltype(auto) with(F&& fn) {
    std::lock_guard lock(m_mutex);
    return std::forward<F>(fn)(m_value);
  }

 private:
  std::mutex m_mutex;
  T m_value;
};

}  // namespace halcyra
