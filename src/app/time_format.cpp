#include "app/time_format.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>

#include "core/json/record.h"

namespace halcyra {

const json::RecordSchema<TimeFormat>& TimeFormat::json_schema() {
  static const json::RecordSchema<TimeFormat> schema("TimeFormat",
                                                     {json::field("hourCycle", &TimeFormat::hour_cycle)});
  return schema;
}

HourCycle hour_cycle_of_time_format(std::string_view format) {
  for (std::size_t at = 0; at < format.size(); ++at) {
    if (format[at] != '%') {
      continue;
    }
    ++at;
    // glibc's flags and field width, then the alternative-era and alternative-digits modifiers.
    while (at < format.size() && (format[at] == '_' || format[at] == '-' || format[at] == '0' ||
                                  format[at] == '^' || format[at] == '#' || format[at] == '+')) {
      ++at;
    }
    while (at < format.size() && std::isdigit(static_cast<unsigned char>(format[at])) != 0) {
      ++at;
    }
    if (at < format.size() && (format[at] == 'E' || format[at] == 'O')) {
      ++at;
    }
    if (at >= format.size()) {
      break;
    }
    switch (format[at]) {
      case 'I':
      case 'l':
      case 'r':
        return HourCycle::H12;
      case 'H':
      case 'k':
      case 'T':
      case 'R':
        return HourCycle::H23;
      default:
        break;  // "%%" and every conversion that writes no hour
    }
  }
  return HourCycle::H23;
}

TimeFormat system_time_format() {
  // A locale object of its own rather than the process's: the process's LC_TIME may have been set by a
  // toolkit or by nobody, and changing it would touch every thread.
  locale_t time_locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (time_locale == static_cast<locale_t>(nullptr)) {
    return TimeFormat{};
  }
  const char* format = nl_langinfo_l(T_FMT, time_locale);
  TimeFormat result{hour_cycle_of_time_format(format == nullptr ? "" : format)};
  freelocale(time_locale);
  return result;
}

}  // namespace halcyra
