/*
 * Windows half of the per-thread pointer: each holder has its own platform TLS index, and a failed
 * allocation hands back kNoSlot after a failed check. Reading and freeing treat kNoSlot as an
 * empty slot; a store into it is passed to the platform and the failure is reported.
 */
#include "base/threads/thread_local.h"

#include <windows.h>

#include "base/core/logging.h"

namespace base {
namespace internal {

static_assert(ThreadSlotPointerPlatform::kNoSlot == TLS_OUT_OF_INDEXES,
              "kNoSlot must be the platform's failed index");

unsigned long ThreadSlotPointerPlatform::AllocateSlot() {
  const DWORD slot = TlsAlloc();
  CHECK(slot != TLS_OUT_OF_INDEXES);
  return slot;
}

void ThreadSlotPointerPlatform::FreeSlot(unsigned long slot) {
  // A failed allocation was reported when it happened; there is nothing to
  // give back.
  if (slot == kNoSlot)
    return;
  if (!TlsFree(slot))
    NOTREACHED() << "Failed to deallocate tls slot with TlsFree().";
}

void* ThreadSlotPointerPlatform::GetValueFromSlot(unsigned long slot) {
  if (slot == kNoSlot)
    return nullptr;
  return TlsGetValue(slot);
}

void ThreadSlotPointerPlatform::SetValueInSlot(unsigned long slot,
                                               void* value) {
  // kNoSlot is not filtered here, so a store into a failed slot reaches TlsSetValue, which fails
  // and is reported.
  if (!TlsSetValue(slot, value))
    NOTREACHED() << "Failed to TlsSetValue().";
}

}  // namespace internal
}  // namespace base
