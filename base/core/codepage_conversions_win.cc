#include "base/core/codepage_conversions.h"

#include <windows.h>

#include <algorithm>
#include <limits>

#include "base/core/text_scan.h"

namespace base {
namespace {

// The converter counts in int: longer input is refused, not cut.
constexpr size_t kMaxInput =
    static_cast<size_t>(std::numeric_limits<int>::max());
// Bytes of stack a conversion may use for a result before it allocates one:
// a small buffer for short text, a larger one for the rest.
constexpr size_t kSmallStackBytes = 1024;
constexpr size_t kStackBytes = 4096;
// Shorter ASCII stretches inside other text stay with the platform's
// converter: handing it many small pieces would cost more than it saves.
constexpr size_t kMinAsciiRun = 32;
// How many units of the ASCII run that follows a stretch go to the
// converter with it. A converter may take a lead byte whose sequence would
// run past the end of its input as swallowing everything up to that end
// (Wine's does), but within its input it stops at the first ASCII byte; so
// a stretch ends only after more ASCII units than the longest sequence can
// claim.
constexpr size_t kAsciiAfterStretch = 8;
static_assert(kAsciiAfterStretch <= kMinAsciiRun, "taken from the run");

int ToWide(unsigned code_page,
           const char* bytes,
           size_t length,
           wchar_t* wide,
           size_t capacity) {
  return MultiByteToWideChar(code_page, 0, bytes, static_cast<int>(length),
                             wide,
                             static_cast<int>(std::min(capacity, kMaxInput)));
}

int ToBytes(unsigned code_page,
            const wchar_t* wide,
            size_t length,
            char* bytes,
            size_t capacity) {
  return WideCharToMultiByte(
      code_page, 0, wide, static_cast<int>(length), bytes,
      static_cast<int>(std::min(capacity, kMaxInput)), nullptr, nullptr);
}

bool IsContinuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// How many bytes a sequence that starts with `byte` claims: 1 for ASCII
// and continuation bytes, else 2, 3 or 4 by the lead byte's form (every
// byte from 0xF0 up counted as 4).
size_t ClaimedLength(char byte) {
  const unsigned char value = static_cast<unsigned char>(byte);
  if (value < 0xC0)
    return 1;
  if (value < 0xE0)
    return 2;
  return value < 0xF0 ? 3 : 4;
}

// Whether the bytes before `at` (from `begin` on) end with a complete,
// well-formed character and the byte at `at` starts another (or stands
// alone). A converter begins a character at every byte that is not a
// continuation byte, and converts a well-formed character exactly, so its
// input may be cut there without changing what it gives; but no lead byte
// of the last three may claim bytes past `at`, since a converter may take
// such a lead, cut short by the end of its input, as swallowing whatever
// follows it up to that end (an "\xE2" then "A" would lose the "A").
bool EndsWholeUtf8Character(const char* bytes, size_t begin, size_t at) {
  if (IsContinuation(bytes[at]))
    return false;
  for (size_t lead = at > begin + 3 ? at - 3 : begin; lead < at; ++lead) {
    if (lead + ClaimedLength(bytes[lead]) > at)
      return false;
  }
  size_t lead = at;
  while (lead > begin && at - lead < 4 && IsContinuation(bytes[lead - 1]))
    --lead;
  if (lead == begin)
    return false;
  --lead;
  const unsigned char first = static_cast<unsigned char>(bytes[lead]);
  const size_t continuations = at - lead - 1;
  const unsigned char second =
      continuations ? static_cast<unsigned char>(bytes[lead + 1]) : 0;
  if (first < 0x80)
    return continuations == 0;
  if (first >= 0xC2 && first <= 0xDF)
    return continuations == 1;
  if (first >= 0xE0 && first <= 0xEF) {
    return continuations == 2 && !(first == 0xE0 && second < 0xA0) &&
           !(first == 0xED && second > 0x9F);
  }
  if (first >= 0xF0 && first <= 0xF4) {
    return continuations == 3 && !(first == 0xF0 && second < 0x90) &&
           !(first == 0xF4 && second > 0x8F);
  }
  return false;
}

bool IsHighSurrogate(wchar_t unit) {
  return (unit & 0xFC00) == 0xD800;
}

bool IsLowSurrogate(wchar_t unit) {
  return (unit & 0xFC00) == 0xDC00;
}

// What a UTF-8 conversion in one direction needs: the platform's call, the
// ASCII copy, the most units of output one unit of input can give (one
// unit per byte; three bytes per unit, since a pair of surrogates gives four
// and an unpaired one gives the three bytes of U+FFFD), the expected length
// of a result, and where a long stretch may be cut into pieces.
template <typename In, typename Out>
struct Utf8Direction;

template <>
struct Utf8Direction<char, wchar_t> {
  static constexpr size_t kMostOutPerIn = 1;
  // Input handed to the converter at a time on the way to a long result;
  // its output fits on the stack.
  static constexpr size_t kPieceIn = 2048;
  static constexpr size_t kPieceOut = kPieceIn;

