#include "base/core/codepage_conversions.h"

namespace base {

// The named code pages; each platform's half (codepage_conversions_win.cc,
// codepage_conversions_posix.cc) converts.

std::string WideToUtf8(const std::wstring& wide) {
  return WideToCodePage(wide, kCodePageUtf8);
}

std::wstring Utf8ToWide(NarrowView utf8) {
  return CodePageToWide(utf8, kCodePageUtf8);
}

std::string WideToNativeMb(const std::wstring& wide) {
  return WideToCodePage(wide, kCodePageAnsi);
}

std::wstring NativeMbToWide(NarrowView native_mb) {
  return CodePageToWide(native_mb, kCodePageAnsi);
}

}  // namespace base
