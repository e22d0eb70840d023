// UTF-8 scanning of foreign bytes: the validity test, the vector scans of
// text_scan against plain loops, and the conversions to wide text and back.

#include <cstdint>
#include <string>

#include "base/core/codepage_conversions.h"
#include "base/core/string_util.h"
#include "base/core/text_scan.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz::Require;

size_t PlainAsciiPrefix(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
    ++i;
  return i;
}

// Where the first run of at least `min_run` ASCII bytes starts, or the size.
size_t PlainAsciiRun(const std::string& bytes, size_t min_run) {
  size_t run = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    run = static_cast<unsigned char>(bytes[i]) < 0x80 ? run + 1 : 0;
    if (run >= min_run)
      return i + 1 - run;
  }
  return bytes.size();
}

// UTF-16 units of the characters that the bytes would start: one per byte
// that is not a continuation byte, two for a four-byte lead.
size_t PlainUtf16Length(const std::string& bytes) {
  size_t length = 0;
  for (const unsigned char byte : bytes)
    length += (byte < 0x80 || byte >= 0xC0) + (byte >= 0xF0);
  return length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const size_t prefix = base::AsciiPrefixLength(bytes.data(), bytes.size());
  Require(prefix == PlainAsciiPrefix(bytes), "AsciiPrefixLength");
  for (const size_t min_run : {size_t{16}, size_t{40}}) {
    Require(base::FindAsciiRun(bytes.data(), bytes.size(), min_run) ==
                PlainAsciiRun(bytes, min_run),
            "FindAsciiRun");
  }
  Require(base::Utf16LengthOfUtf8(bytes.data(), bytes.size()) ==
              PlainUtf16Length(bytes),
          "Utf16LengthOfUtf8");

  // The ASCII start, widened and narrowed again.
  const std::string ascii = bytes.substr(0, prefix);
  Require(base::IsStringASCII(ascii), "the prefix is ASCII");
  const std::wstring wide_ascii = base::WideFromAscii(ascii);
  Require(base::AsciiFromWide(wide_ascii) == ascii, "ASCII round trip");

  // Valid UTF-8 survives the trip through wide text; each byte taken as a
  // unit is judged the same way.
  const bool valid = base::IsValidUtf8(bytes);
  const std::wstring units = fuzz::Widened(bytes);
  Require(base::IsValidUtf8Units(units) == valid, "IsValidUtf8Units agrees");
  const std::wstring wide = base::Utf8ToWide(bytes);
  if (valid)
    Require(base::WideToUtf8(wide) == bytes, "valid UTF-8 round trip");

  std::string latin1;
  if (base::Latin1FromWide(units, &latin1))
    Require(latin1 == bytes, "Latin-1 round trip");
  base::CollapseSpaces(wide, true);
  std::wstring trimmed;
  base::TrimSpaces(wide, base::TRIM_BOTH, &trimmed);
  return 0;
}
