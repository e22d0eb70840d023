/*
 * Tests the per-thread pointer holder: a value set on one thread is invisible to every other
 * thread, and when the platform has no TLS index left, the holder reports two failed checks (the
 * allocation, then the store), and Get returns null.
 */
#include "base/threads/thread_local.h"

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "test_support/check_recorder.h"

namespace base {
namespace {

TEST(ThreadSlotPointerTest, EachThreadSeesOnlyItsOwnValue) {
  ThreadSlotPointer<int> pointer;
  ThreadSlotPointer<const int> other;
  EXPECT_EQ(pointer.Get(), nullptr);
  int main_value = 1;
  const int other_value = 2;
  pointer.Set(&main_value);
  other.Set(&other_value);

  int worker_value = 3;
  // The worker starts with null in both holders, although the main thread has set values in both.
  std::thread([&] {
    EXPECT_EQ(pointer.Get(), nullptr);
    EXPECT_EQ(other.Get(), nullptr);
    pointer.Set(&worker_value);
    EXPECT_EQ(pointer.Get(), &worker_value);
  }).join();

  EXPECT_EQ(pointer.Get(), &main_value);
  EXPECT_EQ(other.Get(), &other_value);
  pointer.Set(nullptr);
  EXPECT_EQ(pointer.Get(), nullptr);
}

TEST(ThreadSlotPointerTest, NoPlatformIndexIsReportedAndStoresNothing) {
  std::vector<DWORD> taken;
  // Takes every free platform index, so that the holder's own allocation fails; they are given
  // back at the end so later tests can allocate.
  for (DWORD index; (index = TlsAlloc()) != TLS_OUT_OF_INDEXES;)
    taken.push_back(index);
  {
    test_support::ScopedCheckRecorder recorder;
    {
      ThreadSlotPointer<int> pointer;
      int value = 0;
      pointer.Set(&value);
      EXPECT_EQ(pointer.Get(), nullptr);
    }
    // Get and the holder's destruction add no message: reading and freeing treat the failed index
    // as an empty slot, and only the store reports.
    const std::vector<std::string> expected = {
        "Check failed: slot != TLS_OUT_OF_INDEXES. ",
        "Check failed: false. Failed to TlsSetValue().",
    };
    EXPECT_EQ(recorder.messages(), expected);
  }
  for (DWORD index : taken)
    TlsFree(index);
}

}  // namespace
}  // namespace base
