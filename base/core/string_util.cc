/*
 * Implements the general string helpers: trimming against zero-terminated unit sets, whitespace
 * collapsing, ASCII, UTF-8 and Latin-1 checks and conversions, lower-ASCII comparisons and prefix
 * tests. It also covers printf-style formatting into strings, "$n" placeholder substitution,
 * bounded copying and HTML escaping. Most public functions are thin wrappers that pick a narrow or
 * wide instance of one template in the anonymous namespaces, so both widths share one behaviour.
 * State shared between calls is limited to the two whitespace tables and a singleton of empty
 * strings. Formatting flows from the variadic entry points through AppendFormatV into
 * AppendFormatImpl, which tries a stack buffer first and then heap buffers sized from the reported
 * length.
 */
#include "base/core/string_util.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <type_traits>
#include <utility>

#include "base/core/logging.h"
#include "base/core/singleton.h"
#include "base/core/text_scan.h"

#if defined(_WIN32)
#include "base/core/string_util_win.h"
#else
#include "base/core/string_util_posix.h"
#endif

namespace base {

// The trailing zero ends the table for InSet. InSet never matches the terminator itself, which is
// why IsSpaceChar tests for NUL separately.
const wchar_t kSpaceCharsWide[] = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085,
    0x00A0, 0x1680, 0x180E, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
    0x200C, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0};

const char kSpaceCharsASCII[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0};

