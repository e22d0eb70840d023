/*
 * Both setters share one copy routine that writes a text into a fixed 64-unit name or value array
 * of a ReportField.
 */
#include "crash_handler/dump_streams.h"

#include <cwchar>

namespace crash_handler {

namespace {

void SetFieldText(wchar_t (&field)[ReportField::kTextUnits],
                  const wchar_t* text) {
  const wchar_t* const source = text ? text : L"";
  const size_t length = wcsnlen(source, ReportField::kTextUnits - 1);
  wmemcpy(field, source, length);
  // The zeros run from the text's end to the array's end; a 5-unit text leaves 59 zeros, at least
  // one of which terminates it.
  wmemset(field + length, L'\0', ReportField::kTextUnits - length);
}

}  // namespace

void ReportField::set_name(const wchar_t* text) {
  SetFieldText(name, text);
}

void ReportField::set_value(const wchar_t* text) {
  SetFieldText(value, text);
}

}  // namespace crash_handler
