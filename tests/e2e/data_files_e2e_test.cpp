// The program's data files as users keep them: linked into another folder, or into one that is not
// mounted yet.

#include <fmt/format.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "e2e/program_fixture.h"
#include "settings/settings_manager.h"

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

}  // namespace
}  // namespace halcyra::e2e
