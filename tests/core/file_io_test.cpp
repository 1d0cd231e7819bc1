#include "core/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/paths.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

TEST(FileIoTest, WritesReplacesAndReadsBack) {
  TempDir dir;
  auto path = dir.path() / "nested" / "settings.json";
  EXPECT_EQ(file_exists(path), false);
  ASSERT_TRUE(write_file_atomically(path, "first"));
  EXPECT_EQ(file_exists(path), true);
  ASSERT_TRUE(write_file_atomically(path, "second, longer"));
  EXPECT_EQ(read_file(path), "second, longer");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(FileIoTest, TemporariesAKilledWriterLeftAreRemovedAndNothingElse) {
  TempDir dir;
  const auto path = dir.path() / "settings.json";
  ASSERT_TRUE(write_file_atomically(path, "kept"));
  const std::vector<std::string> abandoned = {"settings.json.tmp-a1b2c3d4", "settings.json.tmp-zzzzzzzz"};
  const std::vector<std::string> others = {
      "settings.json.tmp-a1b2c3d",     // one letter short
      "settings.json.tmp-a1b2c3d4e",   // one too many
      "settings.json.tmp-A1B2C3D4",    // not a name this program makes
      "statistics.json.tmp-a1b2c3d4",  // another file's
      "settings.json.bak",
  };
  for (const auto& name : abandoned) {
    std::ofstream(dir.path() / name) << "torn";
  }
  for (const auto& name : others) {
    std::ofstream(dir.path() / name) << "other";
  }
  std::filesystem::create_directory(dir.path() / "settings.json.tmp-00000000");

  EXPECT_EQ(remove_abandoned_temporaries(path), abandoned.size());

  for (const auto& name : abandoned) {
    EXPECT_FALSE(std::filesystem::exists(dir.path() / name)) << name;
  }
  for (const auto& name : others) {
    EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "settings.json.tmp-00000000"));
  EXPECT_EQ(read_file(path), "kept");
  EXPECT_EQ(remove_abandoned_temporaries(dir.path() / "absent" / "settings.json"), 0u);
}

TEST(FileIoTest, ErrorsAreWordedWithTheOsErrorNumber) {
  TempDir dir;
  auto missing = read_file(dir.path() / "absent");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  // A path under a regular file cannot exist; that is an error, not "absent".
  ASSERT_TRUE(write_file_atomically(dir.path() / "file", "x"));
  auto under_file = file_exists(dir.path() / "file" / "child");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error(), "Not a directory (os error 20)");
  EXPECT_FALSE(write_file_atomically(dir.path() / "file" / "child", "x"));
}

// A link whose target is missing is not an absent file: the target may sit on a folder that is not mounted
// yet, and whoever asks must not take it for a first start and write over the link.
TEST(FileIoTest, ALinkToNothingIsNeitherPresentNorAbsent) {
  TempDir dir;
  struct Case {
    const char* name;
    std::filesystem::path link;
    std::filesystem::path written;  // what the link holds
    std::filesystem::path target;   // what the message names
  };
  std::filesystem::create_directories(dir.path() / "data");
  std::filesystem::create_directories(dir.path() / "elsewhere");
  const Case cases[] = {
      {"absolute", dir.path() / "data" / "absolute.json", dir.path() / "unmounted" / "settings.json",
       dir.path() / "unmounted" / "settings.json"},
      {"relative, read against the link's folder", dir.path() / "data" / "relative.json",
       "../unmounted/settings.json", dir.path() / "data" / ".." / "unmounted" / "settings.json"},
      {"through a second link", dir.path() / "data" / "chained.json", dir.path() / "elsewhere" / "hop",
       dir.path() / "elsewhere" / "gone.json"},
  };
  std::filesystem::create_symlink("gone.json", dir.path() / "elsewhere" / "hop");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_symlink(c.written, c.link);
    EXPECT_EQ(file_exists(c.link), std::unexpected(c.link.string() + " is a link to " + c.target.string() +
                                                   ", which does not exist"));
    EXPECT_TRUE(std::filesystem::is_symlink(c.link));
  }
}

