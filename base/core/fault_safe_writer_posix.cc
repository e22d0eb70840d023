#include "base/core/fault_safe_writer.h"

#include <errno.h>
#include <unistd.h>

namespace base {

// Loops over partial writes and retries after EINTR. Any other negative result, or a zero-byte
// write, ends in false.
bool WriteToStandardError(const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDERR_FILENO, text, length);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    text += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace base
