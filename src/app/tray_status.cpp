/*
 * Computes the texts the tray shows from a reading of the program's state, without touching the
 * icon. The time to each kind of break comes from walking forward through the coming work and
 * break phases and adding up their lengths. compute_tray_status runs that walk once for short and
 * once for long breaks, then uses both results for the menu lines and for the title. The only
 * state kept between calls is a per-thread copy of the last locale's texts.
 */
#include "app/tray_status.h"

#include <fmt/format.h>

#include "engine/daily_limit.h"
#include "i18n/translate.h"

namespace halcyra {
namespace {

// Bounds the walk. Work and break phases alternate, so 100 phases look at most 50 work phases
// ahead; a break kind that first comes later than that counts as having no time.
constexpr int kMaxPhases = 100;

enum class Phase : std::uint8_t { Work, ShortBreak, LongBreak };

std::string_view compact_label_id(BreakKind kind) {
  return kind == BreakKind::Short ? "tray-label-short-compact" : "tray-label-long-compact";
}

// Minutes are not split into hours and seconds always take two digits: 3725 seconds give "62:05"
// after the label.
std::string compact_label(const LocaleTexts& texts, BreakKind kind, std::uint32_t seconds) {
  return fmt::format("{} {}:{:02}", texts.tr(compact_label_id(kind)), seconds / 60, seconds % 60);
}

}  // namespace

// With 600 seconds of work left, 5-minute short breaks, 25-minute work phases, a short break
// coming and a long one after it, the short break is 600 seconds away and the long one 600 + 300 +
// 1500 = 2400. While a break of the target kind is running, the answer is the time left in that
// break.
std::optional<std::uint32_t> seconds_until_next_break(const TimerState& state, const BreakConfig& config,
                                                      BreakKind target) {
  Phase phase = Phase::Work;
  switch (state.state) {
    case BreakState::Idle:
    case BreakState::DailyLimitReached:
      return std::nullopt;
    // A posture reminder or a warning does not interrupt the work phase here: the remaining
    // seconds still count as work left before the break.
    case BreakState::Working:
    case BreakState::PostureReminder:
    case BreakState::PreBreakWarning:
      phase = Phase::Work;
      break;
    case BreakState::ShortBreak:
      phase = Phase::ShortBreak;
      break;
    case BreakState::LongBreak:
      phase = Phase::LongBreak;
      break;
  }
  const std::uint32_t work = minutes_to_seconds(config.work_minutes);
  const std::uint32_t short_break = minutes_to_seconds(config.short_break_minutes);
  const std::uint32_t long_break = minutes_to_seconds(config.long_break_minutes);

  // Zero means no long breaks, and it is answered here so that coming_break_kind is not called
  // with it. If a long break is running all the same, a full work phase follows before the short
  // one: 60 seconds left and 25 minutes of work give 1560.
  if (config.breaks_until_long == 0) {
    if (target == BreakKind::Long) {
      return std::nullopt;
    }
    return phase == Phase::LongBreak ? saturating_add_u32(state.remaining_seconds, work)
                                     : state.remaining_seconds;
  }

  // Only the first phase is partly over and uses the remaining seconds; each later one gets its
  // full configured length.
  std::uint32_t left_in_phase = state.remaining_seconds;
  std::uint32_t completed = state.breaks_completed;
  std::uint32_t total = 0;
  for (int visited = 0; visited < kMaxPhases; ++visited) {
    if (phase == Phase::Work) {
      const BreakKind coming = coming_break_kind(completed, config.breaks_until_long);
      if (coming == target) {
        return saturating_add_u32(total, left_in_phase);
      }
      total = saturating_add_u32(total, left_in_phase);
      phase = coming == BreakKind::Long ? Phase::LongBreak : Phase::ShortBreak;
      left_in_phase = coming == BreakKind::Long ? long_break : short_break;
    } else {
      // A running break is not yet in the completed count. It is added when the walk leaves the
      // break, so the next work phase picks its coming break from the raised count.
      const BreakKind running = phase == Phase::LongBreak ? BreakKind::Long : BreakKind::Short;
      if (running == target) {
        return saturating_add_u32(total, left_in_phase);
      }
      total = saturating_add_u32(total, left_in_phase);
      // The count saturates like the scheduler's, so a walk from the largest count cannot wrap to 0.
      completed = completed == UINT32_MAX ? completed : completed + 1;
      phase = Phase::Work;
      left_in_phase = work;
    }
  }
  // Reached when the target kind did not come up within the limit.
  return std::nullopt;
}

// Builds the locale's texts anew on each call, unlike compute_tray_status, which keeps them.
std::string compact_break_label(std::string_view locale, BreakKind kind, std::uint32_t seconds) {
  return compact_label(LocaleTexts(locale), kind, seconds);
}

// Leftover seconds are cut off, not rounded: 5399 seconds give "1h 29m".
std::string hours_minutes_text(std::uint64_t seconds) {
  return fmt::format("{}h {}m", seconds / 3600, seconds % 3600 / 60);
}

// The comparison comes first because the unsigned subtraction would wrap once more than the limit
// has been worked. A limit of 28800 seconds with 27000 worked leaves 1800; at or past the limit
// the answer is 0.
std::uint32_t clock_out_seconds_left(float daily_limit_hours, std::uint64_t worked_seconds) {
  const std::uint64_t limit = daily_limit_seconds(daily_limit_hours);
  return limit > worked_seconds ? saturate_u32(limit - worked_seconds) : 0;
}

namespace {

// The texts of the locale, parsed again only when the locale changes: the tray asks every second.
const LocaleTexts& locale_texts(const std::string& locale) {
  // One cache per thread needs no lock. The returned reference holds only until the same thread
  // asks for another locale.
  thread_local std::string cached_locale;
  thread_local std::optional<LocaleTexts> cached;
  if (!cached || cached_locale != locale) {
    // The texts are built before the name is stored, so if building them throws, the cache is left
    // empty and the next call tries again.
    cached.emplace(locale);
    cached_locale = locale;
  }
  return *cached;
}

}  // namespace

TrayStatus compute_tray_status(const std::optional<TrayReading>& reading) {
  TrayStatus status;
  if (!reading) {
    // Copied from one string rather than assigned from "-": g++ 12 at -O3 reports a false -Wrestrict for
    // assigning a literal here.
    const std::string dash(1, '-');
    status.short_line = status.long_line = status.posture_line = status.work_today_line = dash;
    return status;
  }
  const TrayReading& r = *reading;
  const LocaleTexts& texts = locale_texts(r.locale);

  status.in_meeting = r.in_meeting;
  if (r.in_meeting) {
    status.meeting_line = "🎥 " + texts.tr("tray-meeting-active");
  }
  status.pause_resume_text = texts.tr(r.timer.is_paused ? "tray-resume" : "tray-pause");
  status.no_interruptions_text =
      texts.tr(r.no_interruptions ? "tray-disable-no-interruptions" : "tray-enable-no-interruptions");

  const auto next_short = seconds_until_next_break(r.timer, r.config, BreakKind::Short);
  const auto next_long = seconds_until_next_break(r.timer, r.config, BreakKind::Long);

  status.short_line = texts.timer_label("tray-next-short", next_short);
  status.long_line = texts.timer_label("tray-next-long", next_long);
  status.posture_line = texts.timer_label("posture-reminder", r.posture_remaining);
  status.work_today_line =
      texts.tr("tray-work-today", {{"time", hours_minutes_text(r.worked_today_seconds)}});
  // With the limit off the line stays empty, which makes apply_tray_status remove it. Once the
  // limit is used up the text still shows 0h 0m, so the line remains.
  if (r.daily_limit_enabled) {
    const std::uint32_t left = clock_out_seconds_left(r.daily_limit_hours, r.worked_today_seconds);
    status.clock_out_line = texts.tr("tray-clock-out", {{"time", hours_minutes_text(left)}});
  }

  // The first match wins: a meeting, then No Interruptions, then the sooner break. A tie goes to
  // the short break, and 300 seconds to a short one against 1800 to a long one shows the short
  // label with "5:00". With neither break ahead, as when idle, no title is set here.
  if (r.in_meeting) {
    status.title = "🎥 " + texts.tr("tray-meeting-short");
  } else if (r.no_interruptions) {
    status.title = "🌙 " + texts.tr("tray-no-interruptions-short");
  } else if (next_short && (!next_long || *next_short <= *next_long)) {
    status.title = compact_label(texts, BreakKind::Short, *next_short);
  } else if (next_long) {
    status.title = compact_label(texts, BreakKind::Long, *next_long);
  }
  return status;
}

}  // namespace halcyra
