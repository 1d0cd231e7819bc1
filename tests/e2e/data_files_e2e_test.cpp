// The program's data files as users keep them and as disks fail them: linked into another folder, linked
// into one that is not mounted yet, and on a disk that is full when a change is saved.

#include <fmt/format.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "e2e/program_fixture.h"
#include "settings/settings_manager.h"
#include "support/child_process.h"

namespace halcyra::e2e {
namespace {

// A data file linked into a folder that is not mounted yet is no first start: the program ends with
// both names, and writes neither defaults over the link nor a file where it points.
TEST_F(ProgramTest, ADataFileLinkedToNothingEndsStartUpWithStatus101AndStaysALink) {
  struct Case {
    std::string_view file;
    std::string_view manager;
  };
  const Case cases[] = {{kSettingsFileName, "settings manager"}, {"statistics.json", "statistics manager"}};
  std::filesystem::create_directories(data_dir());
  const auto unmounted = home() / "cloud";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto link = data_dir() / c.file;
    std::filesystem::create_symlink(unmounted / c.file, link);

    const DirectRun run = run_directly({}, std::chrono::seconds(10));

    EXPECT_EQ(run.status, 101);
    const std::string reason = fmt::format(
        "Failed to set up Halcyra: Failed to initialize {}: {} is a link to {}, "
        "which does not exist\n",
        c.manager, link.string(), (unmounted / c.file).string());
    EXPECT_TRUE(run.standard_error.ends_with(reason)) << run.standard_error;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), unmounted / c.file);
    // The next case starts with settings that load.
    std::filesystem::remove(link);
    write_onboarded_settings();
  }
  EXPECT_FALSE(std::filesystem::exists(unmounted));
}

// Settings kept in a dotfiles folder stay there: the page's save changes the linked file, and the link
// is still a link afterwards.
TEST_F(ProgramTest, ALinkedSettingsFileStaysALinkAndItsTargetTakesTheChange) {
  const auto target = home() / "dotfiles" / "halcyra" / "settings.json";
  std::filesystem::create_directories(target.parent_path());
  ASSERT_TRUE(SettingsManager::save_to_file(target, quiet_settings()).has_value());
  std::filesystem::create_directories(data_dir());
  std::filesystem::create_symlink("../../dotfiles/halcyra/settings.json", data_dir() / kSettingsFileName);

  ASSERT_TRUE(start_program());
  ASSERT_TRUE(session().switch_to_label("settings"));
  auto settings = invoke("get_settings");
  ASSERT_TRUE(settings.has_value()) << settings.error();
  (*settings)["workDurationMinutes"] = 42;
  EXPECT_EQ(invoke("update_settings", {{"newSettings", *settings}}), CallResult(nullptr));
  EXPECT_EQ(invoke("set_locale", {{"locale", "es-ES"}}), CallResult(nullptr));

  EXPECT_TRUE(std::filesystem::is_symlink(data_dir() / kSettingsFileName));
  const auto saved = read_settings_file(target);
  EXPECT_EQ(saved.value("workDurationMinutes", 0), 42);
  EXPECT_EQ(saved.value("locale", ""), "es-ES");
  // Nothing is left beside the link or beside its target.
  for (const auto& folder : {data_dir(), target.parent_path()}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
  }
}

// The program runs in a mount namespace of its own, with its data folder on a small tmpfs that the test
// fills. An unprivileged user may make one through a user namespace; a container without either has no
// way to, and the test then does not run.
class FullDiskProgramTest : public ProgramTest {
 protected:
  // The unshare arguments that let this machine mount a tmpfs, or none.
  static std::optional<std::vector<std::string>> namespace_arguments(const std::filesystem::path& probe) {
    std::vector<std::vector<std::string>> ways = {{"unshare", "--user", "--map-root-user", "--mount"}};
    if (::geteuid() == 0) {
      ways.push_back({"unshare", "--mount"});
    }
    for (auto way : ways) {
      std::vector<std::string> argv = way;
      argv.insert(argv.end(), {"mount", "-t", "tmpfs", "-o", "size=64k", "halcyra-probe", probe.string()});
      auto child = ChildProcess::spawn(argv);
      if (child && child->wait() == 0) {
        return way;
      }
    }
    return std::nullopt;
  }

