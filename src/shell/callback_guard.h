#pragma once

// No exception may cross a C callback (GLib signal handlers, idle and timeout sources, WebKit's
// asynchronous completions): unwinding through C frames is undefined. Every callback body runs inside
// guarded(), which logs what escaped and returns the fallback the C side expects.

#include <exception>
#include <string_view>
#include <utility>

#include "core/log.h"

namespace halcyra {

template <typename R, typename F>
R guarded(std::string_view where, R fallback, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (const std::exception& e) {
    try {
      log::error("halcyra_lib", "A window-shell callback failed with an exception",
                 {{"callback", where}, {"error", e.what()}});
    } catch (...) {
    }
  } catch (...) {
    try {
      log::error("halcyra_lib", "A window-shell callback failed with an unknown exception",
                 {{"callback", where}});
    } catch (...) {
    }
  }
  return fallback;
}

template <typename F>
void guarded(std::string_view where, F&& body) noexcept {
  guarded(where, 0, [&] {
    std::forward<F>(body)();
    return 0;
  });
}

}  // namespace halcyra
