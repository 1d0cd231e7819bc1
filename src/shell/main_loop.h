#pragma once

// The GTK main loop's side of posting to the main thread: the wake-up that other threads' posts send it,
// the loop's source that then runs the queued tasks, and tasks queued after a delay.

#include <glib.h>

#include <memory>
#include <string_view>

#include "shell/main_thread.h"

namespace halcyra {

// Why posting fails once the main loop has ended.
inline constexpr std::string_view kLoopEnded = "the event loop is no longer running";

// Makes the main loop of the default main context run `main`'s queued tasks whenever a post from another
// thread wakes it (main thread). Answers the loop's source that watches the wake-up, which the caller
// removes when the loop ends; 0 where no eventfd could be had and each post adds an idle source instead.
guint watch_main_thread_tasks(const std::shared_ptr<MainThread>& main);

}  // namespace halcyra
