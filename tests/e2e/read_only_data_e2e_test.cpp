// The real program on a data folder mounted read-only, as a disk remounted read-only after errors leaves
// it: each run sees the folder through a mount namespace of its own (with a user namespace where plain
// mounts are refused).

#include <fmt/format.h>

#include <fstream>

#include "e2e/program_fixture.h"
#include "settings/settings_manager.h"
#include "support/child_process.h"

namespace halcyra::e2e {
namespace {

// The ways this machine may allow a private read-only view: as the superuser, or in a user namespace.
const std::vector<std::vector<std::string>> kNamespaces = {
    {"unshare", "--mount"},
    {"unshare", "--user", "--map-current-user", "--mount"},
};

// A script that runs its arguments where `folder` is mounted read-only.
std::string read_only_view(const std::vector<std::string>& enter, const std::filesystem::path& folder) {
  std::string command;
  for (const auto& word : enter) {
    command += word + " ";
  }
  return fmt::format(
      "#!/bin/sh\n"
      "exec {}sh -c 'mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"' \"{}\" "
      "\"$@\"\n",
      command, folder.string());
}

class ReadOnlyDataTest : public ProgramTest {
 protected:
  // Writes a script that runs its arguments with the data folder read-only, and the program's launcher
  // through it; false when no way works here.
  bool make_view() {
    for (const auto& enter : kNamespaces) {
      std::ofstream(m_view) << read_only_view(enter, data_dir());
      std::filesystem::permissions(m_view, std::filesystem::perms::owner_all);
      // Inside the view, the folder must refuse a new file.
      auto probe =
          ChildProcess::spawn({m_view.string(), "sh", "-c", "! touch \"$0/probe\"", data_dir().string()});
      if (probe && probe->wait() == 0 && !std::filesystem::exists(data_dir() / "probe")) {
        std::ofstream(m_program) << fmt::format("#!/bin/sh\nexec \"{}\" \"{}\" \"$@\"\n", m_view.string(),
                                                HALCYRA_PROGRAM);
        std::filesystem::permissions(m_program, std::filesystem::perms::owner_all);
        return true;
      }
      std::filesystem::remove(data_dir() / "probe");
    }
    return false;
  }

  std::filesystem::path m_view = home() / "read-only-view";
  // The program, run with its data folder read-only.
  std::filesystem::path m_program = home() / "halcyra-read-only";
};

// An earlier run left its settings, statistics and lock. With the folder now read-only the program still
// starts and answers its pages; a change it cannot save is refused with the system's reason; and a second
// launch in the same state ends with status 0 rather than start a second copy.
TEST_F(ReadOnlyDataTest, AReadOnlyDataFolderStartsAndRefusesEachSave) {
  std::filesystem::create_directories(data_dir());
  ASSERT_TRUE(SettingsManager::save_to_file(data_dir() / kSettingsFileName, quiet_settings()).has_value());
  std::ofstream(data_dir() / "statistics.json")
      << R"({"breaks":{"history":[],"currentStreak":0,"longestStreak":0},"dailyWork":[]})";
  std::ofstream(data_dir() / "instance.lock") << "";
  if (!make_view()) {
    GTEST_SKIP() << "this machine refuses a read-only mount, also in a user and mount namespace";
  }
  const std::string settings_before = read_all(data_dir() / kSettingsFileName);

  set_program(m_program);
  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));
  auto settings = invoke("get_settings");
  ASSERT_TRUE(settings.has_value()) << settings.error();
  (*settings)["workDurationMinutes"] = 42;
  auto refused = invoke("update_settings", {{"newSettings", *settings}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("Read-only file system"), std::string::npos) << refused.error();
  EXPECT_TRUE(invoke("get_timer_state").has_value());

  const auto first = program_pid();
  ASSERT_TRUE(first.has_value());
  const auto second_error = home() / "second.stderr";
  auto second = ChildProcess::spawn(
      {"sh", "-c", "exec \"$0\" --minimized 2>\"$1\"", m_program.string(), second_error.string()});
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(second->wait(), 0) << read_all(second_error);
  EXPECT_NE(read_all(second_error).find("Another instance is running; this launch ends"), std::string::npos)
      << read_all(second_error);

  EXPECT_EQ(program_pid(), first);
  EXPECT_TRUE(invoke("get_timer_state").has_value());
  EXPECT_EQ(read_all(data_dir() / kSettingsFileName), settings_before);
}

}  // namespace
}  // namespace halcyra::e2e
