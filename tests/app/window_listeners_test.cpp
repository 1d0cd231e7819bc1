/*
 * Checks which windows are kept on top and how KeepOnTopGuard answers their events. The label
 * alone decides whether a window is looked after; the guard adds a quiet interval per label,
 * measured on the clock it is given. The steps of the second test share one guard and one clock,
 * so each expectation depends on the calls before it.
 */
#include "app/window_listeners.h"

#include <gtest/gtest.h>

namespace halcyra {
namespace {

TEST(KeepOnTopTest, LooksAfterBreakPostureAndMiniPanelWindowsOnly) {
  struct Case {
    const char* label;
    bool kept;
  };
  // "overlay-" is a prefix that may have nothing after it, while "mini-panel" must match to its
  // end. Case counts, and "posture" without its hyphen is refused.
  const Case cases[] = {{"overlay-0", true},  {"overlay-preview-1", true}, {"overlay-", true},
                        {"posture-2", true},  {"mini-panel", true},        {"mini-panels", false},
                        {"settings", false},  {"settings-2", false},       {"posture", false},
                        {"Overlay-0", false}, {"onboarding", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(is_kept_on_top(c.label), c.kept);
  }
}

TEST(KeepOnTopTest, AWindowPutBackOnTopIgnoresItsOwnEventsForAMoment) {
  FakeClock clock;
  KeepOnTopGuard guard(clock);
  using Action = KeepOnTopGuard::Action;

  EXPECT_EQ(guard.decide("overlay-0", WindowEventKind::Moved), Action::KeepOnTop);
  EXPECT_EQ(guard.decide("overlay-0", WindowEventKind::Focused), Action::Ignore);
  // Another window has its own interval.
  EXPECT_EQ(guard.decide("mini-panel", WindowEventKind::Resized), Action::KeepOnTop);
  // A close is always recorded, quiet or not.
  EXPECT_EQ(guard.decide("overlay-0", WindowEventKind::CloseRequested), Action::Breadcrumb);

  // One millisecond short is still quiet, and exactly the interval is enough. The ignored event in
  // between must not restart the interval, or the next expectation would fail.
  clock.advance(KeepOnTopGuard::kEchoInterval - std::chrono::milliseconds(1));
  EXPECT_EQ(guard.decide("overlay-0", WindowEventKind::Resized), Action::Ignore);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(guard.decide("overlay-0", WindowEventKind::Resized), Action::KeepOnTop);

  // A window made again under the same label starts without an interval.
  EXPECT_EQ(guard.decide("overlay-0", WindowEventKind::Destroyed), Action::Breadcrumb);
  // The clock has not moved since the last KeepOnTop answer, so this would be ignored if Destroyed
  // had not dropped the interval.
  EXPECT_EQ(guard.decide("overlay-0", WindowEventKind::Moved), Action::KeepOnTop);
  EXPECT_EQ(guard.decide("settings", WindowEventKind::Moved), Action::Ignore);
  EXPECT_EQ(guard.decide("settings", WindowEventKind::CloseRequested), Action::Ignore);
}

}  // namespace
}  // namespace halcyra
