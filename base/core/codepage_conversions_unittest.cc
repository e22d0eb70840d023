#include "base/core/codepage_conversions.h"

#include <windows.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(CodePageConversionsTest, Utf8RoundTrips) {
  const std::wstring kCases[] = {
      L"",
      L"Kelvo",
      L"Gr\u00fc\u00dfe \u4e2d\u6587",
      std::wstring(L"a\0b", 3),  // Embedded NULs convert too.
      L"\xD83D\xDE00",           // A surrogate pair: four bytes.
  };
  for (const std::wstring& wide : kCases) {
    const std::string utf8 = WideToUtf8(wide);
    EXPECT_EQ(Utf8ToWide(utf8), wide);
  }
}

TEST(CodePageConversionsTest, WideToUtf8GivesTheExpectedBytes) {
  struct Case {
    std::wstring wide;
    std::string utf8;
  };
  const Case kCases[] = {
      {L"", ""},
      {L"a", "a"},
      {L"\u00e9", "\xC3\xA9"},
      {L"\u20ac", "\xE2\x82\xAC"},
      {L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      // Unpaired surrogates become U+FFFD.
      {{0xD83D}, "\xEF\xBF\xBD"},
      {{L'a', 0xDC00, L'b'},
       "a\xEF\xBF\xBD"
       "b"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << testing::PrintToString(c.wide);
  }
}

TEST(CodePageConversionsTest, IllFormedUtf8BecomesReplacementCharacters) {
  EXPECT_EQ(Utf8ToWide(std::string("a\xFF"
                                   "b")),
            L"a\uFFFDb");
  EXPECT_EQ(Utf8ToWide(std::string()), L"");
  // A view ends where its length says, terminator or not.
  EXPECT_EQ(Utf8ToWide(NarrowView("abc", 2)), L"ab");
}

TEST(CodePageConversionsTest, NativeCodePageIsTheSystemsAnsiCodePage) {
  // Wine's ANSI code page is 1252 unless the host locale says otherwise.
  if (GetACP() != 1252)
    GTEST_SKIP() << "the ANSI code page here is " << GetACP();
  EXPECT_EQ(WideToNativeMb(L"caf\u00e9 \u20ac"), "caf\xE9 \x80");
  EXPECT_EQ(NativeMbToWide(std::string("caf\xE9 \x80")), L"caf\u00e9 \u20ac");
  // A character the code page lacks becomes its default character.
  EXPECT_EQ(WideToNativeMb(L"\u4e2d"), "?");
}

// The platform's converter called directly, as the reference: the size,
// then the conversion.
std::wstring PlatformUtf8ToWide(const std::string& utf8) {
  const int length = static_cast<int>(utf8.size());
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(size, 0)), L'\0');
  if (size > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, &wide[0], size);
  return wide;
}

std::string PlatformWideToUtf8(const std::wstring& wide) {
  const int length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr,
                                       0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(std::max(size, 0)), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &utf8[0], size,
                        nullptr, nullptr);
  }
  return utf8;
}

void ExpectSameAsPlatform(const std::string& utf8) {
  EXPECT_EQ(Utf8ToWide(utf8), PlatformUtf8ToWide(utf8))
      << testing::PrintToString(utf8);
}

void ExpectSameAsPlatform(const std::wstring& wide) {
  EXPECT_EQ(WideToUtf8(wide), PlatformWideToUtf8(wide))
      << testing::PrintToString(wide);
}

// `count` ASCII characters that differ from one position to the next.
std::string AsciiText(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i)
    text.push_back(static_cast<char>('!' + i % 90));
  return text;
}

std::wstring WideAsciiText(size_t count) {
  const std::string narrow = AsciiText(count);
  return std::wstring(narrow.begin(), narrow.end());
}

// One non-ASCII character (or ill-formed piece) at every position of a
// 64-character ASCII block, the block alone and inside longer text, so
// that the break falls on every place of the vector blocks and on both
// sides of the ASCII runs that are copied rather than converted.
TEST(CodePageConversionsTest, BreaksAtEveryPositionMatchThePlatform) {
  const std::string kBytePieces[] = {
      "\xC3\xA9",          // U+00E9
      "\xE2\x82\xAC",      // U+20AC
      "\xF0\x9F\x98\x80",  // U+1F600
      "\xFF",              // Never in UTF-8.
      "\x80",              // A stray continuation byte.
      "\xE2\x82",          // Cut short.
      "\xC0\x80",          // Overlong.
      "\xED\xA0\x80",      // An encoded surrogate.
      "\xF0",              // Leads whose sequences would need more bytes
      "\xE7",              // than there are before the next ASCII ones.
      "\xFC",
  };
  const std::wstring kUnitPieces[] = {
      L"\u00E9", L"\u20AC", L"\xD83D\xDE00", {0xD800},
      {0xDC00},  L"\uFFFF", L"\u0080",       L"\u8000",
  };
  const std::string kSurroundings[] = {"", AsciiText(100)};
  for (const std::string& around : kSurroundings) {
    const std::wstring wide_around(around.begin(), around.end());
    for (size_t position = 0; position < 64; ++position) {
      for (const std::string& piece : kBytePieces) {
        std::string block = AsciiText(64);
        block.replace(position, 1, piece);
        ExpectSameAsPlatform(around + block + around);
      }
      for (const std::wstring& piece : kUnitPieces) {
        std::wstring block = WideAsciiText(64);
        block.replace(position, 1, piece);
        ExpectSameAsPlatform(wide_around + block + wide_around);
      }
    }
  }
}

