/*
 * Converts instants between the clock's time, a split form of whole seconds plus nanoseconds, and
 * RFC 3339 text, and plugs that text into the JSON layer. Parsing consumes a view from the front
 * through two small helpers, checks the fields, applies the offset and refuses a result outside
 * the years 0000 to 9999. Formatting writes UTC, and within those years its text parses back to
 * the same value. The JSON reader and writer go through these same two functions.
 */
#include "statistics/utc_timestamp.h"

#include <fmt/format.h>

#include "core/json/record.h"

namespace halcyra {
namespace {

using namespace std::chrono;

constexpr std::string_view kExpected = "an RFC 3339 date-time";

// Reads exactly `count` decimal digits from the front of `text`.
std::optional<int> take_digits(std::string_view& text, std::size_t count) {
  if (text.size() < count) {
    return std::nullopt;
  }
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = text[i];
    // Signs and spaces are refused too, so "+5" does not pass as a two-digit field.
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  // Consumed only after every digit has passed, so a failed call leaves the view where it was.
  text.remove_prefix(count);
  return value;
}

// Consumes one character when it is among `allowed`; otherwise, and on empty text, the view stays
// as it is.
bool take_char(std::string_view& text, std::string_view allowed) {
  if (text.empty() || allowed.find(text.front()) == std::string_view::npos) {
    return false;
  }
  text.remove_prefix(1);
  return true;
}

}  // namespace

UtcTimestamp UtcTimestamp::from(UtcTime time) {
  // floor rounds towards the past also before 1970, so the rest is never negative: -0.25 s becomes
  // whole -1 and 750'000'000 nanoseconds.
  auto whole = floor<seconds>(time);
  return {sys_seconds{whole.time_since_epoch()},
          static_cast<std::uint32_t>(duration_cast<nanoseconds>(time - whole).count())};
}

year_month_day UtcTimestamp::date() const {
  return year_month_day{floor<days>(whole)};
}

sys_seconds earliest_rfc3339_second() {
  return sys_days{year{0} / January / 1};
}

sys_seconds latest_rfc3339_second() {
  return sys_days{year{9999} / December / 31} + hours{23} + minutes{59} + seconds{59};
}

std::string format_rfc3339(const UtcTimestamp& time) {
  auto day = floor<days>(time.whole);
  year_month_day date{day};
  hh_mm_ss clock{time.whole - day};
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                 static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                 clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  std::uint32_t nanos = time.nanos;
  if (nanos != 0) {
    // Takes the shortest of three, six or nine digits that loses nothing: 500'000'000 gives ".500"
    // and 1'500'000 gives ".001500".
    if (nanos % 1'000'000 == 0) {
      text += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      text += fmt::format(".{:06}", nanos / 1'000);
    } else {
      text += fmt::format(".{:09}", nanos);
    }
  }
  text += 'Z';
  return text;
}

std::optional<UtcTimestamp> parse_rfc3339(std::string_view text) {
  auto year_value = take_digits(text, 4);
  if (!year_value || !take_char(text, "-")) {
    return std::nullopt;
  }
  auto month_value = take_digits(text, 2);
  if (!month_value || !take_char(text, "-")) {
    return std::nullopt;
  }
  auto day_value = take_digits(text, 2);
  if (!day_value || !take_char(text, "Tt")) {
    return std::nullopt;
  }
  auto hour = take_digits(text, 2);
  if (!hour || !take_char(text, ":")) {
    return std::nullopt;
  }
  auto minute = take_digits(text, 2);
  if (!minute || !take_char(text, ":")) {
    return std::nullopt;
  }
  auto second = take_digits(text, 2);
  if (!second) {
    return std::nullopt;
  }

  // Building the date checks nothing; ok() below refuses month 13 or 30 February.
  year_month_day date{year{*year_value}, month{static_cast<unsigned>(*month_value)},
                      day{static_cast<unsigned>(*day_value)}};
  // Second 60 is a leap second; it is kept as the first second of the next minute.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }

  std::uint32_t nanos = 0;
  if (take_char(text, ".")) {
    std::size_t digits = 0;
    // The weight of the first fraction digit: ".25" adds 2 × 100'000'000 and 5 × 10'000'000, which
    // is 250'000'000.
    std::uint32_t scale = 100'000'000;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
      // Digits beyond nanoseconds cannot be kept; they are read and dropped.
      if (digits < 9) {
        nanos += static_cast<std::uint32_t>(text.front() - '0') * scale;
        scale /= 10;
      }
      ++digits;
      text.remove_prefix(1);
    }
    // A point needs at least one digit after it, so "09:00:00.Z" is refused.
    if (digits == 0) {
      return std::nullopt;
    }
  }

  seconds offset{0};
  if (!take_char(text, "Zz")) {
    if (text.empty()) {
      return std::nullopt;
    }
    // The sign must be noted before take_char removes it; the check above makes front() valid.
    const bool negative = text.front() == '-';
    if (!take_char(text, "+-")) {
      return std::nullopt;
    }
    auto offset_hours = take_digits(text, 2);
    if (!offset_hours || !take_char(text, ":")) {
      return std::nullopt;
    }
    auto offset_minutes = take_digits(text, 2);
    if (!offset_minutes || *offset_hours > 23 || *offset_minutes > 59) {
      return std::nullopt;
    }
    offset = hours{*offset_hours} + minutes{*offset_minutes};
    if (negative) {
      offset = -offset;
    }
  }
  if (!text.empty()) {
    return std::nullopt;
  }

  // Local time is ahead of UTC by the offset, hence the subtraction: 10:00:00+02:00 is 08:00:00Z.
  // Plain addition carries second 60 over, so 23:59:60 becomes midnight of the next day.
  sys_seconds instant = sys_days{date} + hours{*hour} + minutes{*minute} + seconds{*second} - offset;
  // Tested on the final instant, since the offset or a leap second can cross the limit:
  // 9999-12-31T23:59:60Z is refused.
  if (instant < earliest_rfc3339_second() || instant > latest_rfc3339_second()) {
    return std::nullopt;
  }
  return UtcTimestamp{instant, nanos};
}

}  // namespace halcyra

namespace halcyra::json {

Result<UtcTimestamp> Traits<UtcTimestamp>::read(Source& source) {
  auto kind = source.peek();
  if (!kind) {
    return std::unexpected(kind.error());
  }
  // std::get below throws for any other alternative, so only a string may pass.
  if (*kind != Kind::String) {
    return std::unexpected(source.invalid_type(kExpected));
  }
  auto scalar = source.read_scalar();
  if (!scalar) {
    return std::unexpected(scalar.error());
  }
  auto parsed = parse_rfc3339(std::get<std::string>(*scalar));
  if (!parsed) {
    return std::unexpected(source.error(invalid_value_message(describe(*scalar), kExpected)));
  }
  return *parsed;
}

void Traits<UtcTimestamp>::write(Writer& writer, const UtcTimestamp& value) {
  writer.string(format_rfc3339(value));
}

}  // namespace halcyra::json
