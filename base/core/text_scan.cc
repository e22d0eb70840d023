#include "base/core/text_scan.h"

#include <emmintrin.h>

#include <algorithm>
#include <type_traits>

namespace base {
namespace {

// Units looked at together by the vector loops.
constexpr size_t kBlock = 16;
// Units of a wide string built through the stack at a time: 2 KiB.
constexpr size_t kChunkUnits = 1024;

// Every x86_64 processor has SSE2; an i686 one is asked once.
bool HasSse2() {
#if defined(__SSE2__)
  return true;
#else
  static const bool has_sse2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2") != 0;
  }();
  return has_sse2;
#endif
}

// The vector loops take bytes and 16-bit units (UTF-16, the wchar_t of
// Windows). Where wchar_t is wider, wide strings take the scalar loops.
template <typename Unit>
bool UseSse2() {
  return sizeof(Unit) <= 2 && HasSse2();
}

template <typename Unit>
bool IsAscii(Unit unit) {
  return static_cast<std::make_unsigned_t<Unit>>(unit) < 0x80;
}

// Bit i set when unit i of the block at `units` is 0x80 or above.
[[gnu::target("sse2")]] unsigned NonAsciiMaskSse2(const char* units) {
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(units))));
}

[[gnu::target("sse2")]] unsigned NonAsciiMaskSse2(const wchar_t* units) {
  const __m128i high_bits = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  // 0xFFFF for each ASCII unit, packed to 0xFF per unit.
  const __m128i low = _mm_cmpeq_epi16(
      _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units)),
                    high_bits),
      zero);
  const __m128i high = _mm_cmpeq_epi16(
      _mm_and_si128(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 8)),
          high_bits),
      zero);
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high))) &
         0xFFFFu;
}

template <typename Unit>
unsigned NonAsciiMaskScalar(const Unit* units) {
  unsigned mask = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    if (!IsAscii(units[i]))
      mask |= 1u << i;
  }
  return mask;
}

// The two ways of taking a block's mask, as types: a loop written once
// and instantiated inside an SSE2 function inlines the SSE2 mask there,
// rather than calling it for every block.
struct Sse2Masks {
  template <typename Unit>
  [[gnu::target("sse2")]] static unsigned Of(const Unit* units) {
    return NonAsciiMaskSse2(units);
  }
};

struct ScalarMasks {
  template <typename Unit>
  static unsigned Of(const Unit* units) {
    return NonAsciiMaskScalar(units);
  }
};

template <typename Masks, typename Unit>
[[gnu::always_inline]] inline size_t PrefixLengthWith(const Unit* units,
                                                      size_t count) {
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    const unsigned mask = Masks::Of(units + i);
    if (mask)
      return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  for (; i < count; ++i) {
    if (!IsAscii(units[i]))
      return i;
  }
  return count;
}

// Runs within one block are at most 14 units long, shorter than any
// `min_run` asked for, so only runs that reach a block's edge count.
template <typename Masks, typename Unit>
[[gnu::always_inline]] inline size_t RunStartWith(const Unit* units,
                                                  size_t count,
                                                  size_t min_run) {
  size_t run = 0;  // ASCII units just before position i.
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    const unsigned mask = Masks::Of(units + i);
    if (mask == 0) {
      run += kBlock;
      if (run >= min_run)
        return i + kBlock - run;
      continue;
    }
    if (run + static_cast<size_t>(__builtin_ctz(mask)) >= min_run)
      return i - run;
    const size_t last_non_ascii = 31 - static_cast<size_t>(__builtin_clz(mask));
    run = kBlock - 1 - last_non_ascii;
  }
  for (; i < count; ++i) {
    if (!IsAscii(units[i])) {
      run = 0;
      continue;
    }
    if (++run >= min_run)
      return i + 1 - run;
  }
  return count;
}

template <typename Unit>
[[gnu::target("sse2")]] size_t PrefixLengthSse2(const Unit* units,
                                                size_t count) {
  return PrefixLengthWith<Sse2Masks>(units, count);
}

template <typename Unit>
[[gnu::target("sse2")]] size_t RunStartSse2(const Unit* units,
                                            size_t count,
                                            size_t min_run) {
  return RunStartWith<Sse2Masks>(units, count, min_run);
}

template <typename Unit>
size_t PrefixLength(const Unit* units, size_t count) {
  return UseSse2<Unit>() ? PrefixLengthSse2(units, count)
                   : PrefixLengthWith<ScalarMasks>(units, count);
}

template <typename Unit>
size_t RunStart(const Unit* units, size_t count, size_t min_run) {
  return UseSse2<Unit>() ? RunStartSse2(units, count, min_run)
                   : RunStartWith<ScalarMasks>(units, count, min_run);
}

