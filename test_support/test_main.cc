#include <windows.h>

#include <tlhelp32.h>

#include <atomic>

#include "base/core/scoped_handle_win.h"
#include "gtest/gtest.h"
#include "test_support/check_recorder.h"

namespace {

// Threads of this process that have started: the loader calls the
// callback below on each new thread before its start routine runs.
std::atomic<int> g_started_threads{0};

void NTAPI CountStartedThread(PVOID /*module*/,
                              DWORD reason,
                              PVOID /*reserved*/) {
  if (reason == DLL_THREAD_ATTACH)
    g_started_threads.fetch_add(1, std::memory_order_relaxed);
}

int ThreadsOfThisProcess() {
  const base::OwnedHandle snapshot(
      CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot.is_valid())
    return 0;
  int count = 0;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot.get(), &entry); more;
       more = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId())
      ++count;
  }
  return count;
}

// gtest keeps per-thread values on Windows with a thread of its own that
// waits for the owning thread's end, and starts it when the main thread
// first needs one (a SCOPED_TRACE, a failed assertion). Started near the end
// of a short test, under load that thread can still be starting when the
// process exits; 32-bit Wine then ends it before it has set up its segment
// registers and faults in its own exit path, so the Wine process dies of a
// SIGSEGV after the test passed. Here the watcher of the main thread is
// started first, and the tests begin once every thread has started.
void StartWatcherOfMainThread() {
  { SCOPED_TRACE("starts gtest's watcher of the main thread"); }
  const int others = ThreadsOfThisProcess() - 1;
  for (int waited_ms = 0;
       g_started_threads.load(std::memory_order_relaxed) < others &&
       waited_ms < 10000;
       ++waited_ms) {
    Sleep(1);
  }
}

}  // namespace

// An entry in the image's TLS callback table, which the runtime bounds with
// the sections .CRT$XLA and .CRT$XLZ.
extern "C" {
__attribute__((section(".CRT$XLC"), used))
PIMAGE_TLS_CALLBACK kelvo_test_thread_start_callback = &CountStartedThread;
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  StartWatcherOfMainThread();
  // A check that fails unexpectedly fails its test instead of ending the
  // whole run in a breakpoint.
  test_support::InstallFailingFatalHandler();
  return RUN_ALL_TESTS();
}