TEST(CodePageConversionsTest, IllFormedInputMatchesThePlatform) {
  const std::string kBytes[] = {
      "\xFF",
      "\x80\x80\x80",
      "\xC2",
      "\xC2\x41",
      "\xE2\x82",
      "\xE2\x82\x41",
      "\xF0\x9F\x98",
      "\xF4\x90\x80\x80",
      "\xF8\x88\x80\x80\x80",
      "\xED\xA0\x80\xED\xB0\x80",  // A surrogate pair, encoded one by one.
      "\xEF\xBB\xBF",              // A byte-order mark stays.
      std::string("\0\xC3\0", 3),
  };
  const std::wstring kUnits[] = {
      {0xD800},         {0xDC00},       {0xD800, 0xD800},
      {0xDC00, 0xD800}, {0xD800, L'a'}, {L'a', 0xDC00},
      {0xDBFF, 0xDFFF}, {0xFEFF},       {0xD800, 0, 0xDC00},
  };
  const std::string padding = AsciiText(40);
  const std::wstring wide_padding = WideAsciiText(40);
  for (const std::string& bytes : kBytes) {
    for (const std::string& text :
         {bytes, padding + bytes, bytes + padding, padding + bytes + padding,
          bytes + padding + bytes}) {
      ExpectSameAsPlatform(text);
    }
  }
  for (const std::wstring& units : kUnits) {
    for (const std::wstring& text :
         {units, wide_padding + units, units + wide_padding,
          wide_padding + units + wide_padding, units + wide_padding + units}) {
      ExpectSameAsPlatform(text);
    }
  }
}

// Text without ASCII runs, long enough to go to the converter in pieces:
// an ill-formed byte, a lead byte cut short by ASCII or by another
// character, or an unpaired surrogate at every place around the first cut,
// in text of three-byte and of two-byte characters; and text with no place
// to cut at all.
TEST(CodePageConversionsTest, LongTextInPiecesMatchesThePlatform) {
  std::wstring cjk;
  for (int i = 0; i < 3000; ++i)
    cjk.push_back(static_cast<wchar_t>(0x4E00 + i * 7 % 0x5000));
  const std::string kFillers[] = {PlatformWideToUtf8(cjk),
                                  PlatformWideToUtf8(std::wstring(3000, 0xE9))};
  const std::string kBytePieces[] = {"\xFF",
                                     "\x80",
                                     "\xE2\x82",
                                     "\xF0",
                                     "\xF0\x9F\x98\x80",
                                     "\xC3\xA9",
                                     "\xE2"
                                     "A",
                                     "\xE2"
                                     "AB",
                                     "\xF0"
                                     "AB",
                                     "\xF0\xC3\xA9",
                                     "\xC3"
                                     "A"};
  for (const std::string& filler : kFillers) {
    for (size_t position = 2030; position < 2070; ++position) {
      for (const std::string& piece : kBytePieces) {
        std::string text = filler;
        text.insert(position, piece);
        ExpectSameAsPlatform(text);
      }
    }
  }
  const std::wstring kUnitPieces[] = {{0xD800}, {0xDC00}, {0xD83D, 0xDE00}};
  for (size_t position = 1010; position < 1035; ++position) {
    for (const std::wstring& piece : kUnitPieces) {
      std::wstring text = cjk;
      text.insert(position, piece);
      ExpectSameAsPlatform(text);
    }
  }
  std::string garbage;
  for (int i = 0; i < 5000; ++i)
    garbage.push_back(static_cast<char>(0x80 + i * 37 % 0x80));
  ExpectSameAsPlatform(garbage);
  ExpectSameAsPlatform(std::wstring(3000, static_cast<wchar_t>(0xD800)));
}

// Random text from a fixed seed: ASCII runs of every length between
// characters from all over Unicode, lone surrogates, and for UTF-8 also
// random bytes; short texts and texts past the point where the result no
// longer fits on the stack.
TEST(CodePageConversionsTest, RandomTextMatchesThePlatform) {
  std::mt19937 random(20240611);
  auto below = [&random](int limit) {
    return std::uniform_int_distribution<int>(0, limit - 1)(random);
  };
  auto unit = [&]() -> std::wstring {
    switch (below(6)) {
      case 0:
        return std::wstring(1, static_cast<wchar_t>(0x80 + below(0x780)));
      case 1:
        return std::wstring(1, static_cast<wchar_t>(0x800 + below(0xD000)));
      case 2:  // Lone surrogates.
        return std::wstring(1, static_cast<wchar_t>(0xD800 + below(0x800)));
      case 3:
        return std::wstring(1, static_cast<wchar_t>(0xE000 + below(0x2000)));
      default: {
        const int code_point = 0x10000 + below(0x100000);
        return {static_cast<wchar_t>(0xD800 + ((code_point - 0x10000) >> 10)),
                static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF))};
      }
    }
  };
  for (int i = 0; i < 4000; ++i) {
    const int length = i % 10 == 0 ? 1000 + below(3000) : below(200);
    // Some long texts have no ASCII runs, so that they go to the
    // converter in pieces.
    const bool ascii_runs = i % 20 != 10;
    std::wstring wide;
    std::string bytes;
    while (static_cast<int>(wide.size()) < length) {
      if (ascii_runs && below(2)) {
        const std::wstring run = WideAsciiText(static_cast<size_t>(below(70)));
        wide += run;
        bytes += std::string(run.begin(), run.end());
      } else {
        const std::wstring piece = unit();
        wide += piece;
        // Random bytes, or the piece's own UTF-8 (lone surrogates come out
        // as U+FFFD, which is fine: the bytes are the input here).
        if (below(4) == 0)
          bytes.push_back(static_cast<char>(0x80 + below(0x80)));
        else
          bytes += PlatformWideToUtf8(piece);
      }
    }
    ExpectSameAsPlatform(wide);
    ExpectSameAsPlatform(bytes);
    if (HasFailure())
      break;
  }
}

}  // namespace
}  // namespace base
