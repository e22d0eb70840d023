#include "base/core/command_line.h"

#include <fstream>
#include <iterator>
#include <string>

#include "base/core/codepage_conversions.h"

// The platform's half of the command line where Windows is not. There a
// process gets its arguments already split, so the splitter below follows
// the documented Windows rules, so that the parser sees the pieces that
// Windows would give it:
// - arguments are separated by blanks and tabs outside double quotes;
// - the program (the first argument) ends at the first blank or tab, or,
//   when it starts with a double quote, at the next double quote; it has no
//   escapes;
// - after it, 2n backslashes before a double quote give n backslashes and
//   the quote opens or closes a quoted part; 2n + 1 backslashes before one
//   give n backslashes and a literal double quote; other backslashes are
//   literal; inside a quoted part two double quotes give one literal quote;
// - a quoted part left open runs to the end of the text.

namespace base {
namespace {

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

size_t SkipBlanks(const std::wstring& text, size_t at) {
  while (at < text.size() && IsBlank(text[at]))
    ++at;
  return at;
}

// The program: no escapes, a leading quote runs to the next one.
size_t ReadProgram(const std::wstring& text, std::wstring* program) {
  size_t at = 0;
  if (!text.empty() && text[0] == L'"') {
    const size_t close = text.find(L'"', 1);
    const size_t end = close == std::wstring::npos ? text.size() : close;
    *program = text.substr(1, end - 1);
    return end == text.size() ? end : end + 1;
  }
  while (at < text.size() && !IsBlank(text[at]))
    ++at;
  *program = text.substr(0, at);
  return at;
}

// One argument from `at`, which is not a blank; returns where it ended.
size_t ReadArgument(const std::wstring& text, size_t at, std::wstring* out) {
  bool quoted = false;
  while (at < text.size() && (quoted || !IsBlank(text[at]))) {
    size_t backslashes = 0;
    while (at < text.size() && text[at] == L'\\') {
      ++backslashes;
      ++at;
    }
    if (at < text.size() && text[at] == L'"') {
      out->append(backslashes / 2, L'\\');
      if (backslashes % 2 == 1) {
        out->push_back(L'"');
      } else if (quoted && at + 1 < text.size() && text[at + 1] == L'"') {
        out->push_back(L'"');
        ++at;
      } else {
        quoted = !quoted;
      }
      ++at;
      continue;
    }
    out->append(backslashes, L'\\');
    if (backslashes == 0 && at < text.size())
      out->push_back(text[at++]);
  }
  return at;
}

}  // namespace

std::vector<std::wstring> SplitCommandLineArguments(const std::wstring& text) {
  std::vector<std::wstring> result;
  std::wstring program;
  size_t at = ReadProgram(text, &program);
  result.push_back(program);
  for (at = SkipBlanks(text, at); at < text.size(); at = SkipBlanks(text, at)) {
    std::wstring argument;
    at = ReadArgument(text, at, &argument);
    result.push_back(argument);
  }
  return result;
}

// The process's arguments as one text, each one quoted where it holds a
// blank, a tab or a double quote or is empty, read back from
// /proc/self/cmdline. The program has no escapes: it is only put in quotes.
std::wstring ProcessCommandLineText() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file),
                          std::istreambuf_iterator<char>()};
  std::wstring text;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\0', start);
    if (end == std::string::npos)
      end = bytes.size();
    const std::wstring argument =
        Utf8ToWide(NarrowView(bytes.data() + start, end - start));
    if (!text.empty())
      text.push_back(L' ');
    if (!argument.empty() &&
        argument.find_first_of(L" \t\"") == std::wstring::npos) {
      text += argument;
    } else if (start == 0) {
      text += L'"' + argument + L'"';
    } else {
      text += QuoteForArgumentSplitter(argument);
    }
    start = end + 1;
  }
  return text;
}

}  // namespace base
