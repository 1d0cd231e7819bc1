#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/log.h"
#include "support/temp_dir.h"

namespace halcyra::platform {
namespace {

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The data folder reached through a link that someone else can re-point (they may write to the folder
// that holds it): between finding the folder and changing its mode, the link is turned to one of the
// user's private files. The change still lands on the folder that was found and checked, never on the
// file.
TEST(InstanceLockFolderTest, ALinkRePointedAfterTheFolderIsFoundRedirectsNothing) {
  TempDir dir;
  const auto folder = dir.path() / "kept-elsewhere";
  const auto secret = dir.path() / "secret";
  const auto link = dir.path() / "data";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
  std::ofstream(secret) << "private";
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  std::filesystem::create_directory_symlink(folder, link);
  log::Capture logs;

  auto opened = open_own_folder(link, [&] {
    std::filesystem::remove(link);
    std::filesystem::create_symlink(secret, link);
  });

  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(mode_of(secret), 0600u);
  EXPECT_EQ(mode_of(folder), 0755u);
  struct stat through_descriptor {};
  struct stat found {};
  ASSERT_EQ(::fstat(opened->get(), &through_descriptor), 0);
  ASSERT_EQ(::stat(folder.c_str(), &found), 0);
  EXPECT_EQ(through_descriptor.st_ino, found.st_ino) << "the descriptor is the folder that was found";

  const auto records = logs.find("Closed the data folder to other users' writes");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, log::Level::Warn);
  ASSERT_NE(records[0].field("path"), nullptr);
  EXPECT_EQ(records[0].field("path")->text, link.string());
  ASSERT_NE(records[0].field("old_mode"), nullptr);
  EXPECT_EQ(records[0].field("old_mode")->text, "0775");
  ASSERT_NE(records[0].field("new_mode"), nullptr);
  EXPECT_EQ(records[0].field("new_mode")->text, "0755");

  // A folder that needs no change leaves no record.
  logs.clear();
  ASSERT_TRUE(open_own_folder(folder).has_value());
  EXPECT_TRUE(logs.records().empty());
}

// Missing folders are made private (0700) whatever the creation mask says, the parents that were missing
// as well.
TEST(InstanceLockFolderTest, MissingFoldersAreMadePrivate) {
  TempDir dir;
  const auto folder = dir.path() / "a" / "b" / "data";
  const mode_t mask = ::umask(0277);
  auto opened = open_own_folder(folder);
  ::umask(mask);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  for (const auto& made : {dir.path() / "a", dir.path() / "a" / "b", folder}) {
    SCOPED_TRACE(made.string());
    EXPECT_EQ(mode_of(made), 0700u);
  }
}

}  // namespace
}  // namespace halcyra::platform
