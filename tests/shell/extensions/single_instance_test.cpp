#include "shell/extensions/single_instance.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include "core/log.h"
#include "platform/instance_channel.h"
#include "platform/program.h"
#include "shell/extensions/process_control.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

using BoolResult = std::expected<bool, std::string>;
using VoidResult = std::expected<void, std::string>;

constexpr const char* kFlockTool = "/usr/bin/flock";

// What another process finds: 0 when it can take the lock at once, 1 when someone holds it.
int other_process_tries(const std::filesystem::path& file) {
  auto tool = ChildProcess::spawn({kFlockTool, "-n", file.string(), "true"});
  return tool ? tool->wait() : -1;
}

class SingleInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kFlockTool)) {
      GTEST_SKIP() << "needs the flock tool of util-linux";
    }
  }
  TempDir dir;
  std::filesystem::path lock_file = single_instance_lock_file(AppPaths::under(dir.path()));
};

TEST_F(SingleInstanceTest, OneCopyHoldsTheLockUntilItLetsGo) {
  auto first = SingleInstance::claim(lock_file);
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(*first);
  EXPECT_TRUE((*first)->held());

  auto second = SingleInstance::claim(lock_file);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_FALSE(*second) << "a second launch finds the lock taken";
  EXPECT_EQ(other_process_tries(lock_file), 1);

  (*first)->release_for_relaunch();
  EXPECT_FALSE((*first)->held());
  EXPECT_EQ(other_process_tries(lock_file), 0);
  {
    auto meanwhile = SingleInstance::claim(lock_file);
    ASSERT_TRUE(meanwhile.has_value() && *meanwhile);
    EXPECT_EQ((*first)->take_back(), BoolResult(false));
  }
  EXPECT_EQ((*first)->take_back(), BoolResult(true));
  EXPECT_TRUE((*first)->held());
  EXPECT_EQ(other_process_tries(lock_file), 1);
}

TEST_F(SingleInstanceTest, TheLockIsAFileOfTheUsersOwnAndFollowsNoLink) {
  EXPECT_EQ(lock_file, dir.path() / "data" / "instance.lock");
  {
    auto claimed = SingleInstance::claim(lock_file);
    ASSERT_TRUE(claimed.has_value() && *claimed);
    struct stat info {};
    ASSERT_EQ(::stat(lock_file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "a folder it makes is private, the XDG way";
    ASSERT_EQ(::stat(lock_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  // Whatever is planted where the lock goes is neither followed nor locked through, and the claim fails:
  // start-up then ends rather than run without the lock.
  const auto elsewhere = dir.path() / "elsewhere";
  std::ofstream(elsewhere) << "keep";
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string error;
  };
  const Case cases[] = {
      {"a link", [&] { std::filesystem::create_symlink(elsewhere, lock_file); },
       "Cannot open " + lock_file.string() + ": Too many levels of symbolic links (os error 40)"},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(lock_file.c_str(), 0600), 0); },
       lock_file.string() + " is not a regular file of this user"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(lock_file);
    c.plant();
    auto refused = SingleInstance::claim(lock_file);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), c.error);
  }
  EXPECT_EQ(read_all(elsewhere), "keep");
}

// The lock's folder is the data folder, which the user may have made long ago with any creation mask, or
// keep elsewhere behind a link. It is used when it is the user's; others lose any right to write there,
// since they could otherwise swap the lock file for one that no running copy holds.
TEST_F(SingleInstanceTest, TheFolderIsTheUsersAndClosedToOtherWriters) {
  const auto folder = lock_file.parent_path();
  const auto elsewhere = dir.path() / "elsewhere";
  struct Case {
    const char* name;
    std::function<void()> prepare;
    mode_t mode_after;
  };
  const Case cases[] = {
      {"readable by everyone", [&] { ::chmod(folder.c_str(), 0755); }, 0755},
      {"writable by the group", [&] { ::chmod(folder.c_str(), 0775); }, 0755},
      {"writable by everyone", [&] { ::chmod(folder.c_str(), 01777); }, 01755},
      {"a link to a folder of the user's",
       [&] {
         std::filesystem::remove(folder);
         std::filesystem::create_directories(elsewhere);
         ::chmod(elsewhere.c_str(), 0750);
         std::filesystem::create_directory_symlink(elsewhere, folder);
       },
       0750},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(elsewhere);
    std::filesystem::create_directories(folder);
    c.prepare();
    auto claimed = SingleInstance::claim(lock_file);
    ASSERT_TRUE(claimed.has_value()) << claimed.error();
    EXPECT_TRUE(*claimed);
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode_after);
  }

  // Only the superuser can give a folder away; for others this case cannot be set up.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  if (::chown(folder.c_str(), ::getuid() + 1, static_cast<gid_t>(-1)) == 0) {
    auto refused = SingleInstance::claim(lock_file);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), folder.string() + " is not a folder of this user");
    EXPECT_FALSE(std::filesystem::exists(lock_file));
  }
}

