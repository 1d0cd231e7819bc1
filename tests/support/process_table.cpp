// The process table read from /proc.

#include "support/process_table.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace halcyra {

// Reads the numeric folders of /proc into one map by process id; the search for web processes
// climbs that map from child to parent without reading /proc again.
std::map<pid_t, ProcessEntry> process_table() {
  std::map<pid_t, ProcessEntry> table;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string file = entry.path().filename().string();
    if (file.empty() || file.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) {
      continue;
    }
    // The command name in parentheses may hold spaces and parentheses of its own.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= line.size()) {
      continue;
    }
    // In "7 (a b) S 1 ..." the last parenthesis is at 6, so the state is at 8 and the parent's
    // number starts at 10.
    table[static_cast<pid_t>(std::stol(file))] =
        ProcessEntry{static_cast<pid_t>(std::strtol(line.c_str() + close + 4, nullptr, 10)),
                     line.substr(open + 1, close - open - 1), line[close + 2]};
  }
  return table;
}

std::vector<pid_t> web_processes_below(pid_t root) {
  const auto table = process_table();
  std::vector<pid_t> found;
  for (const auto& [pid, entry] : table) {
    // The kernel keeps 15 characters of a name, so "WebKitWebProcess" is listed one letter short
    // and only a prefix matches it.
    if (!entry.name.starts_with("WebKitWebProc") || entry.state == 'Z') {
      continue;
    }
    // Starting at the parent leaves `root` itself out; an ancestor missing from the table becomes
    // 0, which ends the climb.
    for (pid_t up = entry.parent; up > 1;) {
      if (up == root) {
        found.push_back(pid);
        break;
      }
      auto parent = table.find(up);
      up = parent == table.end() ? 0 : parent->second.parent;
    }
  }
  return found;
}

}  // namespace halcyra
