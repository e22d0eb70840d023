// Wildcard matching of a text against a pattern (narrow and wide), eliding,
// splitting and joining, and replacing, on foreign text.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/string_split.h"
#include "base/core/string_util.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  // max_len runs from 0 to 300, against texts of up to 1024 bytes, so eliding both shortens and
  // leaves texts alone.
  const int max_len = provider.ConsumeIntegralInRange<int>(0, 300);
  const char separator = provider.ConsumeIntegral<char>();
  const std::string text = provider.ConsumeRandomLengthString(1024);
  // The pattern takes every byte left, so it can be empty; the replacements below skip that case.
  const std::string pattern = provider.ConsumeRemainingBytesAsString();

  const std::wstring wide_text = fuzz::Widened(text);
  const bool matched = base::MatchWildcard(text, pattern);
  Require(base::MatchWildcard(wide_text, fuzz::Widened(pattern)) == matched,
          "narrow and wide matching agree");
  // Texts holding a zero byte are left out of these two checks.
  if (text.find('\0') == std::string::npos) {
    Require(base::MatchWildcard(text, "*"), "* matches everything");
    Require(
        base::MatchWildcard(
            text, text.find_first_of("*?\\") == std::string::npos ? text : "*"),
        "a text without wildcards matches itself");
  }

  std::wstring elided;
  const bool shortened = base::ElideMiddle(wide_text, max_len, &elided);
  // A 10-character text with max_len 4 must report shortened and come back 4 long; with max_len 10
  // it is not shortened and stays 10 long.
  Require(shortened == (wide_text.size() > static_cast<size_t>(max_len)),
          "eliding shortens exactly the texts that are too long");
  Require(
      elided.size() == std::min(wide_text.size(), static_cast<size_t>(max_len)),
      "an elided text is as long as allowed");

  std::vector<std::string> pieces;
  base::SplitAtUntrimmed(text, separator, &pieces);
  // Joining with the same separator gives the text back only if the untrimmed split keeps every
  // piece, empty ones included.
  Require(base::JoinWith(pieces, separator) == text,
          "joining the untrimmed pieces gives the text back");
  pieces.clear();
  // SplitAt and the replacements are run without checking their results, so only crashes show
  // here.
  base::SplitAt(text, separator, &pieces);
  std::vector<std::wstring> words;
  base::SplitOnSpaces(wide_text, &words);
  for (const std::wstring& word : words)
    Require(!word.empty(), "no empty words");

  if (!pattern.empty()) {
    std::string replaced = text;
    base::ReplaceAllAfter(&replaced, 0, pattern, text);
    replaced = text;
    // The search starts half-way: a 7-byte text starts at offset 3.
    base::ReplaceFirstAfter(&replaced, text.size() / 2, pattern, "x");
  }
  return 0;
}
