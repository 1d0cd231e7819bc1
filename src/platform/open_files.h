#pragma once

// Which files other processes hold open, as /proc shows it.

#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace halcyra::platform {

// The paths among `paths` that some process of `user` other than `own_pid` has open, read from the
// links in <proc>/<pid>/fd; a link counts when its text is exactly the path. Processes of other users
// are skipped before their files are listed, processes that end or turn unreadable meanwhile are
// skipped, and the reading stops once every path has been found. No other process's file is opened.
std::set<std::string> paths_held_open(const std::filesystem::path& proc,
                                      const std::vector<std::string>& paths, pid_t own_pid, uid_t user);

}  // namespace halcyra::platform
