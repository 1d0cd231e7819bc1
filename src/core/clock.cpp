/*
 * Reads time from the machine's clocks or from a fake clock moved by hand, and turns instants into
 * calendar fields. The fake clock keeps a monotonic time, a UTC time and an offset under one
 * mutex; sleepers wait on the monotonic time alone, and local time is computed from the other two
 * at each read. One condition variable serves both directions: advancing wakes sleepers, and a new
 * sleeper wakes whoever waits for sleepers.
 */
#include "core/clock.h"

#include <fmt/format.h>

#include <ctime>

namespace halcyra {
namespace {

LocalDateTime from_tm(const std::tm& tm) {
  LocalDateTime local;
  // std::tm counts years from 1900 and months from 0, so 126 and 2 become March 2026.
  local.date = std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                           std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                           std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
  local.weekday = std::chrono::weekday{std::chrono::sys_days{local.date}};
  local.hour = tm.tm_hour;
  local.minute = tm.tm_min;
  local.second = tm.tm_sec;
  return local;
}

LocalDateTime from_sys_seconds(std::chrono::sys_seconds time) {
  // Floor rounds toward the past, so the time of day is not negative even before 1970: one second
  // before the epoch is 23:59:59 on 1969-12-31.
  auto days = std::chrono::floor<std::chrono::days>(time);
  std::chrono::hh_mm_ss hms{time - days};
  LocalDateTime local;
  local.date = std::chrono::year_month_day{days};
  local.weekday = std::chrono::weekday{days};
  local.hour = static_cast<int>(hms.hours().count());
  local.minute = static_cast<int>(hms.minutes().count());
  local.second = static_cast<int>(hms.seconds().count());
  return local;
}

class SystemClock final : public Clock {
 public:
  MonoTime now() const override { return std::chrono::steady_clock::now(); }
  UtcTime utc_now() const override { return std::chrono::system_clock::now(); }

  LocalDateTime local_now() const override {
    std::time_t t = std::chrono::system_clock::to_time_t(utc_now());
    std::tm tm{};
    localtime_r(&t, &tm);
    return from_tm(tm);
  }

  bool sleep_until(MonoTime deadline, std::stop_token stop) const override {
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    // The predicate is never true, so a spurious wake-up goes back to waiting and only the
    // deadline or the stop token ends the wait.
    cv.wait_until(lock, stop, deadline, [] { return false; });
    return !stop.stop_requested();
  }
};

}  // namespace

std::string date_text(std::chrono::year_month_day date) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::string LocalDateTime::date_text() const {
  return halcyra::date_text(date);
}

std::chrono::year_month_day utc_date(UtcTime time) {
  return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(time)};
}

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

FakeClock::FakeClock()
    : FakeClock(std::chrono::sys_days{std::chrono::year{2026} / 3 / 2} + std::chrono::hours{9}) {}

FakeClock::FakeClock(UtcTime start, std::chrono::minutes utc_offset)
    : m_mono(MonoTime{} + std::chrono::hours{1000}), m_utc(start), m_offset(utc_offset) {}

MonoTime FakeClock::now() const {
  std::lock_guard lock(m_mutex);
  return m_mono;
}

UtcTime FakeClock::utc_now() const {
  std::lock_guard lock(m_mutex);
  return m_utc;
}

LocalDateTime FakeClock::local_now() const {
  std::lock_guard lock(m_mutex);
  return from_sys_seconds(std::chrono::floor<std::chrono::seconds>(m_utc) + m_offset);
}

bool FakeClock::sleep_until(MonoTime deadline, std::stop_token stop) const {
  std::unique_lock lock(m_mutex);
  // The set allows equal deadlines, and erasing by iterator below removes this thread's entry
  // only, not another sleeper's with the same deadline.
  auto entry = m_sleepers.insert(deadline);
  m_changed.notify_all();
  bool reached = m_changed.wait(lock, stop, [&] { return m_mono >= deadline; });
  m_sleepers.erase(entry);
  return reached && !stop.stop_requested();
}

void FakeClock::advance(std::chrono::nanoseconds duration) {
  {
    std::lock_guard lock(m_mutex);
    m_mono += duration;
    m_utc += std::chrono::duration_cast<UtcTime::duration>(duration);
  }
  m_changed.notify_all();
}

void FakeClock::set_utc(UtcTime time) {
  std::lock_guard lock(m_mutex);
  // No notification is needed, since the waits on m_changed look at m_mono and not at the wall
  // clock.
  m_utc = time;
}

void FakeClock::set_utc_offset(std::chrono::minutes offset) {
  std::lock_guard lock(m_mutex);
  m_offset = offset;
}

void FakeClock::set_local(std::chrono::year_month_day date, int hour, int minute, int second) {
  std::lock_guard lock(m_mutex);
  auto local = std::chrono::sys_days{date} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
               std::chrono::seconds{second};
  // Inverse of local_now: with an offset of 120 minutes, local 09:00 is stored as 07:00 UTC.
  m_utc = local - m_offset;
}

bool FakeClock::wait_for_sleepers(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, timeout, [&] {
    // Entries at or before the current time are left out, since a sleeper already due may not have
    // erased its own yet: at time 10, deadlines 10, 20 and 20 count as 2.
    auto ahead = std::distance(m_sleepers.upper_bound(m_mono), m_sleepers.end());
    return ahead >= count;
  });
}

}  // namespace halcyra