[[gnu::target("sse2")]] void WidenSse2(const char* ascii,
                                       size_t count,
                                       wchar_t* wide) {
  const __m128i zero = _mm_setzero_si128();
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(ascii + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + i),
                     _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + i + 8),
                     _mm_unpackhi_epi8(bytes, zero));
  }
  for (; i < count; ++i)
    wide[i] = static_cast<unsigned char>(ascii[i]);
}

[[gnu::target("sse2")]] void NarrowSse2(const wchar_t* ascii,
                                        size_t count,
                                        char* narrow) {
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    const __m128i low =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(ascii + i));
    const __m128i high =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(ascii + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(narrow + i),
                     _mm_packus_epi16(low, high));
  }
  for (; i < count; ++i)
    narrow[i] = static_cast<char>(ascii[i]);
}

// The leading ASCII units of the whole blocks from `*done` on, copied;
// `*done` moves to the first block that is not all ASCII, and the length of
// its ASCII start is returned.
[[gnu::target("sse2")]] size_t WidenPrefixSse2(const char* units,
                                               size_t count,
                                               wchar_t* out,
                                               size_t* done) {
  const __m128i zero = _mm_setzero_si128();
  size_t i = *done;
  for (; i + kBlock <= count; i += kBlock) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8),
                     _mm_unpackhi_epi8(bytes, zero));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(bytes));
    if (mask) {
      *done = i;
      return static_cast<size_t>(__builtin_ctz(mask));
    }
  }
  *done = i;
  return 0;
}

[[gnu::target("sse2")]] size_t NarrowPrefixSse2(const wchar_t* units,
                                                size_t count,
                                                char* out,
                                                size_t* done) {
  size_t i = *done;
  for (; i + kBlock <= count; i += kBlock) {
    const unsigned mask = NonAsciiMaskSse2(units + i);
    if (mask) {
      *done = i;
      return static_cast<size_t>(__builtin_ctz(mask));
    }
    const __m128i low =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
    const __m128i high =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(low, high));
  }
  *done = i;
  return 0;
}

// Copies the leading ASCII units one by one from `done` on, for the rest a
// block loop left or for a processor without SSE2.
template <typename In, typename Out>
size_t CopyPrefixScalar(const In* units, size_t count, Out* out, size_t done) {
  for (; done < count && IsAscii(units[done]); ++done)
    out[done] =
        static_cast<Out>(static_cast<std::make_unsigned_t<In>>(units[done]));
  return done;
}

