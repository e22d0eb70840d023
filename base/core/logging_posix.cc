#include "base/core/logging_platform.h"

#include <errno.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "base/core/fault_safe_writer.h"

// The platform's half of logging where Windows is not, for the native
// builds of the portable units (the fuzzers). There is no log file and no
// debugger output: every line of LOG_ERROR and above reaches standard error
// through logging.cc, as it does on Windows, and a fatal message is shown
// there too before the process ends.

namespace base {

LogPrefixValues CurrentLogPrefixValues() {
  LogPrefixValues values;
  values.process_id = static_cast<unsigned long>(getpid());
  values.thread_id = static_cast<unsigned long>(syscall(SYS_gettid));
  timespec monotonic = {};
  clock_gettime(CLOCK_MONOTONIC, &monotonic);
  values.tick_count = static_cast<unsigned long>(monotonic.tv_sec * 1000 +
                                                 monotonic.tv_nsec / 1000000);
  const time_t now = time(nullptr);
  tm local = {};
  if (localtime_r(&now, &local)) {
    values.month = local.tm_mon + 1;
    values.day = local.tm_mday;
    values.hour = local.tm_hour;
    values.minute = local.tm_min;
    values.second = local.tm_sec;
  }
  return values;
}

unsigned long SaveLastErrorCode() {
  return static_cast<unsigned long>(errno);
}

void RestoreLastErrorCode(unsigned long code) {
  errno = static_cast<int>(code);
}

void WriteToDebuggerOutput(const std::string&) {}

void WriteToLogFile(const char*, size_t) {}

void ConfigureLogFile(const wchar_t*, LogLockMode, ExistingLogPolicy) {}

void ReleaseLogFile() {}

void ShowFatalMessage(const std::string& text) {
  WriteToStandardError(text.data(), text.size());
  WriteToStandardError("\n", 1);
}

}  // namespace base
