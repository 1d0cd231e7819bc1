#include "platform/desktop_launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/eventually.h"
#include "support/temp_dir.h"

namespace halcyra {
namespace {

// An application opened by the program gets the user's environment, not the settings the program made
// for itself. The application here is a desktop file that writes its environment to a file; it runs in
// a child process, since GLib reads the data folders once per process. The child is a fresh process: a
// forked one would keep what an earlier test of this binary made GLib read.
TEST(DesktopLauncherTest, AnOpenedApplicationStartsWithoutTheProgramsOwnVariables) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const auto applications = dir.path() / "data" / "applications";
  std::filesystem::create_directories(applications);
  const auto written = dir.path() / "environment.txt";
  std::ofstream(applications / "halcyra-environment-probe.desktop")
      << "[Desktop Entry]\nType=Application\nName=Probe\nExec=sh -c 'env > \"$0.part\" && mv \"$0.part\" "
         "\"$0\"' "
      << written.string() << " %u\n";

  EXPECT_EXIT(
      {
        ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
        ::setenv("HALCYRA_TEST_OWN", "ours", 1);
        ::setenv("HALCYRA_TEST_USERS", "theirs", 1);
        platform::keep_from_opened_applications("HALCYRA_TEST_OWN");
        auto launcher = platform::create_gio_desktop_launcher();
        if (!launcher->open_uri_with("https://example.org/", "halcyra-environment-probe")) {
          std::exit(2);
        }
        if (!eventually([&] { return std::filesystem::exists(written); }, std::chrono::seconds(10))) {
          std::exit(3);
        }
        std::stringstream environment;
        environment << std::ifstream(written).rdbuf();
        const std::string text = environment.str();
        const bool users_kept = text.find("HALCYRA_TEST_USERS=theirs\n") != std::string::npos;
        const bool own_left_out = text.find("HALCYRA_TEST_OWN") == std::string::npos;
        std::exit(users_kept && own_left_out ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace halcyra
