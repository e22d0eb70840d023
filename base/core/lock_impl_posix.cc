#include "base/core/lock_impl.h"

#include <pthread.h>
#include <sched.h>

#include <cstdint>

namespace base {
namespace {

pthread_mutex_t* Mutex(unsigned char* storage) {
  return reinterpret_cast<pthread_mutex_t*>(storage);
}

}  // namespace

// A recursive mutex, as a critical section is: the bookkeeping in
// lock_impl.cc reports recursion, and the lock must survive it.
Lock::Lock() {
  static_assert(sizeof(section_) >= sizeof(pthread_mutex_t),
                "Lock::section_ cannot hold a pthread_mutex_t");
  static_assert(alignof(void*) >= alignof(pthread_mutex_t),
                "Lock::section_ is under-aligned");
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(Mutex(section_), &attributes);
  pthread_mutexattr_destroy(&attributes);
}

Lock::~Lock() {
  pthread_mutex_destroy(Mutex(section_));
}

void Lock::Acquire() {
  pthread_mutex_lock(Mutex(section_));
  RecordAcquisition();
}

bool Lock::Try() {
  if (pthread_mutex_trylock(Mutex(section_)) != 0)
    return false;
  RecordAcquisition();
  return true;
}

void Lock::LeaveSection() {
  pthread_mutex_unlock(Mutex(section_));
}

// A static lock must work before any constructor has run, in one pointer of
// zeros: here a spin lock on that pointer, which yields while another
// thread holds it.
void StaticLock::Acquire() {
  void* expected = nullptr;
  while (!__atomic_compare_exchange_n(&srw_lock_, &expected, this, false,
                                      __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
    expected = nullptr;
    sched_yield();
  }
}

void StaticLock::Release() {
  __atomic_store_n(&srw_lock_, nullptr, __ATOMIC_RELEASE);
}

// The condition's pointer counts the wake-ups. A waiter notes the count
// while it holds the lock, lets the lock go and yields until the count
// moves, then takes the lock back: a WakeAll after the waiter let go is
// never missed.
void StaticCondition::Wait(StaticLock& lock) {
  void* const seen = __atomic_load_n(&condition_, __ATOMIC_ACQUIRE);
  lock.Release();
  while (__atomic_load_n(&condition_, __ATOMIC_ACQUIRE) == seen)
    sched_yield();
  lock.Acquire();
}

void StaticCondition::WakeAll() {
  void* seen = __atomic_load_n(&condition_, __ATOMIC_RELAXED);
  void* next;
  do {
    next = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(seen) + 1);
  } while (!__atomic_compare_exchange_n(&condition_, &seen, next, true,
                                        __ATOMIC_RELEASE, __ATOMIC_RELAXED));
}

}  // namespace base