// A linked file keeps its link: the change goes to the file the links finally name, replaced there
// atomically, with its permissions kept, and nothing is left beside either.
TEST(FileIoTest, WritesGoThroughLinksToTheFileTheyName) {
  TempDir dir;
  const auto data = dir.path() / "data";
  const auto dotfiles = dir.path() / "dotfiles";
  const auto shared = dir.path() / "shared";
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(dotfiles);
  std::filesystem::create_directories(shared);
  ASSERT_TRUE(write_file_atomically(shared / "settings.json", "old"));
  ASSERT_EQ(::chmod((shared / "settings.json").c_str(), 0640), 0);
  // data/settings.json -> ../dotfiles/halcyra.json -> <shared>/settings.json
  std::filesystem::create_symlink("../dotfiles/halcyra.json", data / "settings.json");
  std::filesystem::create_symlink(shared / "settings.json", dotfiles / "halcyra.json");
  std::ofstream(shared / "settings.json.tmp-a1b2c3d4") << "torn";

  EXPECT_EQ(remove_abandoned_temporaries(data / "settings.json"), 1u);
  ASSERT_TRUE(write_file_atomically(data / "settings.json", "new"));

  EXPECT_TRUE(std::filesystem::is_symlink(data / "settings.json"));
  EXPECT_TRUE(std::filesystem::is_symlink(dotfiles / "halcyra.json"));
  EXPECT_EQ(read_file(shared / "settings.json"), "new");
  struct stat info {};
  ASSERT_EQ(::stat((shared / "settings.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  for (const auto& folder : {data, dotfiles, shared}) {
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << folder;
  }

  // A link into a folder that is not there (not mounted yet) gets no folders made for it.
  std::filesystem::create_symlink(dir.path() / "unmounted" / "settings.json", data / "dangling.json");
  EXPECT_EQ(write_file_atomically(data / "dangling.json", "x"),
            std::unexpected(std::string("No such file or directory (os error 2)")));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "unmounted"));
  EXPECT_TRUE(std::filesystem::is_symlink(data / "dangling.json"));

  // Links that never end in a file.
  std::filesystem::create_symlink("loop", data / "loop");
  EXPECT_EQ(write_file_atomically(data / "loop", "x"),
            std::unexpected(std::string("Too many levels of symbolic links (os error 40)")));
}

// Only a regular file is read, and only up to its bound: a pipe with no writer or a device would hold the
// reader for good or feed it without end.
TEST(FileIoTest, OnlyRegularFilesWithinTheBoundAreRead) {
  TempDir dir;
  constexpr std::size_t bound = 8;
  const auto at_bound = dir.path() / "at-bound";
  const auto over_bound = dir.path() / "over-bound";
  const auto pipe = dir.path() / "pipe";
  const auto endless = dir.path() / "endless";
  ASSERT_TRUE(write_file_atomically(at_bound, "12345678"));
  ASSERT_TRUE(write_file_atomically(over_bound, "123456789"));
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", endless);
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::expected<std::string, std::string> expected;
  };
  const Case cases[] = {
      {"a file at the bound", at_bound, "12345678"},
      {"a file past the bound", over_bound, std::unexpected("File too large (os error 27)")},
      {"a named pipe with no writer", pipe, std::unexpected(std::string(kNotARegularFile))},
      {"a link to an endless device", endless, std::unexpected(std::string(kNotARegularFile))},
      {"a folder", dir.path(), std::unexpected("Is a directory (os error 21)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_file(c.path, bound), c.expected);
  }
  // A file that says it is small but grows while it is read stops at the bound: /proc reports size 0.
  EXPECT_EQ(read_file("/proc/self/status", bound),
            std::unexpected(std::string("File too large (os error 27)")));
}

TEST(AppPathsTest, FollowsXdgVariablesAndIgnoresRelativeOnes) {
  ScopedEnv home("HOME", "/home/ada");
  ScopedEnv data("XDG_DATA_HOME", "/data");
  ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
  ScopedEnv state("XDG_STATE_HOME", nullptr);
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  AppPaths paths = AppPaths::for_app();
  EXPECT_EQ(paths.data_dir, "/data/org.halcyra.Halcyra");
  EXPECT_EQ(paths.config_dir, "/home/ada/.config/org.halcyra.Halcyra");
  EXPECT_EQ(paths.log_dir, "/home/ada/.local/state/org.halcyra.Halcyra/logs");
  EXPECT_EQ(paths.runtime_dir, "/run/user/1000/org.halcyra.Halcyra");
}

TEST(AppPathsTest, WithoutAHomeFolderTheLogsGoToLogsInTheWorkingFolder) {
  struct Case {
    std::optional<std::filesystem::path> home;
    const char* state;
    std::filesystem::path log_dir;
  };
  const Case cases[] = {
      {std::nullopt, nullptr, std::filesystem::current_path() / "logs"},
      {std::nullopt, "relative/ignored", std::filesystem::current_path() / "logs"},
      {std::nullopt, "/state", "/state/org.halcyra.Halcyra/logs"},
      {"/home/ada", nullptr, "/home/ada/.local/state/org.halcyra.Halcyra/logs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home.value_or("(none)").string() + " " + (c.state ? c.state : "(unset)"));
    ScopedEnv state("XDG_STATE_HOME", c.state);
    EXPECT_EQ(AppPaths::for_home(kAppIdentifier, c.home).log_dir, c.log_dir);
  }
}

}  // namespace
}  // namespace halcyra
