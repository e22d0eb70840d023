#include "base/time/time.h"

#include <prtime.h>

#include <string>

#include "base/core/codepage_conversions.h"
#include "base/core/logging.h"

// Parsing time strings is the one use of NSPR, kept in a file of its own:
// a program that never parses a time string links none of NSPR, nor the
// socket and multimedia-timer libraries that NSPR imports and that would
// otherwise load with every start.

namespace base {

// static
bool Time::FromString(const wchar_t* time_string, Time* parsed_time) {
  CHECK_OR_RETURN((time_string != NULL) && (parsed_time != NULL), false);
  const std::string utf8 = WideToUtf8(time_string);
  if (utf8.empty())
    return false;
  PRTime result_time = 0;
  if (PR_ParseTimeString(utf8.c_str(), PR_FALSE, &result_time) != PR_SUCCESS)
    return false;
  // The parser reads years up to 32767 and back to year 0; a time before
  // 1601 has no `Time` value (and 1601-01-01 00:00 UTC itself is the null
  // time, which no date means).
  int64_t value;
  if (!time_internal::UnixMicrosecondsToTimeValue(result_time, &value) ||
      value == 0)
    return false;
  *parsed_time = Time(value);
  return true;
}

}  // namespace base