// One data folder has one running copy whatever the environment of each launch: su, ssh and cron start
// programs without a runtime folder.
TEST(SingleInstanceLockFileTest, ItIsInTheDataFolderWhateverTheRuntimeFolder) {
  ScopedEnv home("HOME", "/home/ada");
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  for (const char* runtime : {"/run/user/1000", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(runtime ? runtime : "no runtime folder");
    ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(single_instance_lock_file(AppPaths::for_app()),
              "/home/ada/.local/share/org.halcyra.Halcyra/instance.lock");
    EXPECT_EQ(single_instance_socket_file(AppPaths::for_app()),
              "/home/ada/.local/share/org.halcyra.Halcyra/instance.sock");
  }
}

// A second launch reaches the running copy through the socket in the data folder, however deep that folder
// is, and the running copy hears it from its event loop.
TEST_F(SingleInstanceTest, ASecondLaunchReachesTheRunningCopy) {
  // Deeper than a socket address can name directly.
  const auto deep = dir.path() / std::string(120, 'd') / "data";
  struct Case {
    const char* name;
    std::filesystem::path lock;
  };
  const Case cases[] = {{"a data folder of ordinary depth", lock_file},
                        {"a deep data folder", deep / "instance.lock"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto socket = c.lock.parent_path() / "instance.sock";
    auto instance = SingleInstance::claim(c.lock);
    ASSERT_TRUE(instance.has_value() && *instance);
    // What a copy that was killed left behind is replaced.
    std::ofstream(socket) << "left over";
    ASSERT_TRUE((*instance)->listen_for_launches(socket).has_value());
    struct stat info {};
    ASSERT_EQ(::stat(socket.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    int launches = 0;
    (*instance)->watch_launches([&] { ++launches; });
    // Calls made before the event loop turns wait in the queue.
    ASSERT_TRUE(platform::call_running_instance(socket).has_value());
    ASSERT_TRUE(platform::call_running_instance(socket).has_value());
    for (int turn = 0; turn < 100 && launches == 0; ++turn) {
      g_main_context_iteration(nullptr, FALSE);
    }
    for (int turn = 0; turn < 10; ++turn) {
      g_main_context_iteration(nullptr, FALSE);
    }
    EXPECT_EQ(launches, 1) << "both calls are answered in one turn";

    // A copy that ended leaves no socket to call.
    instance->reset();
    EXPECT_FALSE(std::filesystem::exists(socket));
    auto unreachable = platform::call_running_instance(socket);
    ASSERT_FALSE(unreachable.has_value());
    EXPECT_EQ(unreachable.error(),
              "Cannot reach " + socket.string() + ": No such file or directory (os error 2)");
  }
}

TEST_F(SingleInstanceTest, ARelaunchLetsGoOfTheLockAndTakesItBackWhenItFails) {
  auto instance = SingleInstance::claim(lock_file);
  ASSERT_TRUE(instance.has_value() && *instance);
  const ProgramInvocation invocation{"/opt/halcyra/halcyra", {"halcyra", "--minimized"}};
  int execs = 0;
  auto restarted = restart_program(
      instance->get(), invocation,
      [&](const std::filesystem::path& program, const std::vector<std::string>& arguments) {
        ++execs;
        EXPECT_EQ(program, invocation.program);
        EXPECT_EQ(arguments, invocation.arguments);
        // The new image would find the lock free.
        EXPECT_EQ(other_process_tries(lock_file), 0);
        return std::string("Cannot start /opt/halcyra/halcyra: Exec format error (os error 8)");
      });
  EXPECT_EQ(execs, 1);
  ASSERT_FALSE(restarted.has_value());
  EXPECT_EQ(restarted.error(),
            "Failed to restart: Cannot start /opt/halcyra/halcyra: Exec format error (os error 8)");
  EXPECT_TRUE((*instance)->held()) << "the copy that goes on running holds the lock again";
  EXPECT_EQ(other_process_tries(lock_file), 1);
}

// A forked child holds the lock, then relaunches into the flock tool, which exits 0 only when it can take
// the lock at once: the program's own lock must never refuse its relaunched image.
TEST_F(SingleInstanceTest, TheRelaunchedImageTakesTheLock) {
  const std::string file = lock_file.string();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto instance = SingleInstance::claim(file);
    if (!instance || !*instance || other_process_tries(file) != 1) {
      std::_Exit(3);
    }
    (void)restart_program(instance->get(), ProgramInvocation{kFlockTool, {"flock", "-n", file, "true"}},
                          platform::exec_program);
    std::_Exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the child could not hold the lock; 4: the relaunch failed; "
                                       "1: the relaunched image found the lock taken";
}

// Runs `body` in a child process that sees `folder` mounted read-only (a mount namespace of its own; a
// user namespace too where plain mounts are refused) and answers what the body wrote, or none when this
// machine allows no such view.
std::optional<std::string> in_read_only_view(const std::filesystem::path& folder,
                                             const std::function<std::string()>& body) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  // Made before the fork: the child of a process with threads allocates nothing until the body runs.
  const std::string user_map = fmt::format("{0} {0} 1", ::getuid());
  const std::string group_map = fmt::format("{0} {0} 1", ::getgid());
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    const auto write_text = [](const char* file, const std::string& text) noexcept {
      const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
      const bool written =
          fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) {
        ::close(fd);
      }
      return written;
    };
    if (::unshare(CLONE_NEWNS) != 0) {
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write_text("/proc/self/setgroups", "deny") ||
          !write_text("/proc/self/uid_map", user_map) || !write_text("/proc/self/gid_map", group_map)) {
        std::_Exit(2);
      }
    }
    // A read-only bind mount keeps the flags that the mount below it has (a user namespace may not drop
    // them).
    struct statvfs below {};
    unsigned long kept = 0;
    if (::statvfs(folder.c_str(), &below) == 0) {
      for (auto [flag, mount_flag] :
           {std::pair{ST_NOSUID, MS_NOSUID}, std::pair{ST_NODEV, MS_NODEV}, std::pair{ST_NOEXEC, MS_NOEXEC},
            std::pair{ST_NOATIME, MS_NOATIME}, std::pair{ST_NODIRATIME, MS_NODIRATIME},
            std::pair{ST_RELATIME, MS_RELATIME}}) {
        if ((below.f_flag & flag) != 0) {
          kept |= mount_flag;
        }
      }
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | kept, nullptr) != 0) {
      std::_Exit(2);
    }
    const std::string text = body();
    const bool written = ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    std::_Exit(written ? 0 : 3);
  }
  ::close(report[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(report[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return text;
}

// A data folder mounted read-only (a disk remounted read-only after errors): the lock an earlier run left
// there is taken through a read-only descriptor, and a second copy still finds it taken. A folder that
// others could write to cannot be closed to them there, and needs not be. No socket can be made there,
// which the running copy only logs.
TEST_F(SingleInstanceTest, ALockFileInAReadOnlyFolderIsTakenAllTheSame) {
  const auto folder = lock_file.parent_path();
  std::filesystem::create_directories(folder);
  std::ofstream(lock_file) << "";
  ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
  const auto bare = dir.path() / "bare";
  std::filesystem::create_directories(bare);
  const auto socket = folder / "instance.sock";

  auto seen = in_read_only_view(dir.path(), [&] {
    std::string report;
    auto first = SingleInstance::claim(lock_file);
    report += !first ? "first: " + first.error() + "\n" : *first ? "first: held\n" : "first: taken\n";
    auto second = SingleInstance::claim(lock_file);
    report += !second ? "second: " + second.error() + "\n" : *second ? "second: held\n" : "second: taken\n";
    report += "another process: " + std::to_string(other_process_tries(lock_file)) + "\n";
    if (first && *first) {
      auto listening = (*first)->listen_for_launches(socket);
      report += "listen: " + (listening ? std::string("listening") : listening.error()) + "\n";
    }
    // Where no earlier run left a lock file, none can be made.
    auto without_file = SingleInstance::claim(bare / "instance.lock");
    report += "no lock file: " + (without_file ? std::string("claimed") : without_file.error()) + "\n";
    return report;
  });
  if (!seen) {
    GTEST_SKIP() << "this machine refuses a read-only mount, also in a user and mount namespace";
  }
  EXPECT_EQ(*seen,
            "first: held\n"
            "second: taken\n"
            "another process: 1\n"
            "listen: Cannot remove " +
                socket.string() +
                ": Read-only file system (os error 30)\n"
                "no lock file: Cannot open " +
                (bare / "instance.lock").string() + ": Read-only file system (os error 30)\n");
}

// Lowers the limit of open descriptors to what is open now, so that no further one can be had, until the
// end of the scope.
class DescriptorsUsedUp {
 public:
  DescriptorsUsedUp() {
    ::getrlimit(RLIMIT_NOFILE, &m_saved);
    // The lowest free number: every one below it is taken.
    const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(lowest);
    rlimit tight = m_saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ::setrlimit(RLIMIT_NOFILE, &tight);
  }
  ~DescriptorsUsedUp() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
  DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
  DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

 private:
  rlimit m_saved{};
};

// Main-loop turns that ran something, of `turns` that do not wait.
int busy_turns(int turns) {
  int busy = 0;
  for (int turn = 0; turn < turns; ++turn) {
    busy += g_main_context_iteration(nullptr, FALSE) ? 1 : 0;
  }
  return busy;
}

// Out of descriptors, a second launch's call cannot be taken and keeps the socket readable. The watch then
// stops for a while rather than run again at once on every turn, says so once, and takes the call when
// it comes back with descriptors to spare.
TEST_F(SingleInstanceTest, ACallThatCannotBeTakenStopsTheWatchForAWhile) {
  const auto socket = lock_file.parent_path() / "instance.sock";
  auto instance = SingleInstance::claim(lock_file);
  ASSERT_TRUE(instance.has_value() && *instance);
  ASSERT_TRUE((*instance)->listen_for_launches(socket).has_value());
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> later;
  int launches = 0;
  (*instance)->watch_launches([&] { ++launches; },
                              [&](std::chrono::milliseconds delay, std::function<void()> resume) {
                                later.emplace_back(delay, std::move(resume));
                              });
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  log::Capture logs;
  ASSERT_TRUE(platform::call_running_instance(socket).has_value());
  {
    DescriptorsUsedUp used_up;
    EXPECT_EQ(busy_turns(20), 1);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].first, SingleInstance::kStalledBackOff);
    // Still none to spare when the watch comes back: it stops again.
    later[0].second();
    EXPECT_EQ(busy_turns(20), 1);
    ASSERT_EQ(later.size(), 2u);
  }
  EXPECT_EQ(launches, 0);
  EXPECT_EQ(logs.find("Failed to take a second launch's call; trying again shortly").size(), 1u)
      << "one record for the whole stall";

  later[1].second();
  EXPECT_EQ(busy_turns(20), 1);
  EXPECT_EQ(launches, 1);
  EXPECT_EQ(later.size(), 2u);
}

TEST(ProgramInvocationTest, TheRunningProgramIsItsOwnFileWithItsArguments) {
  const char* argv[] = {"halcyra", "--minimized"};
  auto invocation = ProgramInvocation::current(2, argv);
  ASSERT_TRUE(invocation.has_value()) << invocation.error();
  EXPECT_EQ(invocation->program, std::filesystem::read_symlink("/proc/self/exe"));
  EXPECT_TRUE(invocation->program.is_absolute());
  EXPECT_EQ(invocation->arguments, (std::vector<std::string>{"halcyra", "--minimized"}));
}

}  // namespace
}  // namespace halcyra
