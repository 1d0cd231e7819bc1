#pragma once

// For tests that watch something outside the process (an X server, a sound server): asks again and
// again until the answer holds or a short limit passes. Never a fixed sleep.

#include <chrono>
#include <thread>

namespace halcyra {

template <typename Check>
bool eventually(Check check, std::chrono::milliseconds limit = std::chrono::milliseconds(1500)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (check()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return check();
}

}  // namespace halcyra
