/*
 * The toast is driven through show, update, hide and its buttons, and the effects are read from
 * the fake window, the timer state, the recorded events and the log. A click passes several
 * stages: a stored handle, the permissions given with the show, the settings at that moment, then
 * the scheduler. Failing one of the first three leaves the toast up; once past them, the toast and
 * the cursor badge close whatever the scheduler answers. Tests that need a working timer give the
 * handle its services before clicking.
 */
#include "presentation/prebreak_toast.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "presentation/surfaces_fixture.h"

namespace halcyra::testing {
namespace {

using Life = PrebreakToastSurface::Life;
using platform::PanelRect;

// The text says 00:25 whatever the remaining time is, so the strip tests depend on the number
// alone.
ToastContent content(std::uint32_t remaining, bool can_skip = true, bool can_postpone = true) {
  return ToastContent{
      remaining, "Short break in 00:25", "Skip", "Postpone 1 min", "Postpone 5 min", can_skip, can_postpone};
}

class ToastTest : public SurfacesTest {
 protected:
  PrebreakToastSurface& toast() { return surfaces.toast(); }
  // Looked up afresh on each call, because hiding closes the window and a later show makes
  // another; a pointer kept across a hide would go stale.
  FakePanelWindow* window() { return fake(toast().window()); }
  const platform::View& view(platform::ViewId id) { return window()->views()[id]; }
  // Needs a toast that is built or shown, as it dereferences the optional set of view ids.
  PrebreakToastSurface::Views ids() { return *toast().views(); }
  // Shows the toast with the badge running, as the timer-event listener does.
  void show_with_badge(ToastContent shown = content(25)) {
    toast().set_app_handle(handle);
    toast().show(shown);
    surfaces.badge().start();
  }
};

TEST_F(ToastTest, ShowsAtTheTopRightOfTheFirstScreenWithItsLook) {
  toolkit.screen_list = {{0, 0, 1440, 900}, {-1920, 0, 1920, 1080}};
  toast().set_app_handle(handle);
  toast().show(content(25));
  ASSERT_EQ(toast().life(), Life::Shown);
  // The first screen in the list decides, not the leftmost: 1440 - 360 - 16 = 1064, which leaves a
  // margin of 16 at the right and the top.
  EXPECT_EQ(window()->spec.frame, (PanelRect{1064, 16, 360, 140}));
  EXPECT_TRUE(window()->spec.accepts_mouse);
  EXPECT_TRUE(window()->spec.shadow) << "the one panel with a window shadow";
  EXPECT_TRUE(window()->is_visible());
  const platform::View& root = view(platform::kRootView);
  EXPECT_EQ(root.background, platform::rgb(255, 255, 255));
  EXPECT_EQ(root.corner_radius, 16);
  EXPECT_EQ(view(ids().text).text, "Short break in 00:25");
  EXPECT_EQ(view(ids().text).font, (platform::PanelFont{"Inter-SemiBold", 18, 400}));
  EXPECT_EQ(view(ids().text).text_color, platform::rgb(41, 37, 36));
  EXPECT_EQ(view(ids().text).frame, (PanelRect{80, 14, 264, 48}));
  EXPECT_EQ(view(ids().strip).background, platform::rgb(238, 119, 17));
  EXPECT_EQ(view(ids().skip).font, (platform::PanelFont{"Inter-Medium", 13, 400}));
  EXPECT_EQ(view(ids().postpone1).border, platform::rgb(231, 229, 228));
  EXPECT_FALSE(view(ids().skip).border.has_value());
  EXPECT_TRUE(logged("Pre-break toast shown (can_skip=true, can_postpone=true)"));
}

TEST_F(ToastTest, ButtonsByDisciplineKeepTheirPlaces) {
  struct Case {
    const char* discipline;
    bool can_skip, can_postpone;
  };
  const Case cases[] = {{"relaxed", true, true}, {"balanced", false, true}, {"strict", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.discipline);
    // There is no hide between the cases, so each show has to bring the existing views up to date.
    toast().show(content(25, c.can_skip, c.can_postpone));
    EXPECT_EQ(view(ids().skip).hidden, !c.can_skip);
    EXPECT_EQ(view(ids().postpone1).hidden, !c.can_postpone);
    EXPECT_EQ(view(ids().postpone5).hidden, !c.can_postpone);
    // Places are checked for hidden buttons too: with Skip gone, the postpone buttons must not
    // slide left into its space.
    EXPECT_EQ(view(ids().skip).frame.x, 4);
    EXPECT_EQ(view(ids().postpone1).frame, (PanelRect{120, 98, 108, 28}));
    EXPECT_EQ(view(ids().postpone5).frame, (PanelRect{236, 98, 108, 28}));
    EXPECT_EQ(view(ids().postpone5).text, "Postpone 5 min");
  }
  EXPECT_EQ(toolkit.windows_made, 1) << "a show while shown reuses the window";
}

TEST_F(ToastTest, TheStripAndTheRingShrinkWithTheCountdown) {
  show_with_badge(content(25));
  auto* badge = fake(surfaces.badge().window());
  const platform::ViewId ring = 1;
  ASSERT_EQ(badge->views()[ring].kind, platform::ViewKind::Ring);
  EXPECT_EQ(view(ids().strip).frame, (PanelRect{0, 134, 360, 6}));
  EXPECT_FALSE(badge->views()[ring].progress.has_value()) << "the ring spins until the first update";
  // The show set the full time to 25 seconds, so 24 left gives 360 * 24 / 25 = 345.6.
  toast().update(24, "Short break in 00:24", CursorRing::KeepsSpinning);
  EXPECT_DOUBLE_EQ(view(ids().strip).frame.width, 345.6);
  EXPECT_FALSE(badge->views()[ring].progress.has_value()) << "an update may leave the ring spinning";

  struct Step {
    std::uint32_t remaining;
    double width;
  };
  // Widths are 360 * remaining / 25: 1 second gives 14.4. With 85 seconds the fraction would be
  // 3.4, so it is held at the full 360. The first step repeats 24 because this time the update
  // also reaches the ring.
  for (const Step step : {Step{24, 345.6}, Step{1, 14.4}, Step{0, 0}, Step{85, 360}}) {
    SCOPED_TRACE(step.remaining);
    toast().update(step.remaining, "Short break in ...");
    EXPECT_DOUBLE_EQ(view(ids().strip).frame.width, step.width);
    EXPECT_EQ(view(ids().strip).frame.y, 134);
    // Ring and strip show the same fraction, 0.96 at 24 seconds, so they cannot drift apart.
    EXPECT_DOUBLE_EQ(*badge->views()[ring].progress, step.width / 360);
  }
}

TEST_F(ToastTest, AShowWithNoTimeLeftHasAnEmptyStrip) {
  // Full time and remaining time are both 0 here; a bare division would give NaN instead of an
  // empty strip.
  toast().show(content(0));
  EXPECT_EQ(view(ids().strip).frame.width, 0);
}

// Walks one toast through its whole life: an update can build it, only the show makes it visible,
// and hiding drops it back to Absent.
TEST_F(ToastTest, ThreeStatesAbsentBuiltShown) {
  EXPECT_EQ(toast().life(), Life::Absent);
  toast().hide();
  EXPECT_TRUE(logged("Pre-break toast hidden")) << "logged even without a toast";
  toast().update(10, "Short break in 00:10");
  EXPECT_EQ(toast().life(), Life::Built) << "an update without a toast builds one and leaves it unshown";
  EXPECT_FALSE(window()->is_visible());
  toast().show(content(10));
  EXPECT_EQ(toast().life(), Life::Shown);
  EXPECT_EQ(toolkit.windows_made, 1) << "the show reuses the built toast";
  toast().hide();
  EXPECT_EQ(toast().life(), Life::Absent);
  EXPECT_TRUE(toolkit.windows().empty()) << "a hidden toast is closed, not kept";
  toast().show(content(10));
  EXPECT_EQ(toolkit.windows_made, 2) << "each window serves one showing";
}

TEST_F(ToastTest, WithNoScreenNothingIsBuiltAndShowStillSucceeds) {
  // Without a screen there is no place to compute a frame from, so life() stays Absent and the
  // view ids must not be read.
  toolkit.screen_list.clear();
  toast().show(content(25));
  toast().update(24, "Short break in 00:24");
  EXPECT_EQ(toast().life(), Life::Absent);
  EXPECT_EQ(toolkit.windows_made, 0);
}

TEST_F(ToastTest, ButtonsActOnTheSchedulerAndCloseThePreBreakSurface) {
  struct Case {
    const char* button;
    std::uint32_t added_seconds;  // 0: skip
  };
  // The number of added seconds also selects the button: 60 and 300 are the two postpones, 0 is
  // the skip.
  for (const Case c : {Case{"postpone 1", 60}, Case{"postpone 5", 300}, Case{"skip", 0}}) {
    SCOPED_TRACE(c.button);
    with_services_working();
    // Read after the restart, so each pass is measured from its own starting point and not from
    // time added by the pass before.
    const TimerState before = timer();
    show_with_badge();
    // The id has to be fetched before the click, which closes the toast that the ids belong to.
    const platform::ViewId button = c.added_seconds == 60    ? ids().postpone1
                                    : c.added_seconds == 300 ? ids().postpone5
                                                             : ids().skip;
    window()->click(button);
    if (c.added_seconds == 0) {
      EXPECT_EQ(timer().total_seconds, before.total_seconds) << "a new work period of the same length";
      ASSERT_FALSE(events().events().empty());
      // A skip is reported as an event with its source, whereas a postpone is checked only through
      // the timer and the log.
      EXPECT_EQ(events().events().back().name, "upcoming_break_skipped");
      EXPECT_EQ(events().events().back().properties["source"], "pre_break");
      EXPECT_TRUE(logged("Pre-break toast: Skip clicked"));
    } else {
      EXPECT_EQ(timer().remaining_seconds, before.remaining_seconds + c.added_seconds);
      EXPECT_TRUE(logged(fmt::format("Pre-break toast: Postpone {} min clicked", c.added_seconds / 60)));
    }
    EXPECT_EQ(toast().life(), Life::Absent);
    // The badge goes with the toast on every button, although the test started it separately.
    EXPECT_FALSE(surfaces.badge().active());
    EXPECT_EQ(surfaces.badge().window(), nullptr);
  }
}

TEST_F(ToastTest, GatesKeepTheToastAndTheBadgeUp) {
  struct Case {
    const char* what;
    BreakDiscipline discipline;  // in the settings at click time
    bool shown_can_skip, shown_can_postpone;
    bool skip;  // the skip button, else postpone 1 min
    const char* message;
  };
  // The first two rows keep the settings relaxed, so only the permissions given with the show can
  // refuse. The last two offer the button but change the settings, so the check at click time has
  // to refuse. Each stage has its own message, which tells the two apart.
  const Case cases[] = {
      {"skip not offered", BreakDiscipline::Relaxed, false, true, true,
       "Pre-break toast: Skip clicked but not allowed by discipline mode"},
      {"postpone not offered", BreakDiscipline::Relaxed, false, false, false,
       "Pre-break toast: Postpone clicked but not allowed by discipline mode"},
      {"skip after the discipline became balanced", BreakDiscipline::Balanced, true, true, true,
       "Pre-break toast: Skip blocked by current settings"},
      {"postpone after the discipline became strict", BreakDiscipline::Strict, true, true, false,
       "Pre-break toast: Postpone blocked by current settings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that a message left by an earlier row cannot satisfy this one.
    logs.clear();
    with_services_working();
    set_discipline(c.discipline);
    const TimerState before = timer();
    show_with_badge(content(25, c.shown_can_skip, c.shown_can_postpone));
    // The actions themselves, as a hidden button never reports a click.
    if (c.skip) {
      toast().on_skip();
    } else {
      toast().on_postpone(1);
    }
    EXPECT_TRUE(logged(c.message));
    // The whole state is compared, so a refused action may not touch the timer at all.
    EXPECT_EQ(timer(), before);
    EXPECT_EQ(toast().life(), Life::Shown);
    EXPECT_TRUE(surfaces.badge().active());
  }
}

TEST_F(ToastTest, WithoutAHandleAClickOnlyWarns) {
  // No handle is stored first: the toast can be shown without one, and it is missed only when a
  // button needs it.
  toast().show(content(25));
  window()->click(ids().skip);
  const auto warnings = logs.find("Pre-break toast: Skip clicked but no application handle is stored");
  ASSERT_EQ(warnings.size(), 1U);
  EXPECT_EQ(warnings[0].level, log::Level::Warn);
  EXPECT_EQ(toast().life(), Life::Shown);
}

TEST_F(ToastTest, WithoutTheProgramStateAClickStillClosesTheSurface) {
  show_with_badge();  // the handle has no services yet
  window()->click(ids().postpone5);
  // Unlike a missing handle, a stored handle without a scheduler does not keep the toast on
  // screen.
  EXPECT_EQ(toast().life(), Life::Absent);
  EXPECT_FALSE(surfaces.badge().active());
}

TEST_F(ToastTest, APostponeRefusedByTheSchedulerStillClosesTheSurface) {
  // During a break the scheduler leaves its state as it was when asked to postpone. The click had
  // already passed both permission checks, so the toast closes all the same.
  with_services_in_break(BreakKind::Short);
  const TimerState before = timer();
  show_with_badge();
  window()->click(ids().postpone1);
  EXPECT_EQ(timer(), before);
  EXPECT_EQ(toast().life(), Life::Absent);
}

}  // namespace
}  // namespace halcyra::testing
