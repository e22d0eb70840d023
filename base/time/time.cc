/*
 * Out-of-line conversions of Time and TimeDelta. Unit conversions divide the microsecond count;
 * Unix conversions shift by the 1601-to-1970 offset and refuse overflow and times before 1601. The
 * calendar functions forward to the private FromFields and ToFields with a flag choosing local
 * time or UTC.
 */
#include "base/time/time.h"

#include <cmath>
#include <limits>

namespace base {

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

}  // namespace

namespace time_internal {

// A negative sum is a time before 1601 and is refused; for example, us_since_unix_epoch =
// -kUnixEpochOffset - 1 gives -1 and false.
bool UnixMicrosecondsToTimeValue(int64_t us_since_unix_epoch, int64_t* value) {
  int64_t sum;
  if (__builtin_add_overflow(us_since_unix_epoch, Time::kUnixEpochOffset,
                             &sum) ||
      sum < 0) {
    return false;
  }
  *value = sum;
  return true;
}

}  // namespace time_internal

// static
TimeDelta TimeDelta::FromMilliseconds(int64_t ms) {
  int64_t us;
  // Example: ms = 9223372036854776 overflows when multiplied by 1000, so the result is the largest
  // duration; a negative ms that overflows gives the smallest.
  if (__builtin_mul_overflow(ms, Time::kMicrosecondsPerMillisecond, &us))
    return TimeDelta(ms < 0 ? kInt64Min : kInt64Max);
  return TimeDelta(us);
}

int64_t TimeDelta::InDays() const {
  // C++ division truncates toward zero, so -90 minutes (-5400000000 us) gives -1 hour, not -2.
  return delta_ / Time::kMicrosecondsPerDay;
}

int64_t TimeDelta::InHours() const {
  return delta_ / Time::kMicrosecondsPerHour;
}

int64_t TimeDelta::InMinutes() const {
  return delta_ / Time::kMicrosecondsPerMinute;
}

int64_t TimeDelta::InSeconds() const {
  return delta_ / Time::kMicrosecondsPerSecond;
}

int64_t TimeDelta::InMilliseconds() const {
  return delta_ / Time::kMicrosecondsPerMillisecond;
}

double TimeDelta::InSecondsF() const {
  return static_cast<double>(delta_) / Time::kMicrosecondsPerSecond;
}

double TimeDelta::InMillisecondsF() const {
  return static_cast<double>(delta_) / Time::kMicrosecondsPerMillisecond;
}

// static
Time Time::FromUnixSeconds(int64_t seconds) {
  // 0 maps to the null time instead of the Unix epoch, mirroring ToUnixSeconds, which turns the
  // null time into 0.
  if (seconds == 0)
    return Time();
  int64_t us;
  int64_t value;
  if (__builtin_mul_overflow(seconds, kMicrosecondsPerSecond, &us) ||
      !time_internal::UnixMicrosecondsToTimeValue(us, &value)) {
    return Time();
  }
  return Time(value);
}

int64_t Time::ToUnixSeconds() const {
  if (is_null())
    return 0;
  // Truncation toward zero rounds times before 1970 upward: 1.5 s before the epoch gives -1.
  return (us_ - kUnixEpochOffset) / kMicrosecondsPerSecond;
}

// static
Time Time::FromSecondsF(double seconds) {
  // Whole microseconds are taken before the epoch offset is added, in
  // integers: in a double the sum would already have lost microseconds for
  // any present-day time.
  const double us = std::floor(seconds * kMicrosecondsPerSecond);
  // 2^63 is exact as a double; the comparisons are false for NaN.
  constexpr double kTwoToThe63 = 9223372036854775808.0;
  // The range is checked before the cast because converting an out-of-range double to int64_t is
  // undefined behaviour.
  if (!(us >= -kTwoToThe63 && us < kTwoToThe63))
    return Time();
  int64_t value;
  if (!time_internal::UnixMicrosecondsToTimeValue(static_cast<int64_t>(us),
                                                  &value))
    return Time();
  return Time(value);
}

double Time::ToSecondsF() const {
  if (is_null())
    return 0.0;
  // The null time and the Unix epoch both give 0.0.
  return static_cast<double>(us_ - kUnixEpochOffset) / kMicrosecondsPerSecond;
}

// static
Time Time::FromUTCFields(const Fields& fields) {
  return FromFields(false, fields);
}

// static
Time Time::FromLocalFields(const Fields& fields) {
  return FromFields(true, fields);
}

void Time::ToUTCFields(Fields* fields) const {
  ToFields(false, fields);
}

void Time::ToLocalFields(Fields* fields) const {
  ToFields(true, fields);
}

// Only the time-of-day fields are zeroed; year, month and day are kept, and FromLocalFields
// ignores the day_of_week left as read.
Time Time::StartOfLocalDay() const {
  Fields fields;
  ToLocalFields(&fields);
  fields.hour = 0;
  fields.minute = 0;
  fields.second = 0;
  fields.millisecond = 0;
  return FromLocalFields(fields);
}

}  // namespace base
