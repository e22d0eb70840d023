#ifndef TEST_SUPPORT_TEST_FILES_H_
#define TEST_SUPPORT_TEST_FILES_H_

#include <functional>
#include <string>
#include <vector>

namespace test_support {

// A fresh folder under the temporary folder, deleted with everything in it
// when the holder goes away. `name_part` becomes part of the folder's name,
// so tests can put blanks or non-ASCII characters into the path.
class ScopedTempDir {
 public:
  explicit ScopedTempDir(const std::wstring& name_part = L"kelvo");
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  ~ScopedTempDir();

  // The folder's full path, without a trailing backslash.
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// The folder of the running test program (where fixtures are built), with a
// trailing backslash.
std::wstring TestProgramFolder();
// A fixture built beside the test program.
std::wstring FixturePath(const std::wstring& file_name);

bool FileExists(const std::wstring& path);
// Polls for a file that another process writes; false when it has not
// appeared after `timeout_ms`.
bool AwaitFile(const std::wstring& path, unsigned long timeout_ms);
// Polls `condition` every 50 ms until it holds; false when it still does
// not after `timeout_ms`.
bool AwaitCondition(unsigned long timeout_ms,
                    const std::function<bool()>& condition);
bool WriteTextFile(const std::wstring& path, const std::string& contents);
// The file's bytes, or an empty string when it cannot be read.
std::string ReadTextFile(const std::wstring& path);
bool CopyFileTo(const std::wstring& from, const std::wstring& to);
bool MakeFolder(const std::wstring& path);
// Deletes a folder and everything in it.
void DeleteTree(const std::wstring& path);
// The names (without the folder) of the entries of `folder` that match
// `pattern`, such as L"*.dmp", in the order the file system gives them.
std::vector<std::wstring> FileNamesIn(const std::wstring& folder,
                                      const std::wstring& pattern);

// The main function of a program that writes one page to the file its only
// argument names (in the system's code page): with any other number of
// arguments, "usage: <program> OUTPUT.html" on standard error and 2;
// otherwise the text `make_page` answers written to the file, and 0, or 1
// with "cannot write <file>" on standard error.
int WritePageProgramMain(int argc,
                         char** argv,
                         const char* program,
                         const std::function<std::string()>& make_page);

}  // namespace test_support

#endif  // TEST_SUPPORT_TEST_FILES_H_
