#include "base/core/lock_impl.h"

#include "base/core/logging.h"

namespace base {

// The bookkeeping shared by every platform; the platform halves
// (lock_impl_win.cc, lock_impl_posix.cc) enter and leave the section.

void Lock::Release() {
  --recursion_count_shadow_;
  CHECK(0 <= recursion_count_shadow_);
  if (recursion_count_shadow_ < 0) {
    // The caller does not hold the lock. Leaving a critical section that is
    // not entered corrupts it, and a count left below 0 would make every
    // later acquisition look unheld: report the misuse once, change nothing.
    recursion_count_shadow_ = 0;
    return;
  }
  owning_thread_id_ = 0;
  LeaveSection();
}

void Lock::CheckHeldByCaller() const {
  CHECK(recursion_count_shadow_ > 0);
  CHECK_EQ(owning_thread_id_, PlatformThread::CurrentId());
}

void Lock::RecordAcquisition() {
  owning_thread_id_ = PlatformThread::CurrentId();
  CHECK_NE(owning_thread_id_, 0);
  ++recursion_count_shadow_;
  if (recursion_count_shadow_ == 2 && !recursion_warned_) {
    recursion_warned_ = true;
    NOTREACHED();
  }
}

}  // namespace base
