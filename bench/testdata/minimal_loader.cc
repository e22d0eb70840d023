// The least a launcher can do: load "Orvane.dll" from the runtime folder
// beside it (or, without that folder, from its own folder) and return what
// its entry "ZephraMain" returns. The launch benchmark sets Kelvo.exe beside
// it; nothing else of the product is in it.

#include <windows.h>

namespace {

using ZephraMainFunction = int (*)(HINSTANCE instance, wchar_t* command_tail);

HMODULE LoadModule() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return nullptr;
  wchar_t* name = path + length;
  while (name > path && name[-1] != L'\\')
    --name;
  const wchar_t* const kTails[] = {L"runtime\\Orvane.dll", L"Orvane.dll"};
  for (const wchar_t* tail : kTails) {
    if (static_cast<size_t>(name - path) + lstrlenW(tail) >= MAX_PATH)
      continue;
    lstrcpyW(name, tail);
    if (HMODULE module =
            LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) {
      return module;
    }
  }
  return nullptr;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance,
                    HINSTANCE /*previous_instance*/,
                    wchar_t* command_line,
                    int /*show_command*/) {
  const HMODULE module = LoadModule();
  if (!module)
    return 6;
  const auto entry = reinterpret_cast<ZephraMainFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "ZephraMain")));
  if (!entry)
    return 6;
  return entry(instance, command_line);
}
