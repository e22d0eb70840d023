/*
 * File-system helpers for Windows tests: a self-deleting temporary folder, paths beside the test
 * program, polling for files or conditions, whole-file reads and writes, recursive deletion,
 * pattern listing, and a main for page-writing programs. Most helpers report failure only as false
 * or an empty result. ScopedTempDir depends on DeleteTree and MakeFolder, using DeleteTree both
 * when it is created and when it is destroyed.
 */
#include "test_support/test_files.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "base/core/base_paths.h"
#include "base/core/codepage_conversions.h"
#include "base/core/scoped_handle_win.h"

namespace test_support {

ScopedTempDir::ScopedTempDir(const std::wstring& name_part) {
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  // The process id, a per-process serial from the shared counter and the tick count keep the
  // folders of parallel tests and programs apart, giving a name such as L"kelvo-4120-3-987654".
  static LONG counter = 0;
  const LONG serial = InterlockedIncrement(&counter);
  path_ = std::wstring(temp) + name_part + L"-" +
          std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(serial) + L"-" + std::to_wstring(GetTickCount());
  // Removes any leftover folder of the same name, so the new folder starts empty.
  DeleteTree(path_);
  MakeFolder(path_);
}

ScopedTempDir::~ScopedTempDir() {
  DeleteTree(path_);
}

std::wstring TestProgramFolder() {
  return base::ExecutableFolder();
}

std::wstring FixturePath(const std::wstring& file_name) {
  return TestProgramFolder() + file_name;
}

bool FileExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool AwaitFile(const std::wstring& path, unsigned long timeout_ms) {
  return AwaitCondition(timeout_ms, [&] { return FileExists(path); });
}

bool AwaitCondition(unsigned long timeout_ms,
                    const std::function<bool()>& condition) {
  // Checks every 50 ms, then once more after the loop. With a timeout of 120 the checks fall at 0,
  // 50 and 100 ms, plus a final one after the third sleep. With a timeout of 0 there is a single
  // check.
  for (unsigned long waited = 0; waited < timeout_ms; waited += 50) {
    if (condition())
      return true;
    Sleep(50);
  }
  return condition();
}

bool WriteTextFile(const std::wstring& path, const std::string& contents) {
  base::OwnedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                     nullptr));
  if (!file.is_valid())
    return false;
  DWORD written = 0;
  // A short write counts as failure, just like a failed call.
  return WriteFile(file.get(), contents.data(),
                   static_cast<DWORD>(contents.size()), &written, nullptr) &&
         written == contents.size();
}

std::string ReadTextFile(const std::wstring& path) {
  // Sharing write access lets the file be read while another process still holds it open for
  // writing.
  base::OwnedHandle file(CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.is_valid())
    return std::string();
  std::string contents;
  char buffer[4096];
  DWORD read = 0;
  // ReadFile reports end of file as success with zero bytes. A read error also ends the loop, and
  // whatever was read before it is returned.
  while (ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) &&
         read > 0) {
    contents.append(buffer, read);
  }
  return contents;
}

bool CopyFileTo(const std::wstring& from, const std::wstring& to) {
  return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

bool MakeFolder(const std::wstring& path) {
  return CreateDirectoryW(path.c_str(), nullptr) != 0;
}

void DeleteTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  // If the folder is missing or cannot be listed, only the final RemoveDirectoryW is attempted.
  const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      // Skipping these entries keeps the recursion from descending into the folder itself or its
      // parent.
      if (name == L"." || name == L"..")
        continue;
      const std::wstring child = path + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        DeleteTree(child);
      } else {
        // Clearing the attributes first lets read-only files be deleted.
        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(child.c_str());
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  // The folder can only be removed once it is empty, so this comes after the loop. Failures are
  // ignored.
  RemoveDirectoryW(path.c_str());
}

std::vector<std::wstring> FileNamesIn(const std::wstring& folder,
                                      const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return names;
  do {
    // Folders whose names match the pattern are listed too.
    names.push_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

int WritePageProgramMain(int argc,
                         char** argv,
                         const char* program,
                         const std::function<std::string()>& make_page) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.html\n", program);
    return 2;
  }
  // The argument is converted from the system code page to a wide path before writing.
  if (!WriteTextFile(base::NativeMbToWide(std::string(argv[1])), make_page())) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}

}  // namespace test_support
