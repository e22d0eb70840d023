/*
 * Sets logging to fatal only before the fuzzer sends any input.
 */
#include "fuzz/fuzz_support.h"
#include "base/core/logging.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  base::SetMinimumLogLevel(base::LOG_FATAL);
  return 0;
}
