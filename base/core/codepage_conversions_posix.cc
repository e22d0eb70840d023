#include "base/core/codepage_conversions.h"

// The encoding conversions where Windows is not: wide strings hold UTF-32
// there (wchar_t is 32 bits), and the one code page converted is UTF-8;
// every other code page is refused with an empty result, as a converter
// that does not know it refuses. As on Windows, invalid input never fails
// a conversion: each maximal ill-formed subsequence of UTF-8 becomes
// U+FFFD, and so does each wide unit that is a surrogate or lies above
// U+10FFFF.

namespace base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool InRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Decodes the character at `bytes[*at]` and moves `*at` past it, or past
// the longest start of a well-formed sequence when it is ill-formed.
char32_t DecodeOne(const unsigned char* bytes, size_t size, size_t* at) {
  const unsigned char lead = bytes[(*at)++];
  if (lead < 0x80)
    return lead;
  size_t trailing = 0;
  char32_t value = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (InRange(lead, 0xC2, 0xDF)) {
    trailing = 1;
    value = lead & 0x1F;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    trailing = 2;
    value = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : 0x80;   // No overlong forms.
    high = lead == 0xED ? 0x9F : 0xBF;  // No surrogates.
  } else if (InRange(lead, 0xF0, 0xF4)) {
    trailing = 3;
    value = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : 0x80;   // No overlong forms.
    high = lead == 0xF4 ? 0x8F : 0xBF;  // Nothing above U+10FFFF.
  } else {
    return kReplacement;
  }
  for (size_t i = 0; i < trailing; ++i) {
    if (*at >= size || !InRange(bytes[*at], low, high))
      return kReplacement;
    value = value << 6 | (bytes[(*at)++] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return value;
}

void AppendUtf8(char32_t value, std::string* out) {
  if (value < 0x80) {
    out->push_back(static_cast<char>(value));
  } else if (value < 0x800) {
    out->push_back(static_cast<char>(0xC0 | value >> 6));
    out->push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else if (value < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | value >> 12));
    out->push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (value & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | value >> 18));
    out->push_back(static_cast<char>(0x80 | (value >> 12 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (value >> 6 & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (value & 0x3F)));
  }
}

}  // namespace

std::string WideToCodePage(const std::wstring& wide, unsigned code_page) {
  std::string out;
  if (code_page != kCodePageUtf8)
    return out;
  out.reserve(wide.size());
  for (const wchar_t unit : wide) {
    const char32_t value = static_cast<char32_t>(unit);
    const bool is_character =
        value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    AppendUtf8(is_character ? value : kReplacement, &out);
  }
  return out;
}

std::wstring CodePageToWide(NarrowView bytes, unsigned code_page) {
  std::wstring out;
  if (code_page != kCodePageUtf8)
    return out;
  const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
  out.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();)
    out.push_back(static_cast<wchar_t>(DecodeOne(data, bytes.size(), &at)));
  return out;
}

}  // namespace base
