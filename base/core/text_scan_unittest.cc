#include "base/core/text_scan.h"

#include <windows.h>

#include <random>
#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

// Well-formed text of every kind of character, from a fixed seed: ASCII,
// two- and three-byte characters and surrogate pairs.
std::wstring WellFormedText(size_t units, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> kind(0, 3);
  std::wstring text;
  while (text.size() < units) {
    switch (kind(random)) {
      case 0:
        text.push_back(static_cast<wchar_t>(0x20 + random() % 0x5F));
        break;
      case 1:
        text.push_back(static_cast<wchar_t>(0x80 + random() % 0x780));
        break;
      case 2:
        text.push_back(static_cast<wchar_t>(0xE000 + random() % 0x1FFE));
        break;
      default:
        text.push_back(static_cast<wchar_t>(0xD800 + random() % 0x400));
        text.push_back(static_cast<wchar_t>(0xDC00 + random() % 0x400));
        break;
    }
  }
  return text;
}

// The lengths size results only, but a wrong one would size them wrongly:
// on well-formed text they equal what the platform's converter gives, for
// lengths on both sides of every block and of the points where the lanes
// are added up.
TEST(TextScanTest, Utf8AndUtf16LengthsMatchThePlatform) {
  for (const size_t units :
       {0, 1, 7, 8, 9, 15, 16, 17, 100, 2032, 2100, 128000, 128100}) {
    const std::wstring wide =
        WellFormedText(units, static_cast<unsigned>(units));
    const int wide_length = static_cast<int>(wide.size());
    const int utf8_length = WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(utf8_length), '\0');
    if (utf8_length > 0) {
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, &utf8[0],
                          utf8_length, nullptr, nullptr);
    }
    EXPECT_EQ(Utf8LengthOfUtf16(wide.data(), wide.size()), utf8.size())
        << units;
    EXPECT_EQ(Utf16LengthOfUtf8(utf8.data(), utf8.size()), wide.size())
        << units;
  }
}

// The start of the first run of at least `min_run` ASCII units, wherever
// it begins and however the non-ASCII units around it fall on the blocks.
TEST(TextScanTest, FindsTheFirstLongEnoughAsciiRun) {
  struct Case {
    size_t run_start;
    size_t run_length;
    size_t min_run;
    size_t expected;  // Where the search finds a run; 200: none.
  };
  const Case kCases[] = {
      {0, 32, 32, 0},     {5, 32, 32, 5},    {15, 32, 32, 15},
      {16, 32, 32, 16},   {17, 31, 32, 200}, {17, 32, 32, 17},
      {40, 100, 32, 40},  {3, 16, 16, 3},    {3, 15, 16, 200},
      {100, 99, 32, 100},
  };
  for (const Case& c : kCases) {
    std::string narrow(200, '\xE9');
    std::wstring wide(200, L'\u00E9');
    for (size_t i = c.run_start; i < c.run_start + c.run_length; ++i) {
      narrow[i] = 'a';
      wide[i] = L'a';
    }
    EXPECT_EQ(FindAsciiRun(narrow.data(), narrow.size(), c.min_run), c.expected)
        << c.run_start << " + " << c.run_length;
    EXPECT_EQ(FindAsciiRun(wide.data(), wide.size(), c.min_run), c.expected)
        << c.run_start << " + " << c.run_length;
  }
}

// The copy of the ASCII start stops where the first other unit stands,
// inside a block or after it, and copies exactly that start.
TEST(TextScanTest, AsciiPrefixIsCopiedUpToTheFirstOtherUnit) {
  for (const size_t length : {0, 1, 15, 16, 17, 33, 40}) {
    for (size_t position = 0; position <= length; ++position) {
      std::string narrow;
      std::wstring wide;
      for (size_t i = 0; i < length; ++i) {
        narrow.push_back(static_cast<char>('A' + i % 26));
        wide.push_back(static_cast<wchar_t>('a' + i % 26));
      }
      if (position < length) {
        narrow[position] = '\xE9';
        wide[position] = L'\u0100';
      }
      std::wstring widened(length, L'?');
      std::string narrowed(length, '?');
      ASSERT_EQ(WidenAsciiPrefix(narrow.data(), length, &widened[0]), position)
          << length;
      ASSERT_EQ(NarrowAsciiPrefix(wide.data(), length, &narrowed[0]), position)
          << length;
      EXPECT_EQ(widened.substr(0, position),
                std::wstring(narrow.begin(), narrow.begin() + position));
      EXPECT_EQ(narrowed.substr(0, position),
                std::string(wide.begin(), wide.begin() + position));
    }
  }
}

}  // namespace
}  // namespace base
