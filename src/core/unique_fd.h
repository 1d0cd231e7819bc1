#pragma once

// An owned file descriptor: closed when its owner goes, handed on by moving, never copied.

#include <utility>

namespace halcyra {

class UniqueFd {
 public:
  UniqueFd() = default;
  // Takes `fd` over; a negative value means none.
  explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return m_fd; }
  explicit operator bool() const noexcept { return m_fd >= 0; }

  // Gives the descriptor up without closing it; the owner is empty afterwards.
  int release() noexcept { return std::exchange(m_fd, -1); }
  // Closes the descriptor held (if any) and takes `fd` over.
  void reset(int fd = -1) noexcept;
  // Closes now and answers 0, or the errno that close gave (a write that failed late shows here). The
  // owner is empty afterwards whatever close answered.
  int close() noexcept;

 private:
  int m_fd = -1;
};

}  // namespace halcyra
