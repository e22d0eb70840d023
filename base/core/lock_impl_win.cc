/*
 * Windows implementation of the locks. Lock keeps a CRITICAL_SECTION in its opaque section_ bytes.
 * StaticLock and StaticCondition reinterpret their single zero-initialised pointer as an SRWLOCK
 * and a CONDITION_VARIABLE. RecordAcquisition runs only once the section is entered, and the
 * shared Release calls LeaveSection after its bookkeeping.
 */
#include "base/core/lock_impl.h"

#include <windows.h>

namespace base {
namespace {

CRITICAL_SECTION* Section(unsigned char* storage) {
  return reinterpret_cast<CRITICAL_SECTION*>(storage);
}

}  // namespace

Lock::Lock() {
  // Compile-time guards that the opaque bytes are large enough and aligned for the section.
  static_assert(sizeof(section_) >= sizeof(CRITICAL_SECTION),
                "Lock::section_ cannot hold a CRITICAL_SECTION");
  static_assert(alignof(void*) >= alignof(CRITICAL_SECTION),
                "Lock::section_ is under-aligned");
  InitializeCriticalSectionAndSpinCount(Section(section_), 2000);
}

Lock::~Lock() {
  DeleteCriticalSection(Section(section_));
}

void Lock::Acquire() {
  EnterCriticalSection(Section(section_));
  RecordAcquisition();
}

bool Lock::Try() {
  // A failed attempt returns before any bookkeeping, so the current holder's owner and count stay
  // as they were.
  if (!TryEnterCriticalSection(Section(section_)))
    return false;
  RecordAcquisition();
  return true;
}

void Lock::LeaveSection() {
  LeaveCriticalSection(Section(section_));
}

// An all-zero pointer is the initial state of both types, so a constant-initialised global needs
// no setup call.
static_assert(sizeof(void*) == sizeof(SRWLOCK), "StaticLock holds an SRWLOCK");
static_assert(sizeof(void*) == sizeof(CONDITION_VARIABLE),
              "StaticCondition holds a CONDITION_VARIABLE");

void StaticLock::Acquire() {
  AcquireSRWLockExclusive(reinterpret_cast<SRWLOCK*>(&srw_lock_));
}

void StaticLock::Release() {
  ReleaseSRWLockExclusive(reinterpret_cast<SRWLOCK*>(&srw_lock_));
}

void StaticCondition::Wait(StaticLock& lock) {
  // Releases the lock while sleeping and retakes it in exclusive mode (flag 0) before returning.
  // INFINITE waits until woken.
  SleepConditionVariableSRW(reinterpret_cast<CONDITION_VARIABLE*>(&condition_),
                            reinterpret_cast<SRWLOCK*>(&lock.srw_lock_),
                            INFINITE, 0);
}

void StaticCondition::WakeAll() {
  WakeAllConditionVariable(reinterpret_cast<CONDITION_VARIABLE*>(&condition_));
}

}  // namespace base
