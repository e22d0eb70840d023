#include <time.h>

#include "base/core/logging.h"
#include "base/time/time.h"

// The wall clock and the calendar conversions where Windows is not: the
// system's real-time clock, read on every call, and the C library's
// calendar. The millisecond and performance-counter clocks and the
// power-state following of the tick clock are Windows's alone.

namespace base {

// static
Time Time::Now() {
  return NowResynced();
}

// static
Time Time::NowResynced() {
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  return Time(kUnixEpochOffset + int64_t{now.tv_sec} * kMicrosecondsPerSecond +
              now.tv_nsec / 1000);
}

namespace {

// The range of the platform's calendar records on Windows (SYSTEMTIME), so
// that both platforms accept the same fields.
bool FieldsInRange(const Time::Fields& fields) {
  static const int kDaysInMonth[] = {31, 29, 31, 30, 31, 30,
                                     31, 31, 30, 31, 30, 31};
  return fields.year >= 1601 && fields.year <= 30827 && fields.month >= 1 &&
         fields.month <= 12 && fields.day_of_month >= 1 &&
         fields.day_of_month <= kDaysInMonth[fields.month - 1] &&
         fields.hour >= 0 && fields.hour <= 23 && fields.minute >= 0 &&
         fields.minute <= 59 && fields.second >= 0 && fields.second <= 59 &&
         fields.millisecond >= 0 && fields.millisecond <= 999;
}

}  // namespace

// static
Time Time::FromFields(bool is_local, const Fields& fields) {
  if (!FieldsInRange(fields)) {
    NOTREACHED() << "Unable to convert time";
    return Time();
  }
  tm calendar = {};
  calendar.tm_year = fields.year - 1900;
  calendar.tm_mon = fields.month - 1;
  calendar.tm_mday = fields.day_of_month;
  calendar.tm_hour = fields.hour;
  calendar.tm_min = fields.minute;
  calendar.tm_sec = fields.second;
  calendar.tm_isdst = -1;
  const time_t seconds = is_local ? mktime(&calendar) : timegm(&calendar);
  // A 29th of February outside a leap year moves on to March there.
  if (calendar.tm_mday != fields.day_of_month) {
    NOTREACHED() << "Unable to convert time";
    return Time();
  }
  return Time(kUnixEpochOffset + int64_t{seconds} * kMicrosecondsPerSecond +
              int64_t{fields.millisecond} * kMicrosecondsPerMillisecond);
}

void Time::ToFields(bool is_local, Fields* fields) const {
  const int64_t unix_us = us_ - kUnixEpochOffset;
  int64_t seconds = unix_us / kMicrosecondsPerSecond;
  int64_t rest = unix_us % kMicrosecondsPerSecond;
  if (rest < 0) {
    rest += kMicrosecondsPerSecond;
    --seconds;
  }
  const time_t whole = static_cast<time_t>(seconds);
  tm calendar = {};
  if (us_ < 0 ||
      !(is_local ? localtime_r(&whole, &calendar)
                 : gmtime_r(&whole, &calendar)) ||
      calendar.tm_year + 1900 > 30827) {
    NOTREACHED() << "Unable to convert time, don't know why";
    *fields = Fields();
    return;
  }
  fields->year = calendar.tm_year + 1900;
  fields->month = calendar.tm_mon + 1;
  fields->day_of_week = calendar.tm_wday;
  fields->day_of_month = calendar.tm_mday;
  fields->hour = calendar.tm_hour;
  fields->minute = calendar.tm_min;
  fields->second = calendar.tm_sec;
  fields->millisecond = static_cast<int>(rest / kMicrosecondsPerMillisecond);
}

}  // namespace base
