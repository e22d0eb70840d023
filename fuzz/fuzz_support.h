#ifndef FUZZ_FUZZ_SUPPORT_H_
#define FUZZ_FUZZ_SUPPORT_H_

#include <cstdlib>
#include <string>

#include "base/core/logging.h"

// What every fuzz target shares. fuzz_support.cc, linked into each, sets
// the target up before its first input: it logs nothing but fatal
// messages, since the parsers log an error for each input they refuse and
// a fuzzer refuses millions. A failed check still reports and ends the
// process, which the fuzzer records as a crash.

namespace fuzz {

// Ends the process with a message when a property of the code under test
// does not hold; the fuzzer records it as a crash with this input.
inline void Require(bool condition, const char* what) {
  if (condition)
    return;
  base::ShowFatalMessage(std::string("fuzz property failed: ") + what);
  abort();
}

// Each byte as one wide unit (0 to 0xFF), so that the wide forms of a
// function see exactly the narrow text.
inline std::wstring Widened(const std::string& bytes) {
  std::wstring wide;
  wide.reserve(bytes.size());
  for (const unsigned char byte : bytes)
    wide.push_back(static_cast<wchar_t>(byte));
  return wide;
}

}  // namespace fuzz

#endif  // FUZZ_FUZZ_SUPPORT_H_
