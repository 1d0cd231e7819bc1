#pragma once

// The processes of this machine as /proc lists them, and the web processes running below one of them.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace halcyra {

struct ProcessEntry {
  pid_t parent = 0;
  std::string name;
  char state = '?';
};

// Every process by its id: its parent, its command name and its state letter ('Z' once it ended and
// waits to be reaped).
std::map<pid_t, ProcessEntry> process_table();

// The web processes below `root` (its children, their children, ...) that have not ended.
std::vector<pid_t> web_processes_below(pid_t root);

}  // namespace halcyra
