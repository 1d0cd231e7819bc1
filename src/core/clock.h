#pragma once

// Every read of the time goes through a Clock, so that tests can step a fake one instead of sleeping.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>

namespace halcyra {

using MonoTime = std::chrono::steady_clock::time_point;
using UtcTime = std::chrono::system_clock::time_point;

// A wall-clock reading in the user's time zone.
struct LocalDateTime {
  std::chrono::year_month_day date;
  std::chrono::weekday weekday;  // weekday of `date`
  int hour = 0;                  // 0-23
  int minute = 0;                // 0-59
  int second = 0;                // 0-60

  int minutes_since_midnight() const { return hour * 60 + minute; }
  // "%Y-%m-%d"
  std::string date_text() const;
};

// "%Y-%m-%d" of a calendar date.
std::string date_text(std::chrono::year_month_day date);
// The UTC calendar date of an instant.
std::chrono::year_month_day utc_date(UtcTime time);

class Clock {
 public:
  virtual ~Clock() = default;

  virtual MonoTime now() const = 0;
  virtual UtcTime utc_now() const = 0;
  virtual LocalDateTime local_now() const = 0;

  // Blocks until the monotonic clock reaches `deadline` or `stop` is requested; false when stopped.
  virtual bool sleep_until(MonoTime deadline, std::stop_token stop) const = 0;
  bool sleep_for(std::chrono::nanoseconds duration, std::stop_token stop) const {
    return sleep_until(now() + duration, std::move(stop));
  }

  // The real clock of the machine.
  static Clock& system();
};

// A clock that moves only when a test says so. Sleepers wake when the fake time passes their deadline.
class FakeClock final : public Clock {
 public:
  // Starts at 2026-03-02 09:00:00 UTC (a Monday), local time equal to UTC.
  FakeClock();
  explicit FakeClock(UtcTime start, std::chrono::minutes utc_offset = std::chrono::minutes{0});

  MonoTime now() const override;
  UtcTime utc_now() const override;
  LocalDateTime local_now() const override;
  bool sleep_until(MonoTime deadline, std::stop_token stop) const override;

  // Moves both the monotonic and the wall clock forward.
  void advance(std::chrono::nanoseconds duration);
  // Moves only the wall clock (as when the user changes the system time).
  void set_utc(UtcTime time);
  void set_utc_offset(std::chrono::minutes offset);
  // Sets the wall clock so that the local time is the given one (offset unchanged).
  void set_local(std::chrono::year_month_day date, int hour, int minute, int second = 0);

  // Waits (really, bounded by `timeout`) until at least `count` threads sleep on this clock with a
  // deadline still ahead; lets a test advance time only once a loop under test waits for it. False on
  // time-out.
  bool wait_for_sleepers(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable_any m_changed;
  MonoTime m_mono;
  UtcTime m_utc;
  std::chrono::minutes m_offset;
  mutable std::multiset<MonoTime> m_sleepers;  // deadlines of the sleeping threads
};

}  // namespace halcyra