// Counts, for sizing, over the whole blocks from `*done` on; `*done`
// moves past them. Comparison masks (-1 per lane) are summed lane by lane
// and the lanes added up before they can overflow: no bit count per block.
[[gnu::target("sse2")]] size_t Utf16LengthSse2(const char* bytes,
                                               size_t count,
                                               size_t* done) {
  // Signed bytes: those above 0xBF as signed (0xC0..0xFF, 0x00..0x7F) start
  // characters; negative ones above 0xEF start four-byte ones. Each lane
  // gains at most 2 a block, so 127 blocks fit in its byte.
  constexpr size_t kBlocksPerSum = 127;
  const __m128i continuation_top = _mm_set1_epi8(static_cast<char>(0xBF));
  const __m128i three_byte_top = _mm_set1_epi8(static_cast<char>(0xEF));
  const __m128i zero = _mm_setzero_si128();
  size_t length = 0;
  size_t i = *done;
  while (i + kBlock <= count) {
    __m128i lanes = zero;
    for (size_t blocks = 0; blocks < kBlocksPerSum && i + kBlock <= count;
         ++blocks, i += kBlock) {
      const __m128i block =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
      const __m128i starts = _mm_cmpgt_epi8(block, continuation_top);
      const __m128i four_byte = _mm_and_si128(
          _mm_cmpgt_epi8(block, three_byte_top), _mm_cmplt_epi8(block, zero));
      lanes = _mm_sub_epi8(_mm_sub_epi8(lanes, starts), four_byte);
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    length += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
              static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
  *done = i;
  return length;
}

[[gnu::target("sse2")]] size_t Utf8LengthSse2(const wchar_t* units,
                                              size_t count,
                                              size_t* done) {
  // A unit's length is 3 + a + s + 2h, where a, s and h are -1 when the
  // unit is at most 0x7F, at most 0x7FF, or a high surrogate, and 0
  // otherwise. A lane loses at most 2 a block: 16000 blocks fit in it.
  constexpr size_t kBlocksPerSum = 16000;
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i above_ascii = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i above_two_bytes = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i surrogate_bits = _mm_set1_epi16(static_cast<short>(0xFC00));
  const __m128i high_surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
  long long adjustment = 0;
  size_t i = *done;
  while (i + 8 <= count) {
    __m128i lanes = zero;
    for (size_t blocks = 0; blocks < kBlocksPerSum && i + 8 <= count;
         ++blocks, i += 8) {
      const __m128i block =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
      const __m128i ascii =
          _mm_cmpeq_epi16(_mm_and_si128(block, above_ascii), zero);
      const __m128i short_unit =
          _mm_cmpeq_epi16(_mm_and_si128(block, above_two_bytes), zero);
      const __m128i high =
          _mm_cmpeq_epi16(_mm_and_si128(block, surrogate_bits), high_surrogate);
      lanes =
          _mm_add_epi16(lanes, _mm_add_epi16(_mm_add_epi16(ascii, short_unit),
                                             _mm_add_epi16(high, high)));
    }
    // Pairs of lanes added into four 32-bit sums.
    const __m128i sums = _mm_madd_epi16(lanes, ones);
    int parts[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(parts), sums);
    adjustment +=
        static_cast<long long>(parts[0]) + parts[1] + parts[2] + parts[3];
  }
  const size_t length = 3 * (i - *done) - static_cast<size_t>(-adjustment);
  *done = i;
  return length;
}

}  // namespace

size_t WidenAsciiPrefix(const char* units, size_t count, wchar_t* out) {
  size_t done = 0;
  if (UseSse2<wchar_t>()) {
    const size_t in_block = WidenPrefixSse2(units, count, out, &done);
    if (done + kBlock <= count)
      return done + in_block;
  }
  return CopyPrefixScalar(units, count, out, done);
}

size_t NarrowAsciiPrefix(const wchar_t* units, size_t count, char* out) {
  size_t done = 0;
  if (UseSse2<wchar_t>()) {
    const size_t in_block = NarrowPrefixSse2(units, count, out, &done);
    if (done + kBlock <= count) {
      // The block's ASCII start has not been stored yet.
      for (size_t i = 0; i < in_block; ++i)
        out[done + i] = static_cast<char>(units[done + i]);
      return done + in_block;
    }
  }
  return CopyPrefixScalar(units, count, out, done);
}

size_t Utf16LengthOfUtf8(const char* bytes, size_t count) {
  size_t i = 0;
  size_t length = HasSse2() ? Utf16LengthSse2(bytes, count, &i) : 0;
  for (; i < count; ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    length += (byte < 0x80 || byte >= 0xC0) + (byte >= 0xF0);
  }
  return length;
}

size_t Utf8LengthOfUtf16(const wchar_t* units, size_t count) {
  size_t i = 0;
  size_t length = UseSse2<wchar_t>() ? Utf8LengthSse2(units, count, &i) : 0;
  for (; i < count; ++i) {
    const unsigned unit = units[i];
    if (unit < 0x80)
      length += 1;
    else if (unit < 0x800)
      length += 2;
    else if ((unit & 0xFC00) == 0xD800)
      length += 1;  // With its low surrogate: 4.
    else
      length += 3;
  }
  return length;
}

size_t AsciiPrefixLength(const char* units, size_t count) {
  return PrefixLength(units, count);
}

size_t AsciiPrefixLength(const wchar_t* units, size_t count) {
  return PrefixLength(units, count);
}

size_t FindAsciiRun(const char* units, size_t count, size_t min_run) {
  return RunStart(units, count, std::max(min_run, kBlock));
}

size_t FindAsciiRun(const wchar_t* units, size_t count, size_t min_run) {
  return RunStart(units, count, std::max(min_run, kBlock));
}

void WidenAscii(const char* ascii, size_t count, wchar_t* wide) {
  if (UseSse2<wchar_t>()) {
    WidenSse2(ascii, count, wide);
    return;
  }
  for (size_t i = 0; i < count; ++i)
    wide[i] = static_cast<unsigned char>(ascii[i]);
}

void NarrowAscii(const wchar_t* ascii, size_t count, char* narrow) {
  if (UseSse2<wchar_t>()) {
    NarrowSse2(ascii, count, narrow);
    return;
  }
  for (size_t i = 0; i < count; ++i)
    narrow[i] = static_cast<char>(ascii[i]);
}

std::wstring WideFromAsciiUnits(const char* ascii, size_t count) {
  wchar_t chunk[kChunkUnits];
  if (count <= kChunkUnits) {
    WidenAscii(ascii, count, chunk);
    return std::wstring(chunk, count);
  }
  // Resizing a wide string first would zero every unit one at a time; the
  // chunks go through the first-level cache instead.
  std::wstring wide;
  wide.reserve(count);
  for (size_t done = 0; done < count;) {
    const size_t length = std::min(kChunkUnits, count - done);
    WidenAscii(ascii + done, length, chunk);
    wide.append(chunk, length);
    done += length;
  }
  return wide;
}

std::string NarrowFromAsciiUnits(const wchar_t* ascii, size_t count) {
  std::string narrow(count, '\0');
  NarrowAscii(ascii, count, &narrow[0]);
  return narrow;
}

}  // namespace base
