/*
 * Flash windows are opened on made-up screens and inspected at once, before their time is up. The
 * toolkit holds delayed work until run_delayed, so a test decides when the windows expire and can
 * end the surface first.
 */
#include "presentation/posture_flash.h"

#include <gtest/gtest.h>

#include "presentation/surfaces_fixture.h"

namespace halcyra::testing {
namespace {

using platform::PanelRect;

class PostureFlashTest : public SurfacesTest {
 protected:
  PostureFlashSurface& posture() { return surfaces.posture(); }
};

TEST_F(PostureFlashTest, OneClickThroughWindowPerScreenThatGoesWhenItsTimeIsUp) {
  toolkit.screen_list = {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}};
  posture().show_on_all_screens(50);
  const auto windows = posture().windows();
  ASSERT_EQ(windows.size(), 2U);
  EXPECT_EQ(fake(windows[0])->spec.frame, (PanelRect{0, 0, 1920, 1080}));
  EXPECT_EQ(fake(windows[1])->spec.frame, (PanelRect{-1280, 0, 1280, 1024}));
  for (auto* window : windows) {
    EXPECT_FALSE(fake(window)->spec.accepts_mouse);
    EXPECT_TRUE(window->is_visible());
  }
  const platform::ViewTree& views = windows[0]->views();
  ASSERT_EQ(views.size(), 3U);
  EXPECT_EQ(views[1].kind, platform::ViewKind::AppIcon);
  // Centred across the screen: (1920 - 128) / 2 = 896. The icon ends at y 500, above the middle
  // line at 540 where the word sits.
  EXPECT_EQ(views[1].frame, (PanelRect{896, 372, 128, 128}));
  EXPECT_EQ(views[2].text, "Postura");
  EXPECT_EQ(views[2].font, (platform::PanelFont{"system", 48, 400}));
  EXPECT_EQ(views[2].text_color, platform::rgb(255, 255, 255));
  // View frames count from their own window, not from the desktop: x is (1280 - 300) / 2 = 490
  // although this screen starts at -1280, and y is (1024 - 60) / 2 = 482.
  EXPECT_EQ(windows[1]->views()[2].frame, (PanelRect{490, 482, 300, 60}));
  EXPECT_EQ(logs.find("Created native posture window").size(), 2U);
  EXPECT_EQ(logs.find("Created native posture window")[1].field("monitor")->text, "1");

  EXPECT_EQ(toolkit.pending_delays, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(50),
                                                                            std::chrono::milliseconds(50)}));
  toolkit.run_delayed();
  EXPECT_TRUE(posture().windows().empty());
  EXPECT_TRUE(toolkit.windows().empty()) << "no window is left behind by a flash";
}

TEST_F(PostureFlashTest, FlashesOverlapAndWithoutAnIconOnlyTheWordShows) {
  toolkit.icon = false;
  posture().show_on_all_screens(600);
  posture().show_on_all_screens(600);
  // The second flash adds its window beside the first instead of replacing it.
  EXPECT_EQ(posture().windows().size(), 2U);
  ASSERT_EQ(posture().windows()[0]->views().size(), 2U);
  EXPECT_EQ(posture().windows()[0]->views()[1].text, "Postura");
}

TEST_F(PostureFlashTest, ATimerThatFiresAfterTheSurfaceWentFindsNothing) {
  {
    // The scope ends the surface while its timer is still pending; the toolkit lives on and still
    // holds the callback.
    PostureFlashSurface short_lived(toolkit);
    short_lived.show_on_all_screens(600);
  }
  toolkit.run_delayed();  // would touch the gone surface if the timer did not know
  EXPECT_TRUE(toolkit.windows().empty());
}

}  // namespace
}  // namespace halcyra::testing