namespace {

template <typename Char>
bool InSet(Char c, const Char* set) {
  // Linear search that stops at the set's first zero unit, so an empty set matches nothing.
  for (; *set; ++set) {
    if (*set == c)
      return true;
  }
  return false;
}

// The one trimming routine behind TrimChars and TrimSpaces.
template <typename Str>
TrimSides TrimInSet(const Str& input,
                    const typename Str::value_type* set,
                    TrimSides sides,
                    Str* output) {
  using Char = typename Str::value_type;
  // An empty input reports TRIM_NOTHING, even though the output is cleared.
  if (input.empty()) {
    output->clear();
    return TRIM_NOTHING;
  }
  const size_t last = input.size() - 1;
  size_t first_good = 0;
  size_t last_good = last;
  bool found = true;
  // Example: " ab " with TRIM_BOTH. first_good becomes 1 and the back scan stops with end at 3, so
  // last_good is 2, the output is "ab" and both flags are set.
  if (sides & TRIM_FRONT) {
    first_good = 0;
    while (first_good < input.size() && InSet<Char>(input[first_good], set))
      ++first_good;
    found = first_good < input.size();
  }
  // The back scan is skipped when the front scan already consumed every unit. When only the back
  // is scanned over an all-set input, end reaches 0, and the wrapped last_good is never used
  // because found is false.
  if (found && (sides & TRIM_BACK)) {
    size_t end = input.size();
    while (end > 0 && InSet<Char>(input[end - 1], set))
      --end;
    found = end > 0;
    last_good = end - 1;
  }
  // An input made only of set units is cleared, and every requested side is reported as trimmed.
  if (!found) {
    output->clear();
    return sides;
  }
  *output = input.substr(first_good, last_good - first_good + 1);
  // The flags come from the final positions, so a side counts only if units were actually removed
  // there.
  int result = TRIM_NOTHING;
  if (first_good != 0)
    result |= TRIM_FRONT;
  if (last_good != last)
    result |= TRIM_BACK;
  return static_cast<TrimSides>(result);
}

template <typename Unit>
bool IsAsciiUnit(Unit unit) {
  // The cast to unsigned keeps a narrow byte such as 0xE9 from becoming negative, which would
  // otherwise compare below 0x80 and pass as ASCII.
  return static_cast<std::make_unsigned_t<Unit>>(unit) < 0x80;
}

template <typename To, typename From>
To CopyAsciiUnits(const From& from) {
  To to;
  to.reserve(from.size());
  for (const auto unit : from) {
    // Each non-ASCII unit becomes '?' one for one, so the length never changes.
    to.push_back(
        static_cast<typename To::value_type>(IsAsciiUnit(unit) ? unit : '?'));
  }
  return to;
}

template <typename Iter>
bool EqualsLowerAsciiRange(Iter a_begin, Iter a_end, const char* b) {
  using Unit = std::remove_cv_t<std::remove_reference_t<decltype(*a_begin)>>;
  // Only the `a` range is lowered, so `b` must already be lower case: "ABC" matches "abc", but
  // "abc" does not match "ABC".
  for (Iter it = a_begin; it != a_end; ++it, ++b) {
    // Both sides as unsigned values, so that a byte above 0x7F in a narrow
    // `a` equals the same byte in `b` instead of its sign-extended self.
    const auto unit =
        static_cast<std::make_unsigned_t<Unit>>(ToLowerAsciiChar(*it));
    if (!*b || unit != static_cast<unsigned char>(*b))
      return false;
  }
  // A `b` longer than the range fails here. For "ab" against "abc", the loop ends with *b still
  // 'c'.
  return *b == 0;
}

// Holds one empty string of each kind for the Empty*String accessors. The members are const, so
// the shared strings cannot change through them.
struct EmptyStrings {
  const std::string narrow;
  const std::wstring wide;
  const string16 utf16;
};

// A unit's value as a non-negative number, whatever the signedness of its
// type.
template <typename Unit>
uint32_t UnitValue(Unit unit) {
  return static_cast<std::make_unsigned_t<Unit>>(unit);
}

bool IsContinuation(uint32_t unit) {
  // A continuation unit has 10 in its top two bits, which is 0x80 to 0xBF within a byte.
  return (unit & 0xC0) == 0x80;
}

// U+FFFE and U+FFFF, and the code points of every supplementary plane whose
// low 16 bits are FFFE or FFFF, given the units of one whole sequence.
bool IsNonCharacter(const uint32_t* units, size_t length) {
  // Example: EF BF BE is a three-unit sequence this refuses. A three-unit sequence needs the exact
  // lead EF, while four-unit ones accept any plane.
  if (length == 3)
    return units[0] == 0xEF && units[1] == 0xBF &&
           (units[2] == 0xBE || units[2] == 0xBF);
  if (length == 4)
    return (units[1] & 0x0F) == 0x0F && units[2] == 0xBF &&
           (units[3] == 0xBE || units[3] == 0xBF);
  return false;
}

// The length of the well-formed sequence at the start of `units`, or 0 when
// none starts there.
template <typename Unit>
size_t ValidSequenceLength(const Unit* units, size_t available) {
  const uint32_t lead = UnitValue(units[0]);
  if (lead < 0x80)
    return 1;
  // 0x80 to 0xBF are continuations, 0xC0 and 0xC1 could only start overlong two-unit forms, and
  // leads above 0xF4 would exceed U+10FFFF.
  if (lead <= 0xC1 || lead > 0xF4)
    return 0;
  // The lead fixes the length: 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4. A sequence cut off by
  // the end of the string is refused.
  const size_t length = (lead & 0xFF) < 0xE0 ? 2 : (lead & 0xFF) < 0xF0 ? 3 : 4;
  if (available < length)
    return 0;
  uint32_t values[4] = {lead};
  for (size_t i = 1; i < length; ++i) {
    values[i] = UnitValue(units[i]);
    if (!IsContinuation(values[i]))
      return 0;
  }
  // The remaining limits all sit on the second unit. E0 80 80 would encode a value that fits in
  // fewer units, so E0 needs a second unit of at least A0.
  const uint32_t second = values[1];
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xF0 && second < 0x90))
    return 0;  // Overlong.
  if (lead == 0xED && second >= 0xA0)
    return 0;  // A surrogate.
  if (lead == 0xF4 && second >= 0x90)
    return 0;  // Above U+10FFFF.
  return IsNonCharacter(values, length) ? 0 : length;
}

