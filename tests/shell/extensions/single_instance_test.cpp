#include "shell/extensions/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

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

TEST_F(SingleInstanceTest, TheLockLivesInAPrivateFolderAndFollowsNoLink) {
  EXPECT_EQ(lock_file, dir.path() / "run" / "instance.lock");
  {
    auto claimed = SingleInstance::claim(lock_file);
    ASSERT_TRUE(claimed.has_value() && *claimed);
    struct stat info {};
    ASSERT_EQ(::stat(lock_file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(lock_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  // A link planted where the lock goes is neither followed nor locked through.
  std::filesystem::remove(lock_file);
  const auto elsewhere = dir.path() / "elsewhere";
  std::ofstream(elsewhere) << "keep";
  std::filesystem::create_symlink(elsewhere, lock_file);
  auto refused = SingleInstance::claim(lock_file);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            "Cannot open " + lock_file.string() + ": Too many levels of symbolic links (os error 40)");
}

// A folder that is already there is used only when it is a real folder of ours that nobody else may enter.
TEST_F(SingleInstanceTest, AFolderThatIsNotPrivateIsRefused) {
  const auto folder = lock_file.parent_path();
  const auto elsewhere = dir.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  ::chmod(elsewhere.c_str(), 0700);
  struct Case {
    const char* name;
    std::function<void()> prepare;
  };
  const Case cases[] = {
      {"open to the group", [&] { ::chmod(folder.c_str(), 0750); }},
      {"open to everyone", [&] { ::chmod(folder.c_str(), 0777); }},
      {"a link to a private folder",
       [&] {
         std::filesystem::remove(folder);
         std::filesystem::create_directory_symlink(elsewhere, folder);
       }},
      {"another user's",
       [&] {
         // Only the superuser can give a folder away; others test the mode cases alone.
         ::chmod(folder.c_str(), 0700);
         if (::chown(folder.c_str(), ::getuid() + 1, static_cast<gid_t>(-1)) != 0) {
           ::chmod(folder.c_str(), 0755);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    c.prepare();
    auto refused = SingleInstance::claim(lock_file);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), folder.string() + " is not a private folder of this user (mode 0700)");
    EXPECT_FALSE(std::filesystem::exists(lock_file));
  }

  // A private folder of ours that is already there is used as it is.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0700);
  auto claimed = SingleInstance::claim(lock_file);
  ASSERT_TRUE(claimed.has_value()) << claimed.error();
  EXPECT_TRUE(*claimed);
}

TEST(SingleInstanceLockFileTest, ItIsInTheUsersRuntimeFolder) {
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  EXPECT_EQ(single_instance_lock_file(AppPaths::for_app()),
            "/run/user/1000/org.halcyra.Halcyra/instance.lock");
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
