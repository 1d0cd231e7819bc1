#pragma once

// When to put the pages into a new web process after the last one ended. A process that ends again soon
// after each start (a graphics driver that aborts at start, memory that runs out at once) would otherwise
// be started again as fast as the main loop turns, with a log line each time.

#include <algorithm>
#include <chrono>
#include <optional>

namespace halcyra {

class RebuildBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  // The first wait after a quick end, doubled at each further one up to the longest; a process that
  // lived `kSettled` resets it, so an occasional crash is answered at once.
  static constexpr std::chrono::milliseconds kFirstWait{1000};
  static constexpr std::chrono::milliseconds kLongestWait{60'000};
  static constexpr std::chrono::milliseconds kSettled{60'000};

  // The web process ended at `now`: how long to wait before the rebuild (zero: at once).
  std::chrono::milliseconds ended(Clock::time_point now) {
    if (!m_last_rebuild || now - *m_last_rebuild >= kSettled) {
      m_wait = std::chrono::milliseconds{0};
    } else {
      m_wait = m_wait == std::chrono::milliseconds{0} ? kFirstWait : std::min(m_wait * 2, kLongestWait);
    }
    return m_wait;
  }

  // The pages were put into a new process at `now`.
  void rebuilt(Clock::time_point now) { m_last_rebuild = now; }

 private:
  std::optional<Clock::time_point> m_last_rebuild;
  std::chrono::milliseconds m_wait{0};
};

}  // namespace halcyra