template <typename Str>
bool IsValidUtf8Impl(const Str& str) {
  // Advances one whole sequence at a time, and the first position where no valid sequence starts
  // returns false. An empty string is valid.
  for (size_t i = 0; i < str.size();) {
    const size_t length = ValidSequenceLength(str.data() + i, str.size() - i);
    if (length == 0)
      return false;
    i += length;
  }
  return true;
}

}  // namespace

bool TrimChars(const std::wstring& input,
               const wchar_t set[],
               std::wstring* output) {
  // True when at least one side lost a unit.
  return TrimInSet(input, set, TRIM_BOTH, output) != TRIM_NOTHING;
}

bool TrimChars(const std::string& input,
               const char set[],
               std::string* output) {
  return TrimInSet(input, set, TRIM_BOTH, output) != TRIM_NOTHING;
}

TrimSides TrimSpaces(const std::wstring& input,
                     TrimSides sides,
                     std::wstring* output) {
  return TrimInSet(input, kSpaceCharsWide, sides, output);
}

TrimSides TrimSpaces(const std::string& input,
                     TrimSides sides,
                     std::string* output) {
  // The narrow overload trims only the six ASCII whitespace units, never the wide table's entries.
  return TrimSpacesASCII(input, sides, output);
}

TrimSides TrimSpacesASCII(const std::string& input,
                          TrimSides sides,
                          std::string* output) {
  return TrimInSet(input, kSpaceCharsASCII, sides, output);
}

bool IsSpaceChar(wchar_t c) {
  // The set's terminator counts, so NUL is whitespace here (not in trims).
  return c == 0 || InSet(c, kSpaceCharsWide);
}

std::wstring CollapseSpaces(const std::wstring& text,
                            bool drop_runs_with_line_breaks) {
  // The output can never be longer than the input, so it is written into a buffer of the input's
  // size and cut to `write` at the end.
  std::wstring result(text.size(), L'\0');
  size_t write = 0;
  // Starting as though inside an already removed run means leading whitespace writes nothing and
  // is never taken back.
  bool in_run = true;
  bool removed = true;
  for (const wchar_t c : text) {
    // Each whitespace run writes one space, when the run starts after text. Example with
    // drop_runs_with_line_breaks set: "a \n b" writes the space, the '\n' takes it back, and the
    // result is "ab"; without the flag the result is "a b".
    if (IsSpaceChar(c)) {
      if (!in_run) {
        in_run = true;
        result[write++] = L' ';
      }
      // `removed` keeps a run with several line breaks from taking back more than its one space.
      // It also stops a leading line break from moving `write` below zero.
      if (drop_runs_with_line_breaks && !removed &&
          (c == L'\n' || c == L'\r')) {
        removed = true;
        --write;
      }
    } else {
      in_run = false;
      removed = false;
      result[write++] = c;
    }
  }
  // A trailing run has left its single space in the output, so it is taken back here unless a line
  // break already did so.
  if (in_run && !removed)
    --write;
  result.resize(write);
  return result;
}

bool IsStringASCII(const std::string& str) {
  return AsciiPrefixLength(str.data(), str.size()) == str.size();
}

bool IsStringASCII(const std::wstring& str) {
  return AsciiPrefixLength(str.data(), str.size()) == str.size();
}

bool IsValidUtf8(const std::string& str) {
  return IsValidUtf8Impl(str);
}

// Each wide unit is taken as one UTF-8 code unit, so the same sequence rules apply with wide units
// in place of bytes.
bool IsValidUtf8Units(const std::wstring& str) {
  return IsValidUtf8Impl(str);
}

bool IsLatin1Only(const std::wstring& wide) {
  for (const wchar_t unit : wide) {
    if (UnitValue(unit) > 0xFF)
      return false;
  }
  return true;
}

