// Parses a command line (the input as UTF-8 text), asks it for switches,
// and composes a child's command line from it.

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/codepage_conversions.h"
#include "base/core/command_line.h"
#include "base/core/string_util.h"
#include "fuzz/fuzz_support.h"

namespace {

using base::CommandLine;
using fuzz::Require;

// Switch names a caller asks for, among them names parsers trip on.
const wchar_t* const kQueries[] = {
    L"type", L"TYPE", L"", L"-", L"x=y", L"\x3000", L"wait-for-debugger",
    L"a b"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = base::Utf8ToWide(
      base::NarrowView(reinterpret_cast<const char*>(data), size));
  CommandLine parsed;
  parsed.ParseText(text);
  for (const wchar_t* query : kQueries) {
    const std::wstring value = parsed.SwitchValue(query);
    Require(parsed.HasSwitchNamed(query) || value.empty(),
            "an absent switch has no value");
  }
  Require(parsed.text().size() <= text.size(), "the text is the trimmed input");

  // A child's command line: the parsed one's arguments and one switch per
  // loose value, named by its position, each with the value as given.
  CommandLine child(L"child.exe");
  child.AddArgumentsOf(parsed, !parsed.program().empty());
  const std::vector<std::wstring> loose = parsed.loose_values();
  for (size_t i = 0; i < loose.size() && i < 8; ++i) {
    const std::wstring name = L"v" + std::wstring(1, L'0' + i);
    child.AddSwitchWithValue(name, loose[i]);
    Require(child.SwitchValue(name) == loose[i], "a switch keeps its value");
    child.AddPlainArgument(loose[i]);
  }
  CommandLine reparsed;
  reparsed.ParseText(child.text());

  // A value appended as a switch comes back whole from the splitter,
  // unless it is the caller's half of a quoted text (a blank and a quote at
  // one end only, appended as written), ends in whitespace (the parser
  // trims arguments) or holds a NUL (the platform's splitter reads a C
  // string).
  const std::wstring value = text;
  std::wstring trimmed;
  base::TrimSpaces(L"x" + value, base::TRIM_BACK, &trimmed);
  const bool half_quoted = !value.empty() &&
                           value.find_first_of(L" \t") != std::wstring::npos &&
                           (value.front() == L'"') != (value.back() == L'"');
  if (!half_quoted && trimmed.size() == value.size() + 1 &&
      value.find(L'\0') == std::wstring::npos) {
    CommandLine composed(L"prog.exe");
    composed.AddSwitchWithValue(L"v", value);
    CommandLine parsed_again;
    parsed_again.ParseText(composed.text());
    Require(parsed_again.SwitchValue(L"v") == value,
            "a switch value comes back whole");
  }
  return 0;
}
