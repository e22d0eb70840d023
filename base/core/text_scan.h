#ifndef BASE_CORE_TEXT_SCAN_H_
#define BASE_CORE_TEXT_SCAN_H_

#include <cstddef>
#include <string>

// Scanning text sixteen units at a time: finding ASCII runs, copying them
// between the narrow and the wide width, and measuring what a UTF-8
// conversion will give. The fast path of the encoding conversions
// (codepage_conversions) and of the ASCII conversions (string_util). An
// ASCII unit (below 0x80) means the same character as a byte of UTF-8 and
// as a UTF-16 unit, so ASCII runs are copied unit for unit and only the
// rest needs the platform's converter.
//
// With SSE2, which every x86_64 processor has; an i686 process asks the
// processor once and falls back to plain loops without it. Free functions
// without state; any thread may call them.

namespace base {

// The number of leading units below 0x80.
size_t AsciiPrefixLength(const char* units, size_t count);
size_t AsciiPrefixLength(const wchar_t* units, size_t count);

// Where the first run of at least `min_run` (16 or more) consecutive units
// below 0x80 begins, or `count` when there is none.
size_t FindAsciiRun(const char* units, size_t count, size_t min_run);
size_t FindAsciiRun(const wchar_t* units, size_t count, size_t min_run);

// Copies `count` units below 0x80 into the other width, unit for unit.
// Other units come out garbled: callers copy only what AsciiPrefixLength
// vouched for.
void WidenAscii(const char* ascii, size_t count, wchar_t* wide);
void NarrowAscii(const wchar_t* ascii, size_t count, char* narrow);

// Copies the leading units below 0x80 of the `count` at `units` into the
// other width, unit for unit, and returns how many there were: the scan
// and the copy in one pass. `out` has room for `count` units; past the
// returned length it may hold garbage.
size_t WidenAsciiPrefix(const char* units, size_t count, wchar_t* out);
size_t NarrowAsciiPrefix(const wchar_t* units, size_t count, char* out);

// The same into a new string of exactly `count` units. The wide one is
// filled in blocks, without first zeroing what is then overwritten.
std::wstring WideFromAsciiUnits(const char* ascii, size_t count);
std::string NarrowFromAsciiUnits(const wchar_t* ascii, size_t count);

// The UTF-16 length of `count` bytes of well-formed UTF-8: a unit for each
// byte that starts a character, two for a four-byte character. Ill-formed
// bytes may convert to more units (one U+FFFD each at most).
size_t Utf16LengthOfUtf8(const char* bytes, size_t count);
// The UTF-8 length of `count` UTF-16 units whose surrogates come in pairs:
// 1, 2 or 3 bytes a unit, 4 a pair. An unpaired high surrogate converts to
// 2 bytes more.
size_t Utf8LengthOfUtf16(const wchar_t* units, size_t count);

}  // namespace base

#endif  // BASE_CORE_TEXT_SCAN_H_
