/*
 * Draws the light-break card on one toolkit window and carries its button clicks to the scheduler.
 * The first show builds the window and its view tree; later calls reuse them, finding the views
 * through the ids kept in m_views. Texts and badge colours are set in show, while refresh
 * recomputes fonts, countdown, layout, visibility and progress from the timer state, both for show
 * and for each update. Clicks come back by view id through on_click to the handlers, which read
 * settings and scheduler state afresh through the app handle. Hiding keeps the window and views
 * for the next showing.
 */
#include "presentation/light_break_panel.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/log.h"
#include "i18n/translate.h"
#include "presentation/panel_geometry.h"

namespace halcyra {
namespace {

using platform::PanelRect;
using platform::rgb;
using platform::TextAlign;
using platform::View;
using platform::ViewId;
using platform::ViewKind;

// Serves as the parent height when the notice label is placed inside the paused box, as the card's
// height does for views placed on the card.
constexpr double kPausedBoxHeight = 40;
// Both the height of the fill and the parent height it is flipped against, so the fill covers the
// track from top to bottom.
constexpr double kTrackHeight = 3;

// Full Unicode upper-casing ("ß" becomes "SS"), the same in every language and under every process
// locale: GLib's would follow a Turkish locale and write "İ" for "i".
std::string upper_case(const std::string& text) {
  // Must start empty, because toUTF8String appends to the string it is given.
  std::string upper;
  icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
  return upper;
}

// Turns a layout rectangle measured from the card's bottom edge into a view frame. It fits direct
// children of the card only; a view nested deeper needs its own parent's height instead.
PanelRect on_card(PanelRect bottom_up) {
  return view_from_bottom_up(bottom_up, kLightBreakHeight);
}

View box(platform::Rgba background, double radius) {
  View view;
  view.kind = ViewKind::Box;
  view.background = background;
  view.corner_radius = radius;
  return view;
}

}  // namespace

// Creates the window and every view once, without texts or final frames: show and refresh fill
// those in. A parent is added before its children because they need its id.
void LightBreakSurface::build(LightBreakPosition position) {
  m_window = m_toolkit.create_window(platform::PanelWindowSpec{
      "Halcyra light break", light_break_frame(position, m_toolkit.screens()), true});
  platform::ViewTree& views = m_window->views();
  View& root = views[platform::kRootView];
  root.frame = {0, 0, kLightBreakWidth, kLightBreakHeight};
  root.corner_radius = 12;

  LightBreakViews v{};
  View card = box(rgb(255, 255, 255), 12);
  card.frame = {0, 0, kLightBreakWidth, kLightBreakHeight};
  card.border = rgb(229, 231, 235);
  card.border_width = 1;
  v.card = views.add(platform::kRootView, card);

  v.title_label = views.add(v.card, make_label({}, rgb(17, 24, 39), TextAlign::Left));
  View badge = make_label({}, rgb(238, 119, 17), TextAlign::Left);
  badge.corner_radius = 6;
  v.badge_label = views.add(v.card, badge);
  v.timer_label = views.add(v.card, make_label({}, rgb(17, 24, 39), TextAlign::Center));
  View paused = box(rgb(254, 247, 238), 10);
  paused.border = rgb(250, 215, 166);
  paused.border_width = 1;
  v.paused_box = views.add(v.card, paused);
  View notice = make_label({}, rgb(185, 69, 9), TextAlign::Center);
  notice.max_lines = 2;
  v.paused_label = views.add(v.paused_box, notice);
  v.progress_track = views.add(v.card, box(rgb(243, 244, 246), 2));
  // A child of the track, so its frame is relative to the track and not to the card.
  v.progress_fill = views.add(v.progress_track, box(rgb(238, 119, 17), 2));

  View take = make_button(m_fonts.face("Inter-SemiBold", 13), 1);
  take.corner_radius = 8;
  take.background = rgb(238, 119, 17);
  take.text_color = rgb(255, 255, 255);
  v.take_break_button = views.add(v.card, take);
  View snooze = make_button(m_fonts.face("Inter-Medium", 13), 2);
  snooze.corner_radius = 8;
  snooze.border = rgb(209, 213, 219);
  snooze.border_width = 1;
  snooze.background = rgb(255, 255, 255);
  snooze.text_color = rgb(55, 65, 81);
  v.snooze_button = views.add(v.card, snooze);
  View skip = make_button(m_fonts.face("Inter-Medium", 12), 3);
  skip.corner_radius = 8;
  skip.text_color = rgb(107, 114, 128);
  v.skip_button = views.add(v.card, skip);
  View strict = make_label({}, rgb(220, 38, 38), TextAlign::Center);
  strict.background = rgb(254, 242, 242);
  strict.corner_radius = 6;
  strict.border = rgb(254, 202, 202);
  strict.border_width = 1;
  v.strict_label = views.add(v.card, strict);
  View close = make_button(m_fonts.face("Inter-Medium", 12), 4);
  close.corner_radius = 8;
  close.text_color = rgb(107, 114, 128);
  v.close_preview_top_button = views.add(v.card, close);
  // The same description is added a second time under its own id. Both buttons share one text, one
  // visibility flag and one action, and differ only in the frame the layout gives them.
  v.close_preview_bottom_button = views.add(v.card, close);

  // The handler keeps `this`, so the surface has to stay at the same address for as long as the
  // window can deliver clicks.
  m_window->set_click_handler([this](ViewId view) { on_click(view); });
  platform::PanelWindow* window = m_window.get();
  m_window->set_hover_handler([window](ViewId view, bool entered) { apply_hover(*window, view, entered); });
  // Set last, since a filled m_views is the sign that the panel is built: show tests it before
  // building and update before refreshing.
  m_views = v;
}

std::expected<void, std::string> LightBreakSurface::show(PanelAppHandle& handle, LightBreakPosition position,
                                                         const TimerState& timer, const AppSettings& settings,
                                                         bool preview) {
  // Comes before anything else because refresh picks Inter faces and measures the badge text with
  // one of them.
  if (auto registered = m_fonts.register_fonts(handle); !registered) {
    return std::unexpected(registered.error());
  }
  if (!m_views) {
    build(position);
  }
  // Remembered so that update, which is not told the mode, keeps laying out a preview as a
  // preview.
  m_preview = preview;
  const LightBreakViews& v = *m_views;
  platform::ViewTree& views = m_window->views();
  // Any state other than LongBreak is worded and coloured as a short break.
  const bool is_long = timer.state == BreakState::LongBreak;
  const std::string& locale = settings.locale;
  views[v.title_label].text =
      tr_for_locale(locale, is_long ? "overlay-long-break-title" : "overlay-short-break-title");
  views[v.badge_label].text = tr_for_locale(locale, is_long ? "overlay-long-break" : "overlay-short-break");
  views[v.paused_label].text = tr_for_locale(locale, "overlay-break-paused-by-activity");
  views[v.take_break_button].text = tr_for_locale(locale, "light-break-take-break");
  views[v.snooze_button].text = tr_for_locale(locale, "light-break-snooze");
  views[v.skip_button].text = tr_for_locale(locale, "overlay-skip-break");
  views[v.strict_label].text = upper_case(tr_for_locale(locale, "overlay-strict-mode"));
  views[v.close_preview_top_button].text = tr_for_locale(locale, "overlay-close-preview");
  views[v.close_preview_bottom_button].text = views[v.close_preview_top_button].text;

  views[v.badge_label].background = is_long ? rgb(239, 254, 251) : rgb(254, 247, 238);
  views[v.badge_label].text_color = is_long ? rgb(5, 200, 174) : rgb(238, 119, 17);

  // Has to follow the texts above, since the badge's width is measured from its text.
  refresh(timer, settings, preview);

  // Set in both directions, because the same views serve previews and real breaks: a preview's
  // disabled buttons must come back to life at the next real break. The take-break colour below is
  // restored for the same reason.
  for (ViewId button : {v.take_break_button, v.snooze_button, v.skip_button}) {
    views[button].enabled = !preview;
  }
  views[v.take_break_button].background = preview ? rgb(156, 163, 175) : rgb(238, 119, 17);

  // Worked out again at each showing, as the position setting or the screens may have changed
  // since the window was built.
  const PanelRect frame = light_break_frame(position, m_toolkit.screens());
  m_window->move_to({frame.x, frame.y});
  m_window->refresh();
  m_window->show();
  return {};
}

// Needs a built panel, since it dereferences m_views and m_window unchecked: show builds first and
// update returns early without one. It changes only the view tree, so the caller must follow it
// with the window's own refresh.
void LightBreakSurface::refresh(const TimerState& timer, const AppSettings& settings, bool preview) {
  const LightBreakViews& v = *m_views;
  platform::ViewTree& views = m_window->views();
  const LightBreakFlags flags = light_break_flags(timer, settings.break_discipline, preview);
  const bool paused = flags.paused_by_activity;

  views[v.title_label].font = m_fonts.face("Inter-SemiBold", 14);
  views[v.badge_label].font = m_fonts.face("Inter-Medium", 11);
  views[v.timer_label].font = m_fonts.face("Inter-Bold", paused ? 30 : 36);
  views[v.paused_label].font = m_fonts.face("Inter-Medium", paused ? 13 : 14);
  views[v.strict_label].font = m_fonts.face("Inter-SemiBold", 11);
  views[v.timer_label].text = countdown_text(timer.remaining_seconds);

  // A label fitted to its text keeps a little room on either side, as the badge was designed with.
  const double badge_text = m_toolkit.text_width(views[v.badge_label].text, views[v.badge_label].font) + 4;
  // The badge's font must be set before this point, because its measured width feeds the layout.
  const LightBreakLayout layout = layout_light_break(flags, badge_text);
  views[v.title_label].frame = on_card(layout.title);
  views[v.badge_label].frame = on_card(layout.badge);
  views[v.timer_label].frame = on_card(layout.timer);
  views[v.paused_box].frame = on_card(layout.paused_box);
  // The label lies inside the paused box, so it is flipped against the box's height; on_card would
  // use the card's height and misplace it.
  views[v.paused_label].frame = view_from_bottom_up(layout.paused_label, kPausedBoxHeight);
  views[v.progress_track].frame = on_card(layout.progress_track);
  views[v.take_break_button].frame = on_card(layout.take_break);
  // A view the layout gives no frame keeps its former one; whether it is seen depends on the
  // hidden flags below.
  const auto place = [&](ViewId view, const std::optional<PanelRect>& frame) {
    if (frame) {
      views[view].frame = on_card(*frame);
    }
  };
  place(v.snooze_button, layout.snooze);
  place(v.skip_button, layout.skip);
  place(v.strict_label, layout.strict_notice);
  place(v.close_preview_bottom_button, layout.close_preview_bottom);
  place(v.close_preview_top_button, layout.close_preview_top);
  // Visibility is written both ways on every refresh, so a changed discipline or pause state shows
  // or removes views on a panel already open.
  views[v.paused_box].hidden = !layout.paused_box_shown;
  views[v.snooze_button].hidden = !layout.snooze_shown;
  views[v.skip_button].hidden = !layout.skip_shown;
  views[v.strict_label].hidden = !layout.strict_shown;
  views[v.close_preview_top_button].hidden = !layout.close_preview_shown;
  views[v.close_preview_bottom_button].hidden = !layout.close_preview_shown;

  const double fill = light_break_fill_width(timer.remaining_seconds, timer.total_seconds, paused);
  views[v.progress_fill].frame = view_from_bottom_up({0, 0, fill, kTrackHeight}, kTrackHeight);
}

void LightBreakSurface::update(const TimerState& timer, const AppSettings& settings) {
  if (!m_views) {
    return;
  }
  // After a hide m_preview is false, so updates to a hidden panel lay it out as a real break.
  refresh(timer, settings, m_preview);
  m_window->refresh();
}

void LightBreakSurface::hide() {
  // There is no window before the first showing, so hiding then only clears the preview flag.
  if (m_window) {
    m_window->hide();
  }
  m_preview = false;
}

// Ids that belong to no button, such as the card or a label, fall through and do nothing.
void LightBreakSurface::on_click(ViewId view) {
  const LightBreakViews& v = *m_views;
  if (view == v.take_break_button) {
    on_take_full_break();
  } else if (view == v.snooze_button) {
    on_snooze();
  } else if (view == v.skip_button) {
    on_skip();
  } else if (view == v.close_preview_top_button || view == v.close_preview_bottom_button) {
    on_close_preview();
  }
}

void LightBreakSurface::on_take_full_break() {
  // Lock and shared handle are both held until the method returns, so the handle stays alive
  // through the calls below. With no handle set, the click does nothing and the panel stays up.
  auto lock = m_handle.lock();
  const std::shared_ptr<PanelAppHandle> handle = m_handle.held();
  if (!handle) {
    return;
  }
  log::debug(log::kLibTarget, "Light break: Take full break clicked");
  if (auto services = handle->services()) {
    // The kind of break is asked of the scheduler at the click, not taken from what the panel last
    // displayed.
    const bool is_long = services->scheduler->get_state().state == BreakState::LongBreak;
    handle->show_full_break(is_long);
  }
  hide();
}

void LightBreakSurface::on_snooze() {
  auto lock = m_handle.lock();
  const std::shared_ptr<PanelAppHandle> handle = m_handle.held();
  if (!handle) {
    return;
  }
  log::debug(log::kLibTarget, "Light break: Snooze clicked");
  if (auto services = handle->services()) {
    const AppSettings settings = services->settings();
    // Checked against the current settings, which may be stricter than when the button was last
    // laid out. A refusal returns before hide, so the panel stays.
    if (settings.break_discipline == BreakDiscipline::Strict) {
      log::debug(log::kLibTarget, "Light break: Snooze blocked by discipline mode");
      return;
    }
    // Multiplied in 64 bits and then capped: 5 minutes gives 300 seconds, while a product above
    // 4294967295 is passed as 4294967295 instead of wrapping round to a short snooze.
    const std::uint64_t seconds = std::uint64_t{settings.snooze_duration_minutes} * 60;
    // A refusal (no break is running) is dropped; the panel goes all the same.
    (void)services->scheduler->snooze_current_break(
        static_cast<std::uint32_t>(std::min<std::uint64_t>(seconds, UINT32_MAX)));
  }
  hide();
}

void LightBreakSurface::on_skip() {
  auto lock = m_handle.lock();
  const std::shared_ptr<PanelAppHandle> handle = m_handle.held();
  if (!handle) {
    return;
  }
  log::debug(log::kLibTarget, "Light break: Skip clicked");
  if (auto services = handle->services()) {
    // Tighter than the snooze rule: only Relaxed may skip, whereas snoozing is refused only under
    // Strict.
    if (services->settings().break_discipline != BreakDiscipline::Relaxed) {
      log::debug(log::kLibTarget, "Light break: Skip blocked by discipline mode");
      return;
    }
    // The scheduler answers what it gave up in the same step as the skip: a break that ran out just
    // before the click is then not recorded as both completed and skipped.
    auto skipped = services->scheduler->skip(SkipSource::BreakLight);
    // Nothing is recorded when the skip fails or no break was running. The kind comes from the
    // skip's own answer, because the scheduler's state has already moved on by now.
    if (skipped && skipped->was_running) {
      services->record_break(skipped->kind == BreakKind::Long ? BreakType::Long : BreakType::Short,
                             BreakOutcome::Skipped);
    }
  }
  // A skip also clears the toast and the cursor badge, which the snooze and full-break handlers
  // leave alone.
  hide();
  m_toast.hide();
  m_badge.stop();
}

// Needs no app handle and leaves the scheduler untouched, since closing a preview ends no break.
void LightBreakSurface::on_close_preview() {
  log::debug(log::kLibTarget, "Light break: Close preview clicked");
  hide();
}

}  // namespace halcyra
