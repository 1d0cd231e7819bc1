#include "app/app_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/custom_background.h"
#include "app/platform_flags.h"
#include "core/commands.h"
#include "core/json/json.h"
#include "shell/page_requests.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

void write_all(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class AppCommandsTest : public ::testing::Test {
 protected:
  AppCommandsTest() { register_shell_commands(registry, data_dir()); }
  ~AppCommandsTest() override { tasks.shutdown(); }

  std::filesystem::path data_dir() const { return dir.path() / "data"; }
  std::filesystem::path backgrounds() const { return data_dir() / kBackgroundsFolder; }

  CommandReply import(const std::filesystem::path& source) {
    return registry.call("import_custom_background", {{"sourcePath", source.string()}});
  }

  ScopedSystemLocale system_locale{"es_ES.UTF-8"};
  TempDir dir;
  ManagedState managed;
  TaskRuntime tasks{1};
  CommandRegistry registry{managed, tasks};
};

TEST_F(AppCommandsTest, StartupTasksAreRefusedOnThisPlatformAfterTheArgumentIsRead) {
  EXPECT_EQ(registry.call("set_windows_startup_task_enabled", {{"enabled", true}}),
            std::unexpected(std::string("Startup tasks are only supported on Windows")));
  EXPECT_EQ(
      registry.call("set_windows_startup_task_enabled", nlohmann::json::object()),
      std::unexpected(std::string("invalid args `enabled` for command `set_windows_startup_task_enabled`: "
                                  "command set_windows_startup_task_enabled missing required key enabled")));
}

TEST(PlatformFlagsTest, ReportLinuxAndWhetherTheDesktopIsGnome) {
  struct Case {
    std::optional<std::string_view> desktop;
    bool gnome;
  };
  const Case cases[] = {{std::nullopt, false},
                        {"", false},
                        {"GNOME", true},
                        {"ubuntu:GNOME", true},
                        {"gnome", true},
                        {"KDE", false},
                        {"GNOME-Classic:GNOME", true},
                        {"GNOME-Flashback", false},
                        {"XFCE:GNOMEish", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.desktop.value_or("(unset)")));
    EXPECT_EQ(platform_flags_for(c.desktop).is_gnome, c.gnome);
  }
  EXPECT_EQ(json::to_text(platform_flags_for("ubuntu:GNOME")),
            R"({"isGnome":true,"isLinux":true,"isMacos":false,"isWindows":false,"isWindowsStore":false})");
}

TEST_F(AppCommandsTest, ImportCopiesThePictureUnderItsOwnExtension) {
  const auto photo = dir.path() / "Photo.PNG";
  write_all(photo, "png bytes");

  auto reply = import(photo);

  const auto copy = backgrounds() / "custom.PNG";
  EXPECT_EQ(reply, CommandReply(json::to_text(copy.string())));
  EXPECT_EQ(read_all(copy), "png bytes");
  EXPECT_EQ(read_all(photo), "png bytes");

  // A second import with the same extension replaces the first; another extension leaves it.
  write_all(photo, "newer bytes");
  ASSERT_TRUE(import(photo).has_value());
  EXPECT_EQ(read_all(copy), "newer bytes");
  const auto plain = dir.path() / "photo";
  write_all(plain, "jpeg bytes");
  EXPECT_EQ(import(plain), CommandReply(json::to_text((backgrounds() / "custom.jpg").string())));
  EXPECT_EQ(read_all(copy), "newer bytes");
}

TEST(BackgroundExtensionTest, KeepsOnlyShortRunsOfLettersAndDigits) {
  struct Case {
    const char* name;
    const char* extension;
  };
  const Case cases[] = {{"a/b/Photo.PNG", "PNG"},
                        {"photo", "jpg"},
                        {"archive.tar.webp", "webp"},
                        {".png", "jpg"},
                        {"photo.", "jpg"},
                        {"photo.jpeg2000ab", "jpeg2000ab"},
                        {"photo.jpeg2000abc", "jpg"},
                        {"photo.p$g", "jpg"},
                        {"photo.p g", "jpg"},
                        {"dir.png/photo", "jpg"},
                        {"photo.\xC3\xA9", "jpg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(background_extension(c.name), c.extension);
  }
}

TEST_F(AppCommandsTest, ImportRefusesWhatIsNotARegularFile) {
  EXPECT_EQ(import(dir.path() / "missing.png"), std::unexpected(std::string("Selected file does not exist")));
  EXPECT_EQ(registry.call("import_custom_background", nlohmann::json::object()),
            std::unexpected(std::string("invalid args `sourcePath` for command `import_custom_background`: "
                                        "command import_custom_background missing required key sourcePath")));

  const auto folder = dir.path() / "folder.png";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(import(folder), std::unexpected(std::string("Is a directory (os error 21)")));

  // A pipe would block the copy for as long as nobody writes to it.
  const auto pipe = dir.path() / "pipe.png";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(import(pipe), std::unexpected(std::string("Selected file is not a regular file")));
  EXPECT_EQ(import("/dev/zero"), std::unexpected(std::string("Selected file is not a regular file")));
  EXPECT_FALSE(std::filesystem::exists(backgrounds() / "custom.png"));
}

TEST_F(AppCommandsTest, ImportingTheStoredPictureAgainLeavesItWhole) {
  const auto photo = dir.path() / "photo.webp";
  write_all(photo, "webp bytes");
  auto first = import(photo);
  ASSERT_TRUE(first.has_value());
  const auto stored = backgrounds() / "custom.webp";

  EXPECT_EQ(import(stored), first);
  EXPECT_EQ(read_all(stored), "webp bytes");
  // Through a link to it, too.
  std::filesystem::create_symlink(stored, dir.path() / "link.webp");
  EXPECT_EQ(import(dir.path() / "link.webp"), first);
  EXPECT_EQ(read_all(stored), "webp bytes");
}

TEST_F(AppCommandsTest, ImportReplacesALinkAtTheDestinationInsteadOfWritingThroughIt) {
  std::filesystem::create_directories(backgrounds());
  const auto elsewhere = dir.path() / "elsewhere.txt";
  write_all(elsewhere, "keep me");
  std::filesystem::create_symlink(elsewhere, backgrounds() / "custom.png");
  const auto photo = dir.path() / "photo.png";
  write_all(photo, "png bytes");

  ASSERT_TRUE(import(photo).has_value());

  EXPECT_EQ(read_all(elsewhere), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(backgrounds() / "custom.png"));
  EXPECT_EQ(read_all(backgrounds() / "custom.png"), "png bytes");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(backgrounds()), {}), 1);
}

TEST_F(AppCommandsTest, APictureOverTheBoundIsRefusedAndTheCopyRunsOffTheMainThread) {
  EXPECT_EQ(registry.thread_of("import_custom_background"), CommandThread::Task);
  const auto huge = dir.path() / "huge.png";
  write_all(huge, "\x89PNG");
  std::filesystem::resize_file(huge, kMaxBackgroundPictureBytes + 1);
  EXPECT_EQ(import(huge), std::unexpected(std::string("Selected file is larger than 50 MiB")));
  EXPECT_TRUE(std::filesystem::is_empty(backgrounds())) << "no copy and no temporary file is left";
}

}  // namespace
}  // namespace halcyra
