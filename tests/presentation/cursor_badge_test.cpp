/*
 * Drives the pointer-following badge through a fake toolkit. A start builds a window and one
 * timer, a tick reads the pointer and moves the window if needed, and a stop drops both. Tests
 * therefore set the pointer position first and then start or tick, since setting it moves nothing
 * by itself.
 */
#include "presentation/cursor_badge.h"

#include <gtest/gtest.h>

#include "presentation/surfaces_fixture.h"

namespace halcyra::testing {
namespace {

using platform::PanelRect;

class CursorBadgeTest : public SurfacesTest {
 protected:
  CursorBadgeSurface& badge() { return surfaces.badge(); }
  // The window is gone after a stop and a later start makes another, so look it up afresh instead
  // of keeping the pointer.
  FakePanelWindow* window() { return fake(badge().window()); }
};

TEST_F(CursorBadgeTest, StartsAtThePointerAsAClickThroughRingUnderTheIcon) {
  toolkit.pointer_at = {400, 300};
  badge().start();
  ASSERT_NE(window(), nullptr);
  // The frame is 12 right of and 32 above the pointer: 400 + 12 = 412 and 300 - 32 = 268.
  EXPECT_EQ(window()->spec.frame, (PanelRect{412, 268, 48, 48}));
  EXPECT_FALSE(window()->spec.accepts_mouse);
  EXPECT_TRUE(window()->is_visible());
  ASSERT_EQ(window()->views().size(), 3U);
  EXPECT_EQ(window()->views()[1].kind, platform::ViewKind::Ring);
  EXPECT_EQ(window()->views()[2].kind, platform::ViewKind::AppIcon);
  EXPECT_TRUE(badge().active());
  EXPECT_EQ(toolkit.running_timers(), 1U);
  EXPECT_TRUE(logged("Cursor badge started"));
}

TEST_F(CursorBadgeTest, WithoutAnIconTheRingStandsAlone) {
  toolkit.icon = false;
  badge().start();
  ASSERT_EQ(window()->views().size(), 2U);
  // The ring keeps index 1 whether or not the icon view follows it; the progress tests rely on
  // that index.
  EXPECT_EQ(window()->views()[1].kind, platform::ViewKind::Ring);
}

TEST_F(CursorBadgeTest, FollowsThePointerAndDoesNothingWhileItRests) {
  badge().start();
  toolkit.pointer_at = {-600, 500};  // on a screen to the left
  toolkit.tick_timers();
  EXPECT_EQ(window()->frame(), (PanelRect{-588, 468, 48, 48}));
  // The baseline is taken after the first tick. Counting moves also catches a repeated move to the
  // same place, which comparing frames would not show.
  const int moves = window()->moves;
  for (int i = 0; i < 30; ++i) {
    toolkit.tick_timers();
  }
  EXPECT_EQ(window()->moves, moves) << "a pointer at rest moves nothing";
}

TEST_F(CursorBadgeTest, ALateMoveAfterAStopDoesNothing) {
  badge().start();
  badge().stop();
  EXPECT_EQ(toolkit.running_timers(), 0U) << "the stop ends the following at once";
  toolkit.pointer_at = {10, 10};
  badge().track_pointer();  // a step that was already under way when the stop came
  EXPECT_EQ(badge().window(), nullptr);
  EXPECT_TRUE(toolkit.windows().empty()) << "no hidden window is left behind";
  // Still one, so the late step did not build a second window either.
  EXPECT_EQ(toolkit.windows_made, 1);
}

TEST_F(CursorBadgeTest, ASecondStartReusesTheWindowWithoutMovingIt) {
  toolkit.pointer_at = {400, 300};
  badge().start();
  toolkit.pointer_at = {800, 600};
  badge().start();
  EXPECT_EQ(toolkit.windows_made, 1);
  // The running timer is kept and not doubled; the new pointer position is picked up by the next
  // tick.
  EXPECT_EQ(window()->frame(), (PanelRect{412, 268, 48, 48}));
  EXPECT_EQ(toolkit.running_timers(), 1U);
  toolkit.tick_timers();
  EXPECT_EQ(window()->frame(), (PanelRect{812, 568, 48, 48}));
}

TEST_F(CursorBadgeTest, AStartAfterAStopBuildsAFreshSpinningBadgeAtThePointer) {
  badge().start();
  badge().set_ring_progress(0.5);
  badge().stop();
  toolkit.pointer_at = {100, 100};
  badge().start();
  EXPECT_EQ(toolkit.windows_made, 2);
  EXPECT_EQ(window()->frame(), (PanelRect{112, 68, 48, 48}));
  // No value means the ring spins, so the 0.5 set before the stop must not carry over.
  EXPECT_FALSE(window()->views()[1].progress.has_value());
}

TEST_F(CursorBadgeTest, RingProgressIsClampedAndAStopWithoutAStartIsHarmless) {
  badge().set_ring_progress(0.5);  // no badge: nothing to show it on
  badge().stop();
  EXPECT_TRUE(logged("Cursor badge stopped"));
  EXPECT_FALSE(badge().active());
  badge().start();
  // Progress is held within 0 to 1: 1.7 shows as 1.0 and -0.2 as 0.0.
  badge().set_ring_progress(1.7);
  EXPECT_EQ(window()->views()[1].progress, 1.0);
  badge().set_ring_progress(-0.2);
  EXPECT_EQ(window()->views()[1].progress, 0.0);
}

}  // namespace
}  // namespace halcyra::testing
