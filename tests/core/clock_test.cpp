/*
 * Checks that the fake clock keeps utc, local and monotonic time in step when it is advanced or
 * set, and that the system clock's local time stays near utc.
 */
#include "core/clock.h"

#include <gtest/gtest.h>

namespace halcyra {
namespace {

using namespace std::chrono;

TEST(FakeClockTest, LocalTimeFollowsTheOffsetAndAdvance) {
  // 23:30 utc plus 60 minutes is 00:30 local, already in the next year.
  FakeClock clock(sys_days{year{2026} / 12 / 31} + hours{23} + minutes{30}, minutes{60});
  LocalDateTime local = clock.local_now();
  EXPECT_EQ(local.date_text(), "2027-01-01");
  EXPECT_EQ(local.hour, 0);
  EXPECT_EQ(local.minute, 30);
  EXPECT_EQ(local.weekday, Friday);
  EXPECT_EQ(date_text(utc_date(clock.utc_now())), "2026-12-31");

  MonoTime before = clock.now();
  clock.advance(minutes{45});
  EXPECT_EQ(clock.now() - before, minutes{45});
  // 00:30 plus 45 minutes is 01:15, or 75 minutes.
  EXPECT_EQ(clock.local_now().minutes_since_midnight(), 75);
}

TEST(FakeClockTest, SetLocalKeepsTheOffset) {
  FakeClock clock;
  clock.set_utc_offset(minutes{-300});
  clock.set_local(year{2026} / 3 / 7, 22, 15);
  EXPECT_EQ(clock.local_now().weekday, Saturday);
  EXPECT_EQ(clock.local_now().minutes_since_midnight(), 22 * 60 + 15);
  // 22:15 local at -300 minutes is 03:15 utc the next day.
  EXPECT_EQ(date_text(utc_date(clock.utc_now())), "2026-03-08");
}

TEST(SystemClockTest, LocalAndUtcAgreeOnTheMinuteWithinADay) {
  const Clock& clock = Clock::system();
  LocalDateTime local = clock.local_now();
  EXPECT_GE(local.hour, 0);
  EXPECT_LT(local.hour, 24);
  auto utc = clock.utc_now();
  auto local_as_utc = sys_days{local.date} + hours{local.hour} + minutes{local.minute};
  // Time zones reach at most 14 hours from utc.
  EXPECT_LT(abs(duration_cast<hours>(local_as_utc - floor<minutes>(utc)).count()), 15);
}

}  // namespace
}  // namespace halcyra
