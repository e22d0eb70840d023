#include "base/core/debug_util.h"

#include <cstdlib>

// The fatal path's part of the debugger utilities where Windows is not. The
// native builds are run by tools that watch for the process's end (fuzzers
// and their sanitizers), so the end is an abort they report with its stack.

namespace base {

bool IsDebuggerAttached() {
  return false;
}

void TrapToDebugger() {
  abort();
}

}  // namespace base
