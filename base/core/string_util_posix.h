#ifndef BASE_CORE_STRING_UTIL_POSIX_H_
#define BASE_CORE_STRING_UTIL_POSIX_H_

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "base/core/logging.h"
#include "base/core/string_util.h"

// The bounded printf-style formatting of string_util where Windows is not
// (string_util_win.h is the Windows twin and documents the conversions):
// the C library's C99 formatters, which already give the texts that the
// Windows build gets from the mingw-w64 ones.
//
// Thread-safe; the buffers belong to the caller.

namespace base {

// Formats into `buffer`, writing at most `size` - 1 units and a terminator.
// Answers the length of the complete output, not counting the terminator;
// a negative answer is a formatting error.
inline int FormatIntoBuffer(char* buffer,
                            size_t size,
                            const char* format,
                            va_list arguments) {
  return vsnprintf(size ? buffer : nullptr, size, format, arguments);
}

// The same for wide text. The C library's wide formatter answers -1 both
// for an error and for output that does not fit, so a cut-short output is
// measured by formatting again into growing scratch buffers, up to the
// largest output that string_util accepts.
inline int FormatIntoBuffer(wchar_t* buffer,
                            size_t size,
                            const wchar_t* format,
                            va_list arguments) {
  CHECK(IsWprintfFormatPortable(format));
  va_list copy;
  va_copy(copy, arguments);
  const int result = size ? vswprintf(buffer, size, format, copy) : -1;
  va_end(copy);
  if (result >= 0)
    return result;
  constexpr size_t kLargestMeasured = 32 * 1024 * 1024 + 1;
  for (size_t scratch_size = size < 1024 ? 1024 : size * 2;
       scratch_size <= kLargestMeasured; scratch_size *= 2) {
    std::vector<wchar_t> scratch(scratch_size);
    va_copy(copy, arguments);
    const int length = vswprintf(scratch.data(), scratch_size, format, copy);
    va_end(copy);
    if (length >= 0)
      return length;
  }
  return -1;
}

}  // namespace base

#endif  // BASE_CORE_STRING_UTIL_POSIX_H_