// The output is cleared first and filled only by the swap, so a failure leaves it empty rather
// than partly written.
bool Latin1FromWide(const std::wstring& wide, std::string* latin1) {
  latin1->clear();
  std::string bytes(wide.size(), '\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    if (UnitValue(wide[i]) > 0xFF)
      return false;
    bytes[i] = static_cast<char>(wide[i]);
  }
  latin1->swap(bytes);
  return true;
}

namespace {

// The ASCII conversions copy through the fast path of the encoding
// conversions; only an input that fails the check takes the slow way, which
// turns every non-ASCII unit into '?'. The check's text names the caller's
// argument, `argument_name`, as its own check would.
std::string NarrowFromAscii(const std::wstring& wide,
                            const char* argument_name) {
  if (IsStringASCII(wide))
    return NarrowFromAsciiUnits(wide.data(), wide.size());
  LOG(FATAL) << "Check failed: IsStringASCII(" << argument_name << "). ";
  return CopyAsciiUnits<std::string>(wide);
}

}  // namespace

std::string AsciiFromWide(const std::wstring& wide) {
  return NarrowFromAscii(wide, "wide");
}

std::wstring WideFromAscii(const std::string& ascii) {
  if (IsStringASCII(ascii))
    return WideFromAsciiUnits(ascii.data(), ascii.size());
  // The copy after the CHECK turns each non-ASCII byte into '?', one for one.
  CHECK(IsStringASCII(ascii));
  return CopyAsciiUnits<std::wstring>(ascii);
}

// string16 is the wide string on Windows: the wide conversions serve it.
// Where the wide string has wider units, the units are copied across.
std::string AsciiFromUtf16(const string16& utf16) {
#if WCHAR_MAX == 0xFFFF
  return NarrowFromAscii(utf16, "utf16");
#else
  return NarrowFromAscii(std::wstring(utf16.begin(), utf16.end()), "utf16");
#endif
}

string16 Utf16FromAscii(const std::string& ascii) {
#if WCHAR_MAX == 0xFFFF
  return WideFromAscii(ascii);
#else
  const std::wstring wide = WideFromAscii(ascii);
  return string16(wide.begin(), wide.end());
#endif
}

