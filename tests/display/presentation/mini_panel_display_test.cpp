// The mini panel on a real window shell: its size limits, and the check after a restored position that
// puts a panel left off every screen back in the corner.

#include <fstream>

#include "display/shell/shell_fixture.h"
#include "presentation/mini_panel.h"
#include "shell/extensions/positioner.h"
#include "shell/extensions/window_state.h"

namespace halcyra::testing_shell {
namespace {

class MiniPanelDisplayTest : public ShellDisplayTest {
 protected:
  void SetUp() override {
    ShellDisplayTest::SetUp();
    // A position saved by an earlier run, on the 1920 x 1080 screen.
    const auto& paths = shell->paths();
    std::filesystem::create_directories(paths.config_dir);
    std::ofstream(paths.config_dir / kWindowStateFilename)
        << R"({"mini-panel":{"width":120,"height":130,"x":300,"y":200,"prev_x":300,"prev_y":200,)"
           R"("maximized":false,"visible":true,"decorated":false,"fullscreen":false}})";
    register_positioner_extension(*shell);
    register_window_state_extension(
        *shell, window_state_config(paths, [](std::string_view label) { return label == kMiniPanelLabel; }));
    settings.mini_panel_enabled = true;
  }

  std::pair<PhysicalPosition, PhysicalSize> geometry(const Window& window) const {
    return {window.outer_position(), window.inner_size()};
  }

  AppSettings settings = AppSettings::defaults();
};

TEST_F(MiniPanelDisplayTest, APanelLeftOffEveryScreenAfterItsRestoreIsPutBackInTheCorner) {
  sync_mini_panel_window(*shell, settings);
  Window* panel = shell->window(kMiniPanelLabel);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(spin_until([&] {
    return panel->outer_position() == PhysicalPosition{300, 200};
  })) << "the saved position is restored";

  // Something moves the panel off every screen before the check that follows a restore.
  panel->set_position({-3000, -3000});
  ASSERT_TRUE(spin_until([&] { return panel->outer_position() == PhysicalPosition{-3000, -3000}; }));

  // The panel lies on no screen whose corner the positioner could use: it goes 16 in from the primary
  // screen's bottom-right corner.
  const std::pair corner{PhysicalPosition{1784, 934}, PhysicalSize{120, 130}};
  EXPECT_TRUE(spin_until([&] { return geometry(*panel) == corner; }, std::chrono::seconds(3)))
      << "still at " << panel->outer_position().x << "," << panel->outer_position().y;
}

TEST_F(MiniPanelDisplayTest, ThePanelNeverShrinksBelowItsSizeAndAnExistingOneLosesAnyMaximum) {
  sync_mini_panel_window(*shell, settings);
  Window* panel = shell->window(kMiniPanelLabel);
  ASSERT_NE(panel, nullptr);

  // The page fits the window to its card; a card smaller than the panel leaves the panel as it is.
  panel->set_size(100, 60);
  EXPECT_FALSE(spin_until(
      [&] {
        return panel->inner_size() != PhysicalSize{120, 130};
      },
      std::chrono::milliseconds(500)))
      << "shrunk to " << panel->inner_size().width << "x" << panel->inner_size().height;

  // A maximum set meanwhile goes at the next synchronisation, and a taller card then gets its room.
  panel->set_max_size(LogicalSize{120, 130});
  panel->set_size(150, 160);
  EXPECT_FALSE(spin_until(
      [&] {
        return panel->inner_size() != PhysicalSize{120, 130};
      },
      std::chrono::milliseconds(500)))
      << "the maximum holds until then";
  sync_mini_panel_window(*shell, settings);
  ASSERT_EQ(shell->window(kMiniPanelLabel), panel) << "the same window is kept";
  panel->set_size(150, 160);
  EXPECT_TRUE(spin_until([&] {
    return panel->inner_size() == PhysicalSize{150, 160};
  })) << "still "
      << panel->inner_size().width << "x" << panel->inner_size().height;
  panel->set_size(100, 60);
  EXPECT_TRUE(spin_until([&] {
    return panel->inner_size() == PhysicalSize{120, 130};
  })) << "the minimum is set again: "
      << panel->inner_size().width << "x" << panel->inner_size().height;
}

// The page fits the window to its card after loading; with the tray's buttons the card is taller than
// the panel, and a panel in the screen's corner grows past the bottom edge unless it moves up.
TEST_F(MiniPanelDisplayTest, APanelInTheCornerStaysThereWhenItsPageFitsItAnew) {
  sync_mini_panel_window(*shell, settings, MiniPanelRule::StandsInForTray);
  Window* panel = shell->window(kMiniPanelLabel);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(spin_until([&] { return panel->outer_position() == PhysicalPosition{300, 200}; }));
  panel->set_position({1800, 950});
  ASSERT_TRUE(spin_until([&] { return panel->outer_position() == PhysicalPosition{1800, 950}; }));

  panel->set_size(120, 230);
  EXPECT_TRUE(spin_until([&] {
    return geometry(*panel) == std::pair{PhysicalPosition{1800, 850}, PhysicalSize{120, 230}};
  })) << "at "
      << panel->outer_position().x << "," << panel->outer_position().y << " " << panel->inner_size().width
      << "x" << panel->inner_size().height;

  // Its buttons go again (a tray appeared): the panel, flush with the corner, stays in it.
  panel->set_size(120, 130);
  EXPECT_TRUE(spin_until([&] {
    return geometry(*panel) == std::pair{PhysicalPosition{1800, 950}, PhysicalSize{120, 130}};
  })) << "at "
      << panel->outer_position().x << "," << panel->outer_position().y << " " << panel->inner_size().width
      << "x" << panel->inner_size().height;

  // A panel the user left away from the edges stays where it is.
  panel->set_position({1000, 500});
  ASSERT_TRUE(spin_until([&] { return panel->outer_position() == PhysicalPosition{1000, 500}; }));
  panel->set_size(120, 230);
  EXPECT_FALSE(spin_until(
      [&] {
        return panel->outer_position() != PhysicalPosition{1000, 500};
      },
      std::chrono::milliseconds(500)));
}

}  // namespace
}  // namespace halcyra::testing_shell