  // Starts the program with its data folder on a tmpfs of 1 MiB that holds `settings` and no free block.
  void start_on_a_full_disk(const AppSettings& settings) {
    const auto staging = home() / "staging";
    std::filesystem::create_directories(staging);
    std::filesystem::create_directories(data_dir());
    auto way = namespace_arguments(staging);
    if (!way) {
      GTEST_SKIP() << "no tmpfs can be mounted here: neither a user namespace nor root is available";
    }
    ASSERT_TRUE(SettingsManager::save_to_file(staging / kSettingsFileName, settings).has_value());
    std::ofstream(staging / "statistics.json")
        << R"({"breaks": {"history": [], "currentStreak": 0, "longestStreak": 0}, "dailyWork": []})";

    const auto inner = home() / "on-a-full-disk";
    std::ofstream(inner) << fmt::format(R"(#!/bin/sh
set -e
mount -t tmpfs -o size=1m,mode=0700 halcyra-full "{data}"
cp "{staging}/settings.json" "{staging}/statistics.json" "{data}/"
dd if=/dev/zero of="{data}/filler" bs=4096 2>/dev/null || true
exec "{program}" "$@"
)",
                                        fmt::arg("data", data_dir().string()),
                                        fmt::arg("staging", staging.string()),
                                        fmt::arg("program", HALCYRA_PROGRAM));
    std::string outer = "#!/bin/sh\nexec";
    for (const auto& arg : *way) {
      outer += " " + arg;
    }
    outer += fmt::format(" \"{}\" \"$@\"\n", inner.string());
    std::ofstream(home() / "in-a-namespace") << outer;
    for (const auto& script : {inner, home() / "in-a-namespace"}) {
      std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    set_program(home() / "in-a-namespace");
    ASSERT_TRUE(start_program());
    ASSERT_TRUE(session().switch_to_label("settings"));
  }

  // The data folder as the program sees it, on its tmpfs.
  std::filesystem::path programs_data_dir() const {
    const std::filesystem::path root = "/proc/" + std::to_string(program_pid().value_or(0)) + "/root";
    return root / data_dir().relative_path();
  }
};

// A save refused for want of space was refused: its value is not the one in force, and the next save that
// succeeds does not write it either.
TEST_F(FullDiskProgramTest, ASaveRefusedOnAFullDiskIsNeitherInForceNorSavedLater) {
  start_on_a_full_disk(quiet_settings());
  if (IsSkipped() || HasFatalFailure()) {
    return;
  }
  auto settings = invoke("get_settings");
  ASSERT_TRUE(settings.has_value()) << settings.error();
  ASSERT_EQ(settings->at("workDurationMinutes"), 25);

  nlohmann::json longer = *settings;
  longer["workDurationMinutes"] = 42;
  EXPECT_EQ(invoke("update_settings", {{"newSettings", longer}}),
            CallResult(std::unexpect, "No space left on device (os error 28)"));
  EXPECT_EQ(invoke("get_settings"), settings);
  EXPECT_EQ(invoke("get_timer_state").value().at("totalSeconds"), 1500);

  ASSERT_TRUE(std::filesystem::remove(programs_data_dir() / "filler"));
  EXPECT_EQ(invoke("set_locale", {{"locale", "es-ES"}}), CallResult(nullptr));

  const auto saved = read_settings_file(programs_data_dir() / kSettingsFileName);
  EXPECT_EQ(saved.value("workDurationMinutes", 0), 25);
  EXPECT_EQ(saved.value("locale", ""), "es-ES");
  EXPECT_EQ(invoke("get_settings").value().at("workDurationMinutes"), 25);
}

}  // namespace
}  // namespace halcyra::e2e
