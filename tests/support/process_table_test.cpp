// The process table: names with spaces and parentheses, parents, and web processes found below any of
// their ancestors while they run.

#include "support/process_table.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "support/child_process.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

// A copy of `sleep` under `name`: the kernel names the process after the file it runs.
std::filesystem::path copy_of_sleep_named(const TempDir& dir, const std::string& name) {
  const auto path = dir.path() / name;
  std::filesystem::copy_file("/bin/sleep", path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

bool pid_listed(const std::vector<pid_t>& pids, pid_t pid) {
  return std::ranges::find(pids, pid) != pids.end();
}

TEST(ProcessTableTest, ReadsTheNameWholeAndTheParent) {
  TempDir dir;
  auto child = ChildProcess::spawn({copy_of_sleep_named(dir, "a (b) c").string(), "30"});
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE(eventually([&] { return process_table().contains(child->pid()); }));
  const auto entry = process_table().at(child->pid());
  EXPECT_EQ(entry.name, "a (b) c");
  EXPECT_EQ(entry.parent, ::getpid());
  EXPECT_NE(entry.state, 'Z');
  EXPECT_FALSE(pid_listed(web_processes_below(::getpid()), child->pid()));
}

TEST(ProcessTableTest, FindsAWebProcessBelowEachAncestorUntilItEnds) {
  TempDir dir;
  const auto web = copy_of_sleep_named(dir, "WebKitWebProcess");
  // A grandchild: the shell waits for it.
  auto shell = ChildProcess::spawn({"sh", "-c", "\"$0\" 30 & echo $! > \"$0.pid\"; wait", web.string()});
  ASSERT_TRUE(shell) << shell.error();
  ASSERT_TRUE(eventually([&] { return !read_all(web.string() + ".pid").empty(); }, std::chrono::seconds(5)));
  const auto grandchild = static_cast<pid_t>(std::stol(read_all(web.string() + ".pid")));
  // Named so once it runs the copy (the shell's fork has its name until then).
  ASSERT_TRUE(eventually([&] { return pid_listed(web_processes_below(::getpid()), grandchild); }));
  EXPECT_TRUE(pid_listed(web_processes_below(shell->pid()), grandchild));
  EXPECT_FALSE(pid_listed(web_processes_below(grandchild), grandchild));
  EXPECT_EQ(process_table().at(grandchild).parent, shell->pid());

  // Ended and not yet reaped (the shell is stopped first): no longer a running web process.
  ::kill(shell->pid(), SIGSTOP);
  const auto state_of = [](pid_t pid) {
    const auto table = process_table();
    const auto found = table.find(pid);
    return found == table.end() ? '?' : found->second.state;
  };
  const bool stopped = eventually([&] { return state_of(shell->pid()) == 'T'; });
  ::kill(grandchild, SIGKILL);
  const bool ended = stopped && eventually([&] { return state_of(grandchild) == 'Z'; });
  const bool listed = pid_listed(web_processes_below(::getpid()), grandchild);
  ::kill(shell->pid(), SIGCONT);
  ASSERT_TRUE(ended);
  EXPECT_FALSE(listed);
}

}  // namespace
}  // namespace halcyra
