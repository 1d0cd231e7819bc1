// The tray's Quit as a user chooses it: a click on the program's icon in the desktop's tray, then a click
// on Quit in the menu that opens, in both kinds of tray a desktop may have. In an XEmbed system tray
// (trayer) the program draws its own menu; a StatusNotifierItem host draws the program's menu from the
// bus (with libdbusmenu-gtk3, as panels do) and sends the click back. Either way the program ends within a
// second, as every way out does.
//
// The time is taken as the program's parent sees its end. A program whose parent has gone before it is
// reaped by the machine's first process instead, which may take its time: on a machine whose first
// process reaps every second or two, a program that ended in 0.2 s can stay in the process table for
// 1.5 s longer.

#include <fmt/format.h>

#include <cstdio>
#include <sstream>

#include "e2e/program_fixture.h"
#include "settings/settings_manager.h"
#include "support/child_process.h"

namespace halcyra::e2e {
namespace {

using namespace std::chrono_literals;

enum class TrayKind { XEmbed, StatusNotifier };

struct Place {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Where the X server shows the first viewable window whose name matches `pattern` and which is taller
// than `min_height`, in screen coordinates.
std::optional<Place> find_window(const std::string& pattern, int min_height = 0) {
  std::istringstream ids(command_output("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null"));
  for (std::string id; std::getline(ids, id);) {
    std::istringstream shell(command_output("xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
    Place place;
    for (std::string line; std::getline(shell, line);) {
      const auto equals = line.find('=');
      if (equals == std::string::npos) {
        continue;
      }
      const std::string key = line.substr(0, equals);
      const int value = std::atoi(line.c_str() + equals + 1);
      if (key == "X") {
        place.x = value;
      } else if (key == "Y") {
        place.y = value;
      } else if (key == "WIDTH") {
        place.width = value;
      } else if (key == "HEIGHT") {
        place.height = value;
      }
    }
    if (place.width > 0 && place.height > min_height) {
      return place;
    }
  }
  return std::nullopt;
}

bool xdotool(const std::string& arguments) {
  return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

class TrayQuitProgramTest : public ProgramTest, public ::testing::WithParamInterface<TrayKind> {
 protected:
  // Starts the tray host and waits until programs can show their icons in it.
  void start_tray() {
    if (GetParam() == TrayKind::XEmbed) {
      auto trayer = ChildProcess::spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                         "request", "--height", "32", "--SetDockType", "false"});
      ASSERT_TRUE(trayer) << "trayer is needed for this test (scripts/setup installs it): " << trayer.error();
      m_tray.emplace(std::move(*trayer));
      ASSERT_TRUE(wait_until([] { return find_window("^panel$").has_value(); }, 10s))
          << "trayer did not start";
    } else {
      auto host = ChildProcess::spawn({HALCYRA_TEST_TRAY_HOST});
      ASSERT_TRUE(host) << host.error();
      m_tray.emplace(std::move(*host));
      ASSERT_TRUE(wait_until([] { return find_window("^Tray host").has_value(); }, 10s))
          << "the StatusNotifierItem host did not start";
    }
  }

  // The program's icon in the tray, once it shows there.
  std::optional<Place> icon() const {
    // The XEmbed icon is a window of the program inside trayer's, named by the tray's tooltip; the host
    // shows a button for the item.
    return GetParam() == TrayKind::XEmbed ? find_window("^Halcyra - Break Timer$")
                                          : find_window("^Tray host: items 1$");
  }

  // The open tray menu: the program's own in an XEmbed tray, the host's for a StatusNotifierItem.
  std::optional<Place> menu() const {
    return find_window(GetParam() == TrayKind::XEmbed ? "^halcyra$" : "^halcyra-test-tray-host$", 100);
  }

 private:
  std::optional<ChildProcess> m_tray;
};

TEST_P(TrayQuitProgramTest, QuitClickedInTheTraysMenuEndsTheProgramWithinASecond) {
  ASSERT_NO_FATAL_FAILURE(start_tray());
  std::filesystem::create_directories(data_dir());
  ASSERT_TRUE(SettingsManager::save_to_file(data_dir() / kSettingsFileName, quiet_settings()).has_value());
  ASSERT_TRUE(start_program());
  std::optional<Place> shown;
  ASSERT_TRUE(wait_until([&] { return (shown = icon()).has_value(); }, 20s)) << "no tray icon showed";

  // The menu opens with a click on the icon; a loaded machine may miss a click made while the icon was
  // still being placed, and the user then clicks again.
  std::optional<Place> opened;
  for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
    shown = icon();
    ASSERT_TRUE(shown.has_value());
    ASSERT_TRUE(xdotool(fmt::format("mousemove --sync {} {} click 1", shown->x + shown->width / 2,
                                    shown->y + shown->height / 2)));
    wait_until([&] { return (opened = menu()).has_value(); }, 5s);
  }
  ASSERT_TRUE(opened.has_value()) << "the tray menu did not open";

  // Quit is the menu's last entry.
  ASSERT_TRUE(
      xdotool(fmt::format("mousemove --sync {} {}", opened->x + 40, opened->y + opened->height - 16)));
  const auto clicked = std::chrono::steady_clock::now();
  ASSERT_TRUE(xdotool("click 1"));
  const std::optional<int> status = wait_for_exit(10s);
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked);

  EXPECT_EQ(status, 0);
  EXPECT_LT(took, 1s) << "the program ended " << took.count() << " ms after the click";
  EXPECT_NE(program_output().find("Quitting application exit_source=\"tray_quit\""), std::string::npos)
      << program_output();
}

INSTANTIATE_TEST_SUITE_P(Tray, TrayQuitProgramTest,
                         ::testing::Values(TrayKind::XEmbed, TrayKind::StatusNotifier),
                         [](const ::testing::TestParamInfo<TrayKind>& param_info) {
                           return param_info.param == TrayKind::XEmbed ? std::string("XEmbedTray")
                                                                       : std::string("StatusNotifierHost");
                         });

}  // namespace
}  // namespace halcyra::e2e
