/*
 * Backs ThreadSlotPointer with pthread keys, each created without a destructor, so values are left
 * in place when a thread exits. A failed key creation is a checked assertion, and kNoSlot counts
 * as no key when freeing or reading.
 */
#include <pthread.h>

#include "base/core/logging.h"
#include "base/threads/thread_local.h"

// Thread slots where Windows is not: the C library's thread-specific keys.

namespace base {
namespace internal {

unsigned long ThreadSlotPointerPlatform::AllocateSlot() {
  pthread_key_t key;
  CHECK(pthread_key_create(&key, nullptr) == 0);
  return key;
}

void ThreadSlotPointerPlatform::FreeSlot(unsigned long slot) {
  if (slot == kNoSlot)
    return;
  pthread_key_delete(static_cast<pthread_key_t>(slot));
}

void* ThreadSlotPointerPlatform::GetValueFromSlot(unsigned long slot) {
  if (slot == kNoSlot)
    return nullptr;
  return pthread_getspecific(static_cast<pthread_key_t>(slot));
}

void ThreadSlotPointerPlatform::SetValueInSlot(unsigned long slot,
                                               void* value) {
  if (pthread_setspecific(static_cast<pthread_key_t>(slot), value) != 0)
    NOTREACHED() << "Failed to set a thread-specific value.";
}

}  // namespace internal
}  // namespace base
