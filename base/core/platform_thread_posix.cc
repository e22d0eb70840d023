#include "base/core/platform_thread.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

// What the portable units need of a thread where Windows is not: its id, a
// yield and a sleep. The native builds start no threads of their own, so
// Create, StartDetached, Join and NameThread have no half here.

namespace base {

PlatformThreadId PlatformThread::CurrentId() {
  return static_cast<PlatformThreadId>(syscall(SYS_gettid));
}

void PlatformThread::YieldThread() {
  sched_yield();
}

void PlatformThread::Sleep(int duration_ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(duration_ms));
}

}  // namespace base
