/*
 * Replaces, splits, joins, wildcard-matches and middle-elides narrow and wide strings. Each public
 * overload forwards to one template in the anonymous namespace, so both widths share a single
 * body. The wildcard matcher reads both strings only up to their first NUL. It takes "*" as any
 * run of units, "?" as zero or one unit, and a backslash as making the next unit literal.
 */
#include "base/core/string_split.h"

#include "base/core/logging.h"
#include "base/core/string_util.h"

namespace base {
namespace {

template <typename String>
void ReplaceAfter(String* str,
                  size_t start_offset,
                  const String& find_this,
                  const String& replace_with,
                  bool replace_all) {
  // An offset at or past the end, npos included, changes nothing.
  if (start_offset == String::npos || start_offset >= str->length())
    return;
  // An empty `find_this` would be found at every offset, so it is refused.
  CHECK_OR_RETURN(!find_this.empty(), );
  for (size_t offset = str->find(find_this, start_offset);
       offset != String::npos; offset = str->find(find_this, offset)) {
    str->replace(offset, find_this.length(), replace_with);
    // Searching resumes after the inserted text, so that text is never matched again. For example,
    // replacing "a" with "aa" in "aa" gives "aaaa".
    offset += replace_with.length();
    if (!replace_all)
      break;
  }
}

template <typename String>
void Split(const String& str,
           typename String::value_type separator,
           bool trim,
           std::vector<String>* pieces) {
  size_t piece_start = 0;
  // Running i up to size() inclusive treats the end like a separator, so a last piece is always
  // pushed. For example, "a,,b" gives "a", "" and "b", and an empty string gives one empty piece.
  for (size_t i = 0; i <= str.size(); ++i) {
    if (i != str.size() && str[i] != separator)
      continue;
    String piece = str.substr(piece_start, i - piece_start);
    if (trim)
      TrimSpaces(piece, TRIM_BOTH, &piece);
    pieces->push_back(std::move(piece));
    piece_start = i + 1;
  }
}

bool IsWordSeparator(wchar_t c) {
  // Tab, line feed, vertical tab, form feed, carriage return and space.
  return (c >= 9 && c <= 13) || c == 32;
}

template <typename String>
String Join(const std::vector<String>& parts,
            typename String::value_type separator) {
  String result;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0)
      result.push_back(separator);
    result += parts[i];
  }
  return result;
}

// The match is a table of answers for every pair of text and pattern
// positions, filled from the pattern's end: the answer at pattern position
// p needs only the columns p + 1 and p + 2 (after an escape), and, for a
// "*", the answer one text unit further in the same column. Three columns
// of text positions are kept, so neither time nor memory depends on how
// the pattern nests its wildcards, and nothing recurses.
template <typename Char>
bool MatchWildcardT(const Char* text,
                    size_t text_length,
                    const Char* pattern,
                    size_t pattern_length) {
  const size_t end = text_length;
  // Column p + 2, p + 1 and p; the column past the pattern's end matches
  // only the exhausted text.
  std::vector<char> after_next(end + 1, 0);
  std::vector<char> next(end + 1, 0);
  std::vector<char> column(end + 1, 0);
  // Example: for text "ab" and pattern "a*", the "*" column is all ones, because "*" matches the
  // rest of the text from any position. The "a" column is one only at t = 0, where text[0] is 'a',
  // so the match succeeds.
  next[end] = 1;
  // Whether the pattern from p on holds nothing but "*" and "?": what an
  // exhausted text still matches.
  bool only_wildcards = true;
  for (size_t p = pattern_length; p-- > 0;) {
    const Char unit = pattern[p];
    only_wildcards = only_wildcards && (unit == '*' || unit == '?');
    column[end] = only_wildcards;
    for (size_t t = end; t-- > 0;) {
      // A "?" matches either no unit or exactly one.
      if (unit == '?') {
        column[t] = next[t] || next[t + 1];
      } else if (unit == '*') {
        column[t] = next[t] || column[t + 1];
      } else if (unit == '\\') {
        // A backslash compares the next pattern unit literally and continues two columns on; a
        // trailing backslash matches nothing.
        column[t] = p + 1 < pattern_length && text[t] == pattern[p + 1] &&
                    after_next[t + 1];
      } else {
        column[t] = text[t] == unit && next[t + 1];
      }
    }
    // Rotates the columns: the one just built becomes `next` for p - 1, and the oldest becomes
    // scratch that the next pass fully overwrites.
    after_next.swap(next);
    next.swap(column);
  }
  return next[0] != 0;
}

