// Time::FromString on foreign text (the input as UTF-8).

#include <cstdint>
#include <string>

#include "base/core/codepage_conversions.h"
#include "base/time/time.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = base::Utf8ToWide(
      base::NarrowView(reinterpret_cast<const char*>(data), size));
  // before keeps the default-constructed time, so a failed parse can be checked against the value
  // parsed started with.
  base::Time parsed;
  const base::Time before = parsed;
  // Only a failed parse is checked; a successful one may set any time.
  if (!base::Time::FromString(text.c_str(), &parsed))
    fuzz::Require(parsed == before, "a failed parse leaves the time alone");
  return 0;
}
