#pragma once

// Instants as the statistics file writes them: RFC 3339 text in UTC with the suffix "Z" and only as many
// fraction digits as the value needs ("2026-03-02T09:00:00Z", "...:00.500Z"). Reading takes any RFC 3339
// date-time with any offset and converts it to UTC.
//
// The instant is kept as whole seconds plus nanoseconds rather than as a nanosecond count, because a
// nanosecond count runs out in the year 2262 while the text form reaches to the year 9999.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/json/declare.h"

namespace halcyra {

struct UtcTimestamp {
  std::chrono::sys_seconds whole{};  // the instant rounded down to its second
  std::uint32_t nanos = 0;           // the rest: 0 to 999'999'999

  static UtcTimestamp from(UtcTime time);

  // The UTC calendar date of the instant.
  std::chrono::year_month_day date() const;

  auto operator<=>(const UtcTimestamp&) const = default;
};

// Seconds since the epoch of the earliest and latest instants that RFC 3339 text can hold in UTC
// (0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z).
std::chrono::sys_seconds earliest_rfc3339_second();
std::chrono::sys_seconds latest_rfc3339_second();

std::string format_rfc3339(const UtcTimestamp& time);

// None when the text is not an RFC 3339 date-time, or when the instant it names lies outside the years
// that the UTC text form can write back (an offset can move 0000-01-01 into the year before).
std::optional<UtcTimestamp> parse_rfc3339(std::string_view text);

}  // namespace halcyra

template <>
struct halcyra::json::Traits<halcyra::UtcTimestamp> {
  static Result<UtcTimestamp> read(Source& source);
  static void write(Writer& writer, const UtcTimestamp& value);
};