// Embedded NULs end a string for matching, so "ab\0c" is matched as "ab".
template <typename String>
size_t LengthToNul(const String& str) {
  const size_t nul = str.find(typename String::value_type());
  return nul == String::npos ? str.size() : nul;
}

template <typename String>
bool MatchWildcardStrings(const String& text, const String& pattern) {
  return MatchWildcardT(text.data(), LengthToNul(text), pattern.data(),
                        LengthToNul(pattern));
}

}  // namespace

void ReplaceFirstAfter(std::string* str,
                       size_t start_offset,
                       const std::string& find_this,
                       const std::string& replace_with) {
  ReplaceAfter(str, start_offset, find_this, replace_with, false);
}

void ReplaceFirstAfter(std::wstring* str,
                       size_t start_offset,
                       const std::wstring& find_this,
                       const std::wstring& replace_with) {
  ReplaceAfter(str, start_offset, find_this, replace_with, false);
}

void ReplaceAllAfter(std::string* str,
                     size_t start_offset,
                     const std::string& find_this,
                     const std::string& replace_with) {
  ReplaceAfter(str, start_offset, find_this, replace_with, true);
}

void ReplaceAllAfter(std::wstring* str,
                     size_t start_offset,
                     const std::wstring& find_this,
                     const std::wstring& replace_with) {
  ReplaceAfter(str, start_offset, find_this, replace_with, true);
}

void SplitAt(const std::string& str,
             char separator,
             std::vector<std::string>* pieces) {
  Split(str, separator, true, pieces);
}

void SplitAt(const std::wstring& str,
             wchar_t separator,
             std::vector<std::wstring>* pieces) {
  Split(str, separator, true, pieces);
}

void SplitAtUntrimmed(const std::string& str,
                      char separator,
                      std::vector<std::string>* pieces) {
  Split(str, separator, false, pieces);
}

void SplitAtUntrimmed(const std::wstring& str,
                      wchar_t separator,
                      std::vector<std::wstring>* pieces) {
  Split(str, separator, false, pieces);
}

void SplitOnSpaces(const std::wstring& str, std::vector<std::wstring>* words) {
  if (str.empty())
    return;
  // A run of separators counts as one, and leading or trailing separators produce no empty word.
  // For example, " a  b " gives "a" and "b".
  bool in_space = false;
  size_t word_start = 0;
  for (size_t i = 0; i < str.size(); ++i) {
    if (IsWordSeparator(str[i])) {
      if (!in_space) {
        in_space = true;
        // A separator at index 0 ends no word.
        if (i > 0)
          words->push_back(str.substr(word_start, i - word_start));
      }
    } else if (in_space) {
      in_space = false;
      word_start = i;
    }
  }
  if (!in_space)
    words->push_back(str.substr(word_start));
}

std::string JoinWith(const std::vector<std::string>& parts, char separator) {
  return Join(parts, separator);
}

std::wstring JoinWith(const std::vector<std::wstring>& parts,
                      wchar_t separator) {
  return Join(parts, separator);
}

bool MatchWildcard(const std::string& text, const std::string& pattern) {
  return MatchWildcardStrings(text, pattern);
}

bool MatchWildcard(const std::wstring& text, const std::wstring& pattern) {
  return MatchWildcardStrings(text, pattern);
}

// Returns whether the text was shortened; when it was not, `output` is a copy of `input`. An
// elided result is exactly `max_len` units long.
bool ElideMiddle(const std::wstring& input, int max_len, std::wstring* output) {
  CHECK_OR_RETURN(max_len >= 0, false);
  const size_t max = static_cast<size_t>(max_len);
  if (input.length() <= max) {
    *output = input;
    return false;
  }
  switch (max) {
    case 0:
      output->clear();
      break;
    // Too short for any dots, so only the first units are kept.
    case 1:
    case 2:
      *output = input.substr(0, max);
      break;
    case 3:
      *output = input.substr(0, 1) + L"." + input.substr(input.length() - 1);
      break;
    case 4:
      *output = input.substr(0, 1) + L".." + input.substr(input.length() - 1);
      break;
    default: {
      // The dots take three units and the rest is split with any odd unit on the left. For
      // example, max 10 gives left 4 and right 3, as in "abcd...xyz".
      const size_t right = (max - 3) / 2;
      const size_t left = right + (max - 3) % 2;
      *output =
          input.substr(0, left) + L"..." + input.substr(input.length() - right);
    }
  }
  return true;
}

}  // namespace base
