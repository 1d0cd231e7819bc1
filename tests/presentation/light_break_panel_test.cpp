/*
 * Runs the light break panel against a fake window toolkit, from the first show to the button
 * actions. The first successful show builds the window and its views; later shows and updates
 * rewrite those same views. An action goes through the app handle to the timer, the records and
 * the events, and hides the panel if it is allowed. View ids exist only once the panel is built,
 * so tests show it before they look at a view.
 */
#include "presentation/light_break_panel.h"

#include <gtest/gtest.h>
#include <locale.h>

#include "presentation/surfaces_fixture.h"
#include "support/temp_dir.h"

namespace halcyra::testing {
namespace {

using platform::PanelRect;
using platform::rgb;

// Leaves the pause fields at their defaults; a test that needs a pause sets them on the result.
TimerState break_state(BreakState state, std::uint32_t remaining, std::uint32_t total) {
  TimerState timer;
  timer.state = state;
  timer.remaining_seconds = remaining;
  timer.total_seconds = total;
  return timer;
}

// Shortcuts to the panel and its fake window. The panel is owned by the shared surfaces object,
// which also holds the toast and badge that a skip has to close.
class LightBreakTest : public SurfacesTest {
 protected:
  LightBreakSurface& panel() { return surfaces.light_break(); }
  FakePanelWindow* window() { return fake(panel().window()); }
  // Dereferences the panel's views, so call it only after a show has succeeded.
  const LightBreakViews& ids() { return *panel().views(); }
  // A view id is used directly as the index into the window's list of views.
  const platform::View& view(platform::ViewId id) { return window()->views()[id]; }
  std::expected<void, std::string> show(const TimerState& timer, bool preview = false,
                                        LightBreakPosition position = LightBreakPosition::Center) {
    // The actions use the handle stored here, not the one passed to show, so without this call the
    // buttons would do nothing.
    panel().set_app_handle(handle);
    return panel().show(*handle, position, timer, handle->settings, preview);
  }
};

TEST_F(LightBreakTest, AShortBreakInEnglish) {
  ASSERT_TRUE(show(break_state(BreakState::ShortBreak, 150, 300)).has_value());
  // Centred as on a 1440 by 900 screen: (1440 - 380) / 2 = 530 and (900 - 330) / 2 = 285.
  EXPECT_EQ(window()->spec.frame, (PanelRect{530, 285, 380, 330}));
  EXPECT_TRUE(window()->is_visible());
  EXPECT_EQ(view(ids().title_label).text, "Take a Short Break");
  EXPECT_EQ(view(ids().badge_label).text, "Short break");
  EXPECT_EQ(view(ids().badge_label).background, rgb(254, 247, 238));
  EXPECT_EQ(view(ids().badge_label).text_color, rgb(238, 119, 17));
  EXPECT_EQ(view(ids().timer_label).text, "02:30");
  EXPECT_EQ(view(ids().timer_label).font, (platform::PanelFont{"Inter-Bold", 36, 400}));
  EXPECT_EQ(view(ids().take_break_button).text, "Take Full Break");
  EXPECT_EQ(view(ids().snooze_button).text, "Snooze");
  EXPECT_EQ(view(ids().skip_button).text, "Skip Break");
  EXPECT_EQ(view(ids().strict_label).text, "STRICT MODE") << "set even though the layout hides it";
  EXPECT_EQ(view(ids().close_preview_top_button).text, "Close Preview");
  // Half of the break has passed, so the fill is half of the running width of 344.
  EXPECT_EQ(view(ids().progress_fill).frame, (PanelRect{0, 0, 172, 3}));
  // Frames measured from the card's top-left corner: the take-break button 123 above its bottom.
  EXPECT_EQ(view(ids().take_break_button).frame, (PanelRect{14, 171, 352, 36}));
  // The layout puts the track 167 above the bottom; from the top of the 330-high card that is 330
  // - 167 - 3 = 160.
  EXPECT_EQ(view(ids().progress_track).frame, (PanelRect{14, 160, 352, 3}));
  EXPECT_TRUE(view(ids().take_break_button).enabled);
  EXPECT_TRUE(view(ids().paused_box).hidden);
  EXPECT_TRUE(view(ids().close_preview_bottom_button).hidden);
}

TEST_F(LightBreakTest, ALongBreakInSpanishWithTheStrictNotice) {
  // Locale and discipline are read from the settings handed to show, so both must be set before
  // it.
  handle->settings.locale = "es-ES";
  set_discipline(BreakDiscipline::Strict);
  ASSERT_TRUE(show(break_state(BreakState::LongBreak, 900, 900)).has_value());
  EXPECT_EQ(view(ids().title_label).text, "Toma un descanso largo");
  EXPECT_EQ(view(ids().badge_label).text, "Descanso largo");
  EXPECT_EQ(view(ids().badge_label).background, rgb(239, 254, 251));
  EXPECT_EQ(view(ids().badge_label).text_color, rgb(5, 200, 174));
  EXPECT_EQ(view(ids().strict_label).text, "MODO ESTRICTO");
  EXPECT_FALSE(view(ids().strict_label).hidden);
  EXPECT_TRUE(view(ids().snooze_button).hidden);
  EXPECT_TRUE(view(ids().skip_button).hidden);
  EXPECT_EQ(view(ids().take_break_button).text, "Tomar Descanso Completo");
}

// The process under a Turkish locale for the scope. Case mapping that follows the process locale looks
// only at the locale's name, so the C.UTF-8 locale under the name "tr_TR.UTF-8" (the system may have no
// Turkish locale built) stands in for it.
class TurkishProcessLocale {
 public:
  TurkishProcessLocale() {
    // The link has to exist before setlocale is asked for that name below.
    std::filesystem::create_directory_symlink("/usr/lib/locale/C.utf8", m_folder.path() / "tr_TR.UTF-8");
    // Copied into a string because the returned text belongs to the C library and a later
    // setlocale call may overwrite it.
    m_previous = setlocale(LC_ALL, nullptr);
    // setlocale returns null when it cannot load the locale and then leaves the current one in
    // force.
    m_active = setlocale(LC_ALL, "tr_TR.UTF-8") != nullptr;
  }
  // The body runs before the members are destroyed, so the old locale is back before the variable
  // is restored and the folder removed.
  ~TurkishProcessLocale() { setlocale(LC_ALL, m_previous.c_str()); }
  bool active() const { return m_active; }