  static int Convert(const char* in, size_t length, wchar_t* out, size_t room) {
    return ToWide(kCodePageUtf8, in, length, out, room);
  }
  static void CopyAscii(const char* in, size_t length, wchar_t* out) {
    WidenAscii(in, length, out);
  }
  static size_t CopyAsciiPrefix(const char* in, size_t length, wchar_t* out) {
    return WidenAsciiPrefix(in, length, out);
  }
  static std::wstring AllAscii(const char* in, size_t length) {
    return WideFromAsciiUnits(in, length);
  }
  static size_t ExpectedLength(const char* in, size_t length) {
    return Utf16LengthOfUtf8(in, length);
  }
  // The last place at or before `limit` (and after `begin`) where the
  // input may be cut, or `begin` when there is none close to `limit`.
  static size_t PieceEnd(const char* in, size_t begin, size_t limit) {
    for (size_t at = limit; at > begin && limit - at < 8; --at) {
      if (EndsWholeUtf8Character(in, begin, at))
        return at;
    }
    return begin;
  }
};

template <>
struct Utf8Direction<wchar_t, char> {
  static constexpr size_t kMostOutPerIn = 3;
  static constexpr size_t kPieceIn = 1024;
  static constexpr size_t kPieceOut = kMostOutPerIn * kPieceIn;

