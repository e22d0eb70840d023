#ifndef FUZZ_FUZZ_SUPPORT_H_
#define FUZZ_FUZZ_SUPPORT_H_

#include <cstdlib>

#include "base/core/logging.h"

// What every fuzz target shares.

namespace fuzz {

// Logs nothing but fatal messages: the parsers log an error for each input
// they refuse, and a fuzzer refuses millions. A failed check still reports
// and ends the process, which the fuzzer records as a crash.
inline void QuietLogging() {
  base::SetMinimumLogLevel(base::LOG_FATAL);
}

// Ends the process with a message when a property of the code under test
// does not hold; the fuzzer records it as a crash with this input.
inline void Require(bool condition, const char* what) {
  if (condition)
    return;
  base::ShowFatalMessage(std::string("fuzz property failed: ") + what);
  abort();
}

}  // namespace fuzz

#endif  // FUZZ_FUZZ_SUPPORT_H_