char ToLowerAsciiChar(char c) {
  // Only 'A' to 'Z' change; every other byte passes through, including those above 0x7F.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

wchar_t ToLowerAsciiChar(wchar_t c) {
  return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
}

void LowerAsciiInPlace(std::string* str) {
  for (char& c : *str)
    c = ToLowerAsciiChar(c);
}

bool EqualsLowerAscii(const std::string& a, const char* b) {
  return EqualsLowerAsciiRange(a.begin(), a.end(), b);
}

bool EqualsLowerAscii(const std::wstring& a, const char* b) {
  return EqualsLowerAsciiRange(a.begin(), a.end(), b);
}

bool EqualsLowerAscii(std::string::const_iterator a_begin,
                      std::string::const_iterator a_end,
                      const char* b) {
  return EqualsLowerAsciiRange(a_begin, a_end, b);
}

bool EqualsLowerAscii(std::wstring::const_iterator a_begin,
                      std::wstring::const_iterator a_end,
                      const char* b) {
  return EqualsLowerAsciiRange(a_begin, a_end, b);
}

bool EqualsLowerAscii(const char* a_begin, const char* a_end, const char* b) {
  return EqualsLowerAsciiRange(a_begin, a_end, b);
}

bool EqualsLowerAscii(const wchar_t* a_begin,
                      const wchar_t* a_end,
                      const char* b) {
  return EqualsLowerAsciiRange(a_begin, a_end, b);
}

bool HasPrefixAscii(const std::string& str,
                    const std::string& search,
                    bool case_sensitive) {
  // The count-limited compare stops at the end of `str`, so a search longer than `str` never
  // compares equal.
  if (case_sensitive)
    return str.compare(0, search.size(), search) == 0;
  // Compares the zero-terminated buffers, as strncasecmp would: a shorter
  // `str` fails at its terminator.
  const char* s = str.c_str();
  const char* p = search.c_str();
  // Example: for str "Ab" and search "abc", step 2 compares the terminator of `str` with 'c' and
  // fails.
  for (size_t i = 0; i < search.size(); ++i) {
    const char a = ToLowerAsciiChar(s[i]);
    if (a != ToLowerAsciiChar(p[i]))
      return false;
    // Both strings reached a NUL at the same place, so the search holds an embedded NUL and the
    // rest of it is not compared.
    if (a == '\0')
      return true;
  }
  return true;
}

bool HasPrefix(const std::wstring& str,
               const std::wstring& search,
               bool case_sensitive) {
  // A shorter `str` fails before any unit is read.
  if (search.size() > str.size())
    return false;
  if (case_sensitive)
    return str.compare(0, search.size(), search) == 0;
  for (size_t i = 0; i < search.size(); ++i) {
    if (ToLowerAsciiChar(str[i]) != ToLowerAsciiChar(search[i]))
      return false;
  }
  return true;
}

// Returns false as soon as a conversion is %s or %c without an 'l', or uses S, C, F, D, O or U.
// Everything else is accepted, including %ls, %lc and %%.
bool IsWprintfFormatPortable(const wchar_t* format) {
  for (const wchar_t* position = format; *position; ++position) {
    if (*position != L'%')
      continue;
    bool l_flag = false;
    // Flag, width and precision units are stepped over. In "%5.2ls", '5', '.' and '2' are skipped,
    // 'l' sets the flag, and 's' then passes and ends the conversion.
    for (++position;; ++position) {
      const wchar_t c = *position;
      // A format that ends inside a conversion is broken everywhere alike.
      if (!c)
        return true;
      if (c == L'l') {
        l_flag = true;
      } else if (((c == L's' || c == L'c') && !l_flag) || c == L'S' ||
                 c == L'C' || c == L'F' || c == L'D' || c == L'O' ||
                 c == L'U') {
        return false;
      }
      // The conversion ends at its letter, and the outer loop's increment then moves past it.
      if (wcschr(L"diouxXeEfgGaAcspn%", c))
        break;
    }
  }
  return true;
}

const std::string& EmptyNarrowString() {
  return Singleton<EmptyStrings>::get()->narrow;
}

const std::wstring& EmptyWideString() {
  return Singleton<EmptyStrings>::get()->wide;
}

const string16& EmptyString16() {
  return Singleton<EmptyStrings>::get()->utf16;
}

namespace {

// Output needing more units than this is refused rather than allocated.
constexpr size_t kMaxFormattedUnits = 32 * 1024 * 1024;
// Output of up to 1023 units plus its terminator fits on the stack.
constexpr size_t kStackFormatUnits = 1024;

// Output that fits in the stack buffer costs no allocation; longer output
// is formatted once more into a heap buffer of exactly the size the first
// pass reported. Each pass formats from its own copy of the arguments.
template <typename Str>
void AppendFormatImpl(Str* destination,
                      const typename Str::value_type* format,
                      va_list arguments) {
  using Char = typename Str::value_type;
  Char stack_buffer[kStackFormatUnits];
  va_list copy;
  // Each pass reads its own va_copy, because a va_list that has been read once cannot be read
  // again. The caller's list stays intact for the heap pass.
  va_copy(copy, arguments);
  int result = FormatIntoBuffer(stack_buffer, kStackFormatUnits, format, copy);
  va_end(copy);
  // A result equal to the buffer size would mean the terminator did not fit, so only a strictly
  // smaller result is accepted.
  if (result >= 0 && static_cast<size_t>(result) < kStackFormatUnits) {
    destination->append(stack_buffer, result);
    return;
  }
  for (;;) {
    if (result < 0) {
      LOG(WARNING) << "Unable to printf the requested string due to error.";
      return;
    }
    // Example: 1500 units of output. The stack pass reports 1500, so needed is 1501, and the heap
    // pass fits the output with room for the terminator.
    const size_t needed = static_cast<size_t>(result) + 1;
    if (needed > kMaxFormattedUnits) {
      LOG(WARNING) << "Unable to printf the requested string due to size.";
      return;
    }
    std::vector<Char> heap_buffer(needed);
    va_copy(copy, arguments);
    result = FormatIntoBuffer(heap_buffer.data(), needed, format, copy);
    va_end(copy);
    // If the heap pass reports a larger length, the loop sizes a new buffer from it. A negative
    // report ends the loop with the error warning, and the destination stays unchanged.
    if (result >= 0 && static_cast<size_t>(result) < needed) {
      destination->append(heap_buffer.data(), result);
      return;
    }
  }
}

// Where one placeholder's text begins in the result, kept with its parameter index so the offsets
// can be ordered by parameter.
struct PlaceholderOffset {
  size_t parameter;  // 0 for "$1".
  size_t offset;
};

string16 SubstituteImpl(const string16& format,
                        const string16 (&substitutions)[4],
                        std::vector<size_t>* offsets) {
  // One reservation covers the template plus each substitution once; a placeholder used repeatedly
  // may still grow the string.
  size_t length = format.size();
  for (const string16& substitution : substitutions)
    length += substitution.size();
  string16 result;
  result.reserve(length);
  // Kept sorted by parameter; a later occurrence of a parameter goes in
  // front of its earlier ones.
  std::vector<PlaceholderOffset> found;
  for (auto i = format.begin(); i != format.end(); ++i) {
    if (*i != '$') {
      result.push_back(*i);
      continue;
    }
    if (i + 1 == format.end())
      break;  // A '$' at the very end is dropped.
    ++i;
    // "$$" becomes a single '$' and records no offset.
    if (*i == '$') {
      result.push_back('$');
      continue;
    }
    // Only '1' to '4' name parameters. Any other unit after '$' fails the CHECK, whose condition
    // cannot hold on this branch.
    if (*i < '1' || *i > '4') {
      CHECK('$' == *i || ('1' <= *i && *i <= '4'))
          << "Invalid placeholder: " << std::wstring(1, *i);
      // Kept as written, so that no text of the template is lost.
      result.push_back('$');
      result.push_back(*i);
      continue;
    }
    // '1' maps to index 0, so "$3" reads substitutions[2].
    const size_t parameter = *i - '1';
    if (offsets) {
      // Example: "$2 and $1 and $1" with a = "x" and b = "yy" yields "yy and x and x". The entries
      // go (1,0), then (0,7) in front of it, then (0,13) in front of both, so offsets receives 13,
      // 7, 0.
      const auto position = std::find_if(
          found.begin(), found.end(), [parameter](const PlaceholderOffset& p) {
            return p.parameter >= parameter;
          });
      found.insert(position, PlaceholderOffset{parameter, result.size()});
    }
    result.append(substitutions[parameter]);
  }
  // Offsets are appended after whatever the vector already holds; it is not cleared.
  if (offsets) {
    for (const PlaceholderOffset& p : found)
      offsets->push_back(p.offset);
  }
  return result;
}

template <typename Char>
size_t CopyBoundedImpl(Char* destination,
                       const Char* source,
                       size_t destination_size) {
  // Copies at most destination_size - 1 units and always writes a terminator when the size is
  // non-zero. The return value is the full source length, so a result of at least destination_size
  // means truncation. Example: "hello" into 4 units gives "hel" and returns 5.
  if (destination_size != 0) {
    size_t i = 0;
    for (; i + 1 < destination_size && source[i]; ++i)
      destination[i] = source[i];
    destination[i] = 0;
  }
  return std::char_traits<Char>::length(source);
}

}  // namespace

void AppendFormatV(std::string* destination,
                   const char* format,
                   va_list arguments) {
  AppendFormatImpl(destination, format, arguments);
}

void AppendFormatV(std::wstring* destination,
                   const wchar_t* format,
                   va_list arguments) {
  AppendFormatImpl(destination, format, arguments);
}

void AppendFormat(std::string* destination, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  AppendFormatV(destination, format, arguments);
  va_end(arguments);
}

void AppendFormat(std::wstring* destination, const wchar_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  AppendFormatV(destination, format, arguments);
  va_end(arguments);
}

std::string FormatString(const char* format, ...) {
  std::string result;
  va_list arguments;
  va_start(arguments, format);
  AppendFormatV(&result, format, arguments);
  va_end(arguments);
  return result;
}

std::wstring FormatString(const wchar_t* format, ...) {
  std::wstring result;
  va_list arguments;
  va_start(arguments, format);
  AppendFormatV(&result, format, arguments);
  va_end(arguments);
  return result;
}

const std::string& FormatStringInto(std::string* destination,
                                    const char* format,
                                    ...) {
  destination->clear();
  va_list arguments;
  va_start(arguments, format);
  AppendFormatV(destination, format, arguments);
  va_end(arguments);
  return *destination;
}

const std::wstring& FormatStringInto(std::wstring* destination,
                                     const wchar_t* format,
                                     ...) {
  destination->clear();
  va_list arguments;
  va_start(arguments, format);
  AppendFormatV(destination, format, arguments);
  va_end(arguments);
  return *destination;
}

string16 SubstitutePlaceholders(const string16& format,
                                const string16& a,
                                const string16& b,
                                const string16& c,
                                const string16& d,
                                std::vector<size_t>* offsets) {
  // Unused slots in the shorter overloads below are empty strings, so "$4" in a two-argument
  // template expands to nothing.
  const string16 substitutions[4] = {a, b, c, d};
  return SubstituteImpl(format, substitutions, offsets);
}

string16 SubstitutePlaceholders(const string16& format,
                                const string16& a,
                                const string16& b,
                                const string16& c,
                                std::vector<size_t>* offsets) {
  const string16 substitutions[4] = {a, b, c, string16()};
  return SubstituteImpl(format, substitutions, offsets);
}

string16 SubstitutePlaceholders(const string16& format,
                                const string16& a,
                                const string16& b,
                                std::vector<size_t>* offsets) {
  const string16 substitutions[4] = {a, b, string16(), string16()};
  return SubstituteImpl(format, substitutions, offsets);
}

string16 SubstitutePlaceholders(const string16& format,
                                const string16& a,
                                size_t* offset) {
  const string16 substitutions[4] = {a, string16(), string16(), string16()};
  std::vector<size_t> offsets;
  string16 result = SubstituteImpl(format, substitutions, &offsets);
  // The one-argument form requires exactly one placeholder. The guard below leaves *offset
  // unwritten when none was found.
  CHECK(offsets.size() == 1);
  if (offset && !offsets.empty())
    *offset = offsets.front();
  return result;
}

size_t CopyBounded(char* destination,
                   const char* source,
                   size_t destination_size) {
  return CopyBoundedImpl(destination, source, destination_size);
}

size_t CopyBounded(wchar_t* destination,
                   const wchar_t* source,
                   size_t destination_size) {
  return CopyBoundedImpl(destination, source, destination_size);
}

void AppendEscapedHtml(std::string_view text, std::string* output) {
  // Each of &, <, > and " becomes its named entity, and every other byte is appended unchanged.
  // The output is appended to, never replaced.
  for (const char c : text) {
    switch (c) {
      case '&':
        output->append("&amp;");
        break;
      case '<':
        output->append("&lt;");
        break;
      case '>':
        output->append("&gt;");
        break;
      case '"':
        output->append("&quot;");
        break;
      default:
        output->push_back(c);
    }
  }
}

}  // namespace base