  static int Convert(const wchar_t* in, size_t length, char* out, size_t room) {
    return ToBytes(kCodePageUtf8, in, length, out, room);
  }
  static void CopyAscii(const wchar_t* in, size_t length, char* out) {
    NarrowAscii(in, length, out);
  }
  static size_t CopyAsciiPrefix(const wchar_t* in, size_t length, char* out) {
    return NarrowAsciiPrefix(in, length, out);
  }
  static std::string AllAscii(const wchar_t* in, size_t length) {
    return NarrowFromAsciiUnits(in, length);
  }
  static size_t ExpectedLength(const wchar_t* in, size_t length) {
    return Utf8LengthOfUtf16(in, length);
  }
  // Between two units that are not a surrogate pair, the converter has
  // nothing pending.
  static size_t PieceEnd(const wchar_t* in, size_t begin, size_t limit) {
    for (size_t at = limit; at > begin && limit - at < 8; --at) {
      if (!IsHighSurrogate(in[at - 1]) && !IsLowSurrogate(in[at]))
        return at;
    }
    return begin;
  }
};

// The size first, then the conversion straight into a result of that size
// (large results come here: a buffer in between would double the memory a
// conversion needs).
template <typename In, typename Out, typename Convert>
std::basic_string<Out> ConvertSizingFirst(const In* in,
                                          size_t length,
                                          Convert convert) {
  const int size = convert(in, length, nullptr, 0);
  if (size <= 0)
    return std::basic_string<Out>();
  std::basic_string<Out> result(static_cast<size_t>(size), Out());
  const int converted = convert(in, length, &result[0], result.size());
  if (converted <= 0)
    return std::basic_string<Out>();
  result.resize(static_cast<size_t>(converted));
  return result;
}

// The end of the stretch that starts at `done`, at a unit that is not
// ASCII: the stretch goes to the platform's converter. It ends at the end
// of the input, or kAsciiAfterStretch units into the next long ASCII run.
template <typename In>
size_t StretchEnd(const In* in, size_t length, size_t done) {
  const size_t run =
      done + FindAsciiRun(in + done, length - done, kMinAsciiRun);
  return run < length ? run + kAsciiAfterStretch : length;
}

// A result short enough for `kUnits` units on the stack (`length` units of
// input, each giving at most kMostOutPerIn): converted there in one pass,
// its ASCII start copied while it is found, and then copied into a string
// of the exact size. Short text goes to the converter in one call after its
// ASCII start; longer text in stretches between its ASCII runs. Kept out of
// line, so that the caller's frame stays small.
template <typename In, typename Out, size_t kUnits, bool kSplitAtAsciiRuns>
[[gnu::noinline]] std::basic_string<Out> ConvertUtf8OnStack(const In* in,
                                                            size_t length) {
  using Direction = Utf8Direction<In, Out>;
  Out out[kUnits];
  size_t done = Direction::CopyAsciiPrefix(in, length, out);
  size_t written = done;
  while (done < length) {
    const size_t end =
        kSplitAtAsciiRuns ? StretchEnd(in, length, done) : length;
    const int converted = Direction::Convert(in + done, end - done,
                                             out + written, kUnits - written);
    // Refused (it never is for UTF-8 with room for the worst case).
    if (converted <= 0)
      return std::basic_string<Out>();
    written += static_cast<size_t>(converted);
    done = end;
    if (!kSplitAtAsciiRuns)
      break;
    const size_t ascii = AsciiPrefixLength(in + done, length - done);
    Direction::CopyAscii(in + done, ascii, out + written);
    written += ascii;
    done += ascii;
  }
  return std::basic_string<Out>(out, written);
}

// Appends `length` ASCII units, through `piece`.
template <typename In, typename Out>
void AppendAscii(const In* in,
                 size_t length,
                 Out (&piece)[Utf8Direction<In, Out>::kPieceOut],
                 std::basic_string<Out>* result) {
  constexpr size_t kPieceOut = Utf8Direction<In, Out>::kPieceOut;
  for (size_t done = 0; done < length;) {
    const size_t count = std::min(kPieceOut, length - done);
    Utf8Direction<In, Out>::CopyAscii(in + done, count, piece);
    result->append(piece, count);
    done += count;
  }
}

// Appends the conversion of a stretch, in pieces cut where the converter
// has nothing pending. False when the converter refuses.
template <typename In, typename Out>
bool AppendConverted(const In* in,
                     size_t length,
                     Out (&piece)[Utf8Direction<In, Out>::kPieceOut],
                     std::basic_string<Out>* result) {
  using Direction = Utf8Direction<In, Out>;
  for (size_t begin = 0; begin < length;) {
    size_t end = length;
    if (length - begin > Direction::kPieceIn) {
      end = Direction::PieceEnd(in, begin, begin + Direction::kPieceIn);
      // Text ill-formed all along leaves no place to cut: the rest goes in
      // one call.
      if (end == begin) {
        const std::basic_string<Out> rest = ConvertSizingFirst<In, Out>(
            in + begin, length - begin, &Direction::Convert);
        result->append(rest);
        return !rest.empty();
      }
    }
    const int converted = Direction::Convert(in + begin, end - begin, piece,
                                             Direction::kPieceOut);
    if (converted <= 0)
      return false;
    result->append(piece, static_cast<size_t>(converted));
    begin = end;
  }
  return true;
}

// A longer result: allocated once at the length the input should give,
// and filled in pieces through the stack.
template <typename In, typename Out>
[[gnu::noinline]] std::basic_string<Out>
ConvertUtf8InPieces(const In* in, size_t length, size_t ascii_prefix) {
  using Direction = Utf8Direction<In, Out>;
  // The converter counts in int: a result longer than that is refused, as
  // a single call would refuse it.
  const size_t expected = Direction::ExpectedLength(in, length);
  if (expected > kMaxInput)
    return std::basic_string<Out>();
  std::basic_string<Out> result;
  result.reserve(expected);
  Out piece[Direction::kPieceOut];
  AppendAscii(in, ascii_prefix, piece, &result);
  size_t done = ascii_prefix;
  while (done < length) {
    const size_t end = StretchEnd(in, length, done);
    if (!AppendConverted(in + done, end - done, piece, &result))
      return std::basic_string<Out>();
    done = end;
    const size_t ascii = AsciiPrefixLength(in + done, length - done);
    AppendAscii(in + done, ascii, piece, &result);
    done += ascii;
  }
  return result;
}

// UTF-8 to wide or back: ASCII runs are copied, every other stretch goes to
// the platform's converter, with no sizing pass. Each stretch handed over
// starts at the start of the input or just after an ASCII unit, and ends at
// the end of the input or after kAsciiAfterStretch ASCII units; a long one
// is handed over in pieces cut between whole characters. At every cut the
// converter has nothing pending, so it gives exactly what it gives for the
// whole input (U+FFFD for ill-formed bytes and unpaired surrogates
// included).
template <typename In, typename Out>
std::basic_string<Out> ConvertUtf8(const In* in, size_t length) {
  using Direction = Utf8Direction<In, Out>;
  // Two sizes of stack buffer: the larger one costs its frame's pages.
  constexpr size_t kSmallUnits = kSmallStackBytes / sizeof(Out);
  constexpr size_t kLargeUnits = kStackBytes / sizeof(Out);
  if (length <= kSmallUnits / Direction::kMostOutPerIn)
    return ConvertUtf8OnStack<In, Out, kSmallUnits, false>(in, length);
  const size_t ascii_prefix = AsciiPrefixLength(in, length);
  if (ascii_prefix == length)
    return Direction::AllAscii(in, length);
  const size_t rest = length - ascii_prefix;
  if (ascii_prefix <= kLargeUnits &&
      rest <= (kLargeUnits - ascii_prefix) / Direction::kMostOutPerIn) {
    return ConvertUtf8OnStack<In, Out, kLargeUnits, true>(in, length);
  }
  return ConvertUtf8InPieces<In, Out>(in, length, ascii_prefix);
}

// Any other code page, whose bytes below 0x80 need not be ASCII and whose
// longest results are not known here: one call into the stack when the
// result fits there, else the size first.
template <typename In, typename Out, typename Convert>
std::basic_string<Out> ConvertCodePage(const In* in,
                                       size_t length,
                                       Convert convert) {
  constexpr size_t kStackUnits = kStackBytes / sizeof(Out);
  if (length <= kStackUnits) {
    Out stack[kStackUnits];
    const int converted = convert(in, length, stack, kStackUnits);
    if (converted > 0)
      return std::basic_string<Out>(stack, static_cast<size_t>(converted));
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
      return std::basic_string<Out>();
  }
  return ConvertSizingFirst<In, Out>(in, length, convert);
}

}  // namespace

std::string WideToCodePage(const std::wstring& wide, unsigned code_page) {
  if (wide.empty() || wide.size() > kMaxInput)
    return std::string();
  if (code_page == kCodePageUtf8)
    return ConvertUtf8<wchar_t, char>(wide.data(), wide.size());
  return ConvertCodePage<wchar_t, char>(
      wide.data(), wide.size(),
      [code_page](const wchar_t* in, size_t length, char* out, size_t room) {
        return ToBytes(code_page, in, length, out, room);
      });
}

std::wstring CodePageToWide(NarrowView bytes, unsigned code_page) {
  if (bytes.empty() || bytes.size() > kMaxInput)
    return std::wstring();
  if (code_page == kCodePageUtf8)
    return ConvertUtf8<char, wchar_t>(bytes.data(), bytes.size());
  return ConvertCodePage<char, wchar_t>(
      bytes.data(), bytes.size(),
      [code_page](const char* in, size_t length, wchar_t* out, size_t room) {
        return ToWide(code_page, in, length, out, room);
      });
}

}  // namespace base