 private:
  // Must stay declared before m_path, which reads this folder's path while it is being
  // initialised.
  TempDir m_folder;
  // The C library looks in LOCPATH for locale folders. It is set before the constructor body runs,
  // as setlocale needs it there.
  ScopedEnv m_path{"LOCPATH", m_folder.path().c_str()};
  std::string m_previous;
  bool m_active = false;
};

TEST_F(LightBreakTest, TheStrictNoticeIsUpperCasedAlikeUnderEveryProcessLocale) {
  // Has to be in force before show, which does the upper-casing. Turkish rules turn i into a
  // dotted capital İ, and both notices contain an i.
  TurkishProcessLocale turkish;
  // If the locale did not load, the checks below would pass under the ordinary one and prove
  // nothing.
  ASSERT_TRUE(turkish.active());
  set_discipline(BreakDiscipline::Strict);
  struct Case {
    const char* locale;
    const char* notice;
  };
  for (const Case c : {Case{"en-US", "STRICT MODE"}, Case{"es-ES", "MODO ESTRICTO"}}) {
    SCOPED_TRACE(c.locale);
    handle->settings.locale = c.locale;
    ASSERT_TRUE(show(break_state(BreakState::ShortBreak, 150, 300)).has_value());
    EXPECT_EQ(view(ids().strict_label).text, c.notice);
  }
}

TEST_F(LightBreakTest, APreviewDisablesTheActionsAndShowsBothCloseButtons) {
  // A preview can be opened while working. The state is then no long break, so the short break's
  // title is used, and 1200 seconds read as 20:00.
  ASSERT_TRUE(show(break_state(BreakState::Working, 1200, 1500), true).has_value());
  EXPECT_TRUE(panel().preview());
  EXPECT_EQ(view(ids().title_label).text, "Take a Short Break");
  EXPECT_EQ(view(ids().timer_label).text, "20:00");
  for (auto id : {ids().take_break_button, ids().snooze_button, ids().skip_button}) {
    EXPECT_FALSE(view(id).enabled);
  }
  // The disabled button is grey instead of the orange it has in a real break.
  EXPECT_EQ(view(ids().take_break_button).background, rgb(156, 163, 175));
  EXPECT_FALSE(view(ids().close_preview_top_button).hidden);
  EXPECT_FALSE(view(ids().close_preview_bottom_button).hidden);
  // The layout's 294 from the bottom becomes 330 - 294 - 22 = 14 from the top.
  EXPECT_EQ(view(ids().close_preview_top_button).frame, (PanelRect{256, 14, 110, 22}));
  EXPECT_TRUE(view(ids().close_preview_top_button).enabled);
  // A disabled button takes no click.
  window()->click(ids().take_break_button);
  EXPECT_TRUE(handle->full_breaks.empty());
  window()->click(ids().close_preview_bottom_button);
  EXPECT_FALSE(window()->is_visible());
  // Closing also clears the preview flag, not just the window's visibility.
  EXPECT_FALSE(panel().preview());
}

TEST_F(LightBreakTest, ThePanelIsBuiltOnceAndKept) {
  ASSERT_TRUE(show(break_state(BreakState::ShortBreak, 300, 300)).has_value());
  panel().hide();
  // Hiding a panel that is already hidden is allowed and changes nothing.
  panel().hide();
  EXPECT_FALSE(window()->is_visible());
  ASSERT_TRUE(
      show(break_state(BreakState::ShortBreak, 300, 300), false, LightBreakPosition::TopRight).has_value());
  EXPECT_EQ(toolkit.windows_made, 1);
  // The kept window is moved to its new corner: 1440 - 24 - 380 = 1036.
  EXPECT_EQ(window()->frame(), (PanelRect{1036, 24, 380, 330}));
  EXPECT_TRUE(window()->is_visible());
}

TEST_F(LightBreakTest, UpdatesFollowTheTimerButNeverBringThePanelBack) {
  panel().update(break_state(BreakState::ShortBreak, 10, 300), handle->settings);
  EXPECT_EQ(toolkit.windows_made, 0) << "a refresh before the first show does nothing";

  ASSERT_TRUE(show(break_state(BreakState::ShortBreak, 300, 300)).has_value());
  // With nothing remaining the bar is full, which makes the wider paused width of 352 visible
  // below.
  TimerState paused = break_state(BreakState::ShortBreak, 0, 300);
  paused.is_paused = true;
  paused.pause_reason = PauseReason::BreakActivity;
  panel().update(paused, handle->settings);
  EXPECT_FALSE(view(ids().paused_box).hidden);
  EXPECT_EQ(view(ids().timer_label).font.size, 30);
  EXPECT_EQ(view(ids().paused_label).font, (platform::PanelFont{"Inter-Medium", 13, 400}));
  EXPECT_EQ(view(ids().progress_fill).frame.width, 352);

  paused.pause_reason = PauseReason::Manual;
  // The update reads the discipline from the settings it is given, so a change in mid-break takes
  // effect without another show.
  handle->settings.break_discipline = BreakDiscipline::Balanced;
  panel().update(paused, handle->settings);
  EXPECT_TRUE(view(ids().paused_box).hidden) << "a manual pause shows no notice";
  EXPECT_EQ(view(ids().timer_label).font.size, 36);
  EXPECT_TRUE(view(ids().skip_button).hidden) << "a new discipline restacks the actions";

  panel().hide();
  panel().update(break_state(BreakState::ShortBreak, 100, 300), handle->settings);
  // A hidden panel still has its views refreshed: 100 seconds read as 01:40. Only its visibility
  // is left alone.
  EXPECT_EQ(view(ids().timer_label).text, "01:40");
  EXPECT_FALSE(window()->is_visible());
}

TEST_F(LightBreakTest, AFontFolderThatCannotBeFoundFailsTheShowAndBuildsNothing) {
  handle->fonts = std::unexpected(std::string("no resource folder"));
  EXPECT_EQ(show(break_state(BreakState::ShortBreak, 300, 300)).error(), "no resource folder");
  // The folder is looked up before a window is made, so a failure leaves nothing half built and
  // its text reaches the caller unchanged.
  EXPECT_EQ(toolkit.windows_made, 0);
}

TEST_F(LightBreakTest, ActionsByDiscipline) {
  struct Case {
    BreakDiscipline discipline;
    bool snooze_acts;
    bool skip_acts;
  };
  // All rounds share one fixture, so logs, records and full-break calls are cleared on the way.
  // Otherwise an entry from an earlier round could satisfy or spoil a later check.
  for (const Case c :
       {Case{BreakDiscipline::Relaxed, true, true}, Case{BreakDiscipline::Balanced, true, false},
        Case{BreakDiscipline::Strict, false, false}}) {
    SCOPED_TRACE(debug_name(c.discipline));
    set_discipline(c.discipline);

    logs.clear();
    with_services_in_break(BreakKind::Short);
    ASSERT_TRUE(show(timer()).has_value());
    panel().on_snooze();
    // An allowed snooze puts the timer back to work and hides the panel. A blocked one leaves the
    // break running and the panel up, and writes the log line.
    EXPECT_EQ(timer().state == BreakState::Working, c.snooze_acts);
    EXPECT_EQ(window()->is_visible(), !c.snooze_acts);
    EXPECT_EQ(logged("Light break: Snooze blocked by discipline mode"), !c.snooze_acts);
    if (c.snooze_acts) {
      EXPECT_EQ(timer().remaining_seconds, 120U) << "the default two minutes";
    }

    logs.clear();
    handle->records.clear();
    // A fresh break is needed because the snooze above may have ended the first one. It is a long
    // one, so the record must say Long.
    with_services_in_break(BreakKind::Long);
    ASSERT_TRUE(show(timer()).has_value());
    panel().on_skip();
    EXPECT_EQ(timer().state == BreakState::Working, c.skip_acts);
    EXPECT_EQ(window()->is_visible(), !c.skip_acts);
    EXPECT_EQ(logged("Light break: Skip blocked by discipline mode"), !c.skip_acts);
    if (c.skip_acts) {
      // A skip leaves exactly one record, with the type of the break it ended.
      EXPECT_EQ(handle->records,
                (std::vector<std::pair<BreakType, BreakOutcome>>{{BreakType::Long, BreakOutcome::Skipped}}));
      EXPECT_EQ(events().events().back().properties["source"], "break_light");
    } else {
      EXPECT_TRUE(handle->records.empty());
    }

    // Taking the full break is never refused and changes nothing in the timer.
    handle->full_breaks.clear();
    ASSERT_TRUE(show(timer()).has_value());
    // A copy, so that the whole timer state can be compared after the action.
    const TimerState before = timer();
    panel().on_take_full_break();
    // Each call adds one flag, true for a long break. In the Relaxed round the skip has already
    // returned the timer to work, so the flag is false; in the other two the long break is still
    // running and it is true.
    EXPECT_EQ(handle->full_breaks, std::vector<bool>{before.state == BreakState::LongBreak});
    EXPECT_EQ(timer(), before);
    EXPECT_FALSE(window()->is_visible());
  }
}

TEST_F(LightBreakTest, SkipDuringWorkRecordsNothingAndClosesThePreBreakSurface) {
  with_services_working();
  ASSERT_TRUE(show(timer(), false).has_value());
  // The toast and the badge are put up first so that the skip has something to close.
  surfaces.toast().show(ToastContent{25, "x", "Skip", "P1", "P5", true, true});
  surfaces.badge().start();
  window()->click(ids().skip_button);
  EXPECT_TRUE(logged("Light break: Skip clicked"));
  // No break was running, so there is no outcome to record; the skip is reported as an event about
  // the upcoming break instead.
  EXPECT_TRUE(handle->records.empty());
  EXPECT_EQ(events().events().back().name, "upcoming_break_skipped");
  EXPECT_EQ(surfaces.toast().life(), PrebreakToastSurface::Life::Absent);
  EXPECT_FALSE(surfaces.badge().active());
  EXPECT_FALSE(window()->is_visible());
}

TEST_F(LightBreakTest, WithoutAHandleOnlyClosePreviewActs) {
  // Calls show directly, because the fixture's helper would also store the handle that this test
  // leaves out.
  ASSERT_TRUE(panel()
                  .show(*handle, LightBreakPosition::Center, break_state(BreakState::ShortBreak, 300, 300),
                        handle->settings, false)
                  .has_value());
  panel().on_take_full_break();
  panel().on_snooze();
  panel().on_skip();
  EXPECT_TRUE(window()->is_visible());
  EXPECT_FALSE(logged("Light break: Skip clicked"));
  panel().on_close_preview();
  EXPECT_FALSE(window()->is_visible());
}

TEST_F(LightBreakTest, WithoutTheProgramStateTheButtonsOnlyHide) {
  ASSERT_TRUE(show(break_state(BreakState::ShortBreak, 300, 300)).has_value());
  // No services were set up here, so there is no program state to act on; the request is dropped
  // but the panel still goes away.
  panel().on_take_full_break();
  EXPECT_TRUE(handle->full_breaks.empty());
  EXPECT_FALSE(window()->is_visible());
}

TEST_F(LightBreakTest, HoverColoursFollowTheButtonsTags) {
  ASSERT_TRUE(show(break_state(BreakState::ShortBreak, 300, 300)).has_value());
  window()->hover(ids().take_break_button, true);
  // The filled button changes its background on hover, while the snooze button further down
  // changes its border.
  EXPECT_EQ(view(ids().take_break_button).background, rgb(223, 93, 7));
  EXPECT_EQ(window()->cursor_depth, 1);
  window()->hover(ids().take_break_button, false);
  EXPECT_EQ(view(ids().take_break_button).background, rgb(238, 119, 17));
  window()->hover(ids().snooze_button, true);
  EXPECT_EQ(view(ids().snooze_button).border, rgb(156, 163, 175));
  // One again, not two: leaving the first button took its cursor off before this one was entered.
  EXPECT_EQ(window()->cursor_depth, 1);
}

}  // namespace
}  // namespace halcyra::testing
