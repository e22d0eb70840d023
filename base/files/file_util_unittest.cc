/*
 * Exercises file_util against real files. The lexical helpers run as table-driven string cases;
 * the rest covers queries, deletion, moving, copying, temporary files and folders, reads and
 * writes with exact sizes and bounds, and C stream helpers. Each file-system test works in a
 * ScopedTempDir named kFolderName, so paths carry blanks and non-ASCII characters. TreeOf lists a
 * folder and MakeTree builds one from the same notation, so a test can compare states as sets.
 * ScopedWorkingFolder saves and restores the current folder around relative-path tests, and
 * recorders capture check and log messages.
 */
#include "base/files/file_util.h"

#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/core/codepage_conversions.h"
#include "base/core/scoped_handle_win.h"
#include "base/files/file_util_win.h"
#include "base/files/win_util.h"
#include "gtest/gtest.h"
#include "test_support/check_recorder.h"
#include "test_support/log_capture.h"
#include "test_support/test_files.h"

namespace base {
namespace {

using test_support::ReadTextFile;
using test_support::ScopedTempDir;
using test_support::WriteTextFile;

// Blanks and characters outside ASCII and outside the system code page in
// every folder the tests work in.
constexpr wchar_t kFolderName[] = L"file util gr\u00fc\u00df \u5c71";

// Every file and folder below `root`, as paths relative to it; folders end
// in a backslash.
std::set<std::wstring> TreeOf(const std::wstring& root,
                              const std::wstring& prefix = L"") {
  // A folder that cannot be listed yields an empty set, so a missing root reads as empty.
  std::set<std::wstring> tree;
  WIN32_FIND_DATAW data;
  // The "\*" pattern lists every entry directly in `root`.
  const HANDLE find = FindFirstFileW((root + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE)
    return tree;
  do {
    const std::wstring name = data.cFileName;
    // The listing reports the self and parent entries; following them would recurse forever.
    if (name == L"." || name == L"..")
      continue;
    // A folder is recorded with a trailing backslash, then its contents under the folder's
    // relative prefix, which is the same notation MakeTree reads.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      tree.insert(prefix + name + L"\\");
      const std::set<std::wstring> below =
          TreeOf(root + L"\\" + name, prefix + name + L"\\");
      tree.insert(below.begin(), below.end());
    } else {
      tree.insert(prefix + name);
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return tree;
}

// Makes the files (names without a trailing backslash, holding their own
// name as text) and folders (with one) of `tree` below `root`.
void MakeTree(const std::wstring& root, const std::set<std::wstring>& tree) {
  // The set's ordering puts each folder before the entries that begin with its text, and
  // MakeDirectory creates missing parents anyway.
  for (const std::wstring& entry : tree) {
    const std::wstring path = root + L"\\" + entry;
    if (entry.back() == L'\\') {
      // The trailing backslash is cut off before the folder is created.
      ASSERT_TRUE(MakeDirectory(path.substr(0, path.size() - 1))) << entry;
    } else {
      // Each file holds its own relative name as UTF-8, so copies can later be checked by content.
      ASSERT_TRUE(WriteTextFile(path, WideToUtf8(entry))) << entry;
    }
  }
}

// Restores the process's current folder when the test is done.
class ScopedWorkingFolder {
 public:
  explicit ScopedWorkingFolder(const std::wstring& folder) {
    // The old folder is saved before switching; the destructor restores it even when an assertion
    // ends the test early.
    GetWorkingFolder(&saved_);
    SetWorkingFolder(folder);
  }
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;
  ~ScopedWorkingFolder() { SetWorkingFolder(saved_); }

 private:
  std::wstring saved_;
};

// A text of `length` units: `start` followed by 'x's.
std::wstring Padded(const std::wstring& start, size_t length) {
  // Padded(L"C:\", 259) gives "C:\" followed by 256 'x's, 259 units in all.
  return start + std::wstring(length - start.size(), L'x');
}

TEST(FileUtilLexicalTest, SplitPathComponents) {
  struct Case {
    const wchar_t* path;
    std::vector<std::wstring> components;
  };
  // A drive is an ordinary first component ("C:"), and "/a" shows that '/' also counts as a
  // leading separator.
  const Case kCases[] = {
      {L"C:\\a\\b", {L"C:", L"a", L"b"}},
      {L"\\a", {L"\\", L"a"}},
      {L"/a", {L"/", L"a"}},
      {L"a\\\\b\\", {L"a", L"", L"b", L""}},
      {L"a", {L"a"}},
      {L"\\\\s\\x", {L"\\", L"", L"s", L"x"}},
  };
  for (const Case& c : kCases) {
    // The vector starts with a sentinel to show that the function appends rather than clears.
    std::vector<std::wstring> components = {L"kept"};
    SplitPathComponents(FilePath(c.path), &components);
    std::vector<std::wstring> expected = {L"kept"};
    expected.insert(expected.end(), c.components.begin(), c.components.end());
    EXPECT_EQ(components, expected) << c.path;
  }
  // Both null outputs must be reported as check failures, in call order, without ending the test.
  test_support::ScopedCheckRecorder recorder;
  SplitPathComponents(L"a", nullptr);
  AppendPathPiece(nullptr, L"a");
  EXPECT_EQ(recorder.messages(),
            (std::vector<std::string>{"Check failed: components. ",
                                      "Check failed: false. "}));
}

TEST(FileUtilLexicalTest, StringOperations) {
  struct Case {
    const char* operation;
    const wchar_t* input;
    const wchar_t* argument;
    const wchar_t* expected;
  };
  // One table covers every string helper; only AppendPathPiece, InsertSuffixBeforeExtension and
  // SetExtension read `argument`.
  const Case kCases[] = {
      {"DropTrailingSeparators", L"C:\\", L"", L"C:"},
      {"DropTrailingSeparators", L"\\", L"", L"\\"},
      {"DropTrailingSeparators", L"a\\\\/", L"", L"a"},
      {"AppendPathPiece", L"", L"a", L"\\a"},
      {"AppendPathPiece", L"C:\\", L"a", L"C:\\a"},
      {"AppendPathPiece", L"x/", L"a", L"x/a"},
      {"AppendPathPiece", L"x", L"a", L"x\\a"},
      {"ExtensionWithoutDot", L"a\\b.txt", L"", L"txt"},
      {"ExtensionWithoutDot", L"a.b\\c", L"", L""},
      {"ExtensionWithoutDot", L"a.tar.gz", L"", L"gz"},
      {"FileNameOf", L"C:\\a\\b.txt", L"", L"b.txt"},
      {"NameWithoutExtension", L"C:\\a\\b.tar.gz", L"", L"b.tar"},
      {"NameWithoutExtension", L"C:\\a.b\\c", L"", L"c"},
      {"InsertSuffixBeforeExtension", L"C:\\pics.old\\jojo", L"_x",
       L"C:\\pics.old\\jojo_x"},
      {"InsertSuffixBeforeExtension", L"a\\b.txt", L"_x", L"a\\b_x.txt"},
      {"SetExtension", L"C:\\pics.old\\jojo", L"jpg",
       L"C:\\pics.old\\jojo.jpg"},
      {"SetExtension", L"a.txt", L".png", L"a.png"},
      {"SetExtension", L"a.txt", L".", L"a"},
      {"SetExtension", L"a.txt", L"", L"a"},
      {"TrimLastComponent", L"a\\b", L"", L"a"},
      {"TrimLastComponent", L"a\\b\\\\", L"", L"a\\b"},
      {"GoUpOneDirectory", L"C:\\a", L"", L"C:\\"},
      {"GoUpOneDirectory", L"a", L"", L"a"},
      {"GoUpOneDirectoryOrClear", L"a", L"", L""},
      {"GoUpOneDirectoryOrClear", L"C:\\", L"", L""},
      {"GoUpOneDirectoryOrClear", L"C:\\a", L"", L"C:\\"},
  };
  for (const Case& c : kCases) {
    const std::string operation = c.operation;
    std::wstring text = c.input;
    // The FilePath copy lets the helpers that also have a FilePath overload be checked against the
    // string form.
    FilePath path(c.input);
    if (operation == "DropTrailingSeparators") {
      DropTrailingSeparators(&text);
    } else if (operation == "AppendPathPiece") {
      AppendPathPiece(&text, c.argument);
    } else if (operation == "ExtensionWithoutDot") {
      text = ExtensionWithoutDot(text);
      EXPECT_EQ(ExtensionWithoutDot(path), text);
    } else if (operation == "FileNameOf") {
      text = FileNameOf(text);
    } else if (operation == "NameWithoutExtension") {
      text = NameWithoutExtension(text);
    } else if (operation == "InsertSuffixBeforeExtension") {
      InsertSuffixBeforeExtension(&text, c.argument);
      InsertSuffixBeforeExtension(&path, c.argument);
      EXPECT_EQ(path.text(), text);
    } else if (operation == "SetExtension") {
      SetExtension(&text, c.argument);
      SetExtension(&path, c.argument);
      EXPECT_EQ(path.text(), text);
    } else if (operation == "TrimLastComponent") {
      TrimLastComponent(&text);
    } else if (operation == "GoUpOneDirectory") {
      GoUpOneDirectory(&text);
    } else {
      GoUpOneDirectoryOrClear(&text);
    }
    // Every branch leaves its result in `text`, so one comparison serves all of them.
    EXPECT_EQ(text, c.expected) << c.operation << " of " << c.input;
  }
  EXPECT_TRUE(HasTrailingSeparator(L"a/"));
  // An empty path never has a trailing separator.
  EXPECT_FALSE(HasTrailingSeparator(FilePath(L"")));
}

TEST(FileUtilTest, DirectoryOfPathKeepsTheCallersForm) {
  // The temp folder becomes the current folder, so relative cases resolve inside it, and "a\.."
  // resolves to `parent`.
  ScopedTempDir temp(kFolderName);
  const ScopedWorkingFolder working(temp.path());
  const std::wstring parent = FilePath(temp.path()).ParentDir().text();
  struct Case {
    std::wstring path;
    std::wstring directory;
  };
  // The result keeps the caller's relative spelling ("..\..\x" gives "..\.."). A bare name gives
  // empty text. A path of 259 units is accepted, while 260 units or more is refused with empty
  // text.
  const Case kCases[] = {
      {L"a\\b.txt", L"a"},
      {L"a/b.txt", L"a"},
      {L"..\\x.txt", L".."},
      {L"..\\..\\x", L"..\\.."},
      {L"b.txt", L""},
      {L"a\\", L"a"},
      {L"C:\\x\\y.txt", L"C:\\x"},
      {L"C:\\", L"C:"},
      {L"\u5c71 \u00fc\\b c.txt", L"\u5c71 \u00fc"},
      // The text does not end in the name it resolves to: the folder is
      // the qualified one.
      {L"a\\..", parent},
      {L"", L""},
      // Too long to qualify: refused, not cut.
      {Padded(L"C:\\", 259), L"C:"},
      {Padded(L"C:\\", 260), L""},
      {Padded(L"C:\\", 300) + L"\\b.txt", L""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(DirectoryOfPath(c.path), c.directory)
        << testing::PrintToString(c.path);
  }
}

TEST(FileUtilTest, DeletesWhatIsAskedAndKeepsANonEmptyFolder) {
  // Folders end in a backslash; "empty" has nothing in it, while "full" holds a file and a
  // subfolder with another file.
  const std::set<std::wstring> kTree = {
      L"file.txt",
      L"other.dat",
      L"empty\\",
      L"full\\",
      L"full\\inner.txt",
      L"full\\sub\\",
      L"full\\sub\\deep.txt",
  };
  struct Case {
    const wchar_t* path;
    bool recursive;
    bool answer;
    std::set<std::wstring> removed;
  };
  // Each case lists what should vanish. A missing path counts as deleted, and a trailing backslash
  // names the same empty folder. Without recursion, "*" removes files only, so every folder stays,
  // even the empty one; with recursion, "f*" takes "full" with all its contents.
  const Case kCases[] = {
      {L"file.txt", false, true, {L"file.txt"}},
      {L"file.txt", true, true, {L"file.txt"}},
      {L"missing.txt", false, true, {}},
      {L"missing\\x", true, true, {}},
      {L"empty", false, true, {L"empty\\"}},
      {L"empty\\", false, true, {L"empty\\"}},
      // Not recursive: a folder with files in it stays whole.
      {L"full", false, false, {}},
      {L"full",
       true,
       true,
       {L"full\\", L"full\\inner.txt", L"full\\sub\\", L"full\\sub\\deep.txt"}},
      {L"*.txt", false, true, {L"file.txt"}},
      {L"*", false, true, {L"file.txt", L"other.dat"}},
      {L"*", true, true, kTree},
      {L"f*",
       true,
       true,
       {L"file.txt", L"full\\", L"full\\inner.txt", L"full\\sub\\",
        L"full\\sub\\deep.txt"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)) +
                 (c.recursive ? " recursive" : ""));
    // A fresh folder and tree per case keeps the cases independent.
    ScopedTempDir temp(kFolderName);
    MakeTree(temp.path(), kTree);
    EXPECT_EQ(DeletePath(temp.path() + L"\\" + c.path, c.recursive), c.answer);
    std::set<std::wstring> expected;
    // The expected listing is the tree minus the entries the case removes.
    std::set_difference(kTree.begin(), kTree.end(), c.removed.begin(),
                        c.removed.end(),
                        std::inserter(expected, expected.begin()));
    EXPECT_EQ(TreeOf(temp.path()), expected);
  }
}

// A path of 260 units or more is refused by every operation that would
// copy it into a MAX_PATH buffer, and never cut: the file that its first
// 259 units name stays as it is.
TEST(FileUtilTest, PathsOverTheLimitAreRefusedNotCut) {
  ScopedTempDir temp(kFolderName);
  // Folders of long names lead to a file whose path is exactly 259 units.
  std::wstring folder = temp.path();
  // Adds 100-unit folders only while the folder is under 58 units, since 58 + 1 + 200 = 259; the
  // file name then pads the path.
  while (folder.size() + 1 + 200 < MAX_PATH - 1) {
    folder += L"\\" + std::wstring(100, L'd');
    ASSERT_TRUE(MakeDirectory(folder));
  }
  // The file's path is MAX_PATH - 1 = 259 units, the longest that is accepted; "\more" makes a
  // longer path whose first 259 units name this file.
  const std::wstring victim = Padded(folder + L"\\v", MAX_PATH - 1);
  ASSERT_EQ(victim.size(), 259u);
  ASSERT_TRUE(WriteTextFile(victim, "kept"));
  const std::wstring long_path = victim + L"\\more";
  const std::wstring copy = temp.path() + L"\\copy";

  // Each operation must refuse the long path rather than cut it to 259 units and act on the
  // victim.
  EXPECT_FALSE(DeletePath(long_path, false));
  EXPECT_FALSE(DeletePath(long_path, true));
  EXPECT_FALSE(MovePath(long_path, copy));
  // A destination of 260 units is refused as well.
  EXPECT_FALSE(MovePath(victim, Padded(copy, 260)));
  EXPECT_FALSE(CopyOneFile(long_path, copy));
  EXPECT_FALSE(CopyTree(long_path, copy, true));
  EXPECT_FALSE(CopyTree(victim, Padded(copy, 260), true));
  std::wstring absolute = long_path;
  // A refused MakeAbsolute leaves its input as it was.
  EXPECT_FALSE(MakeAbsolute(&absolute));
  EXPECT_EQ(absolute, long_path);
  EXPECT_EQ(DirectoryOfPath(long_path), L"");

  // The victim keeps its text and no copy appeared, so no operation acted on a cut path.
  EXPECT_EQ(ReadTextFile(victim), "kept");
  EXPECT_FALSE(DoesPathExist(copy));
  EXPECT_TRUE(DeletePath(victim, false));
  EXPECT_FALSE(DoesPathExist(victim));
}

TEST(FileUtilTest, ReadsAndWritesExactSizes) {
  ScopedTempDir temp(kFolderName);
  const std::wstring ten = temp.path() + L"\\ten \u5c71.bin";
  ASSERT_EQ(WriteWholeFile(ten, "0123456789", 10), 10);
  struct Case {
    int size;
    int answer;
  };
  // Asking for more bytes than the file holds fails (-1) rather than returning a short count; 0
  // reads nothing and succeeds; a negative size fails.
  const Case kCases[] = {{20, -1}, {10, 10}, {5, 5}, {0, 0}, {-1, -1}};
  for (const Case& c : kCases) {
    char buffer[32];
    // Filling with '#' shows which bytes a read wrote.
    std::fill(std::begin(buffer), std::end(buffer), '#');
    EXPECT_EQ(ReadExactly(ten, buffer, c.size), c.answer) << c.size;
    if (c.answer > 0) {
      EXPECT_EQ(std::string(buffer, c.answer),
                std::string("0123456789", c.answer));
    }
    // A negative size must leave the buffer untouched.
    if (c.size < 0) {
      EXPECT_EQ(buffer[0], '#');
    }
  }
  char buffer[4];
  EXPECT_EQ(ReadExactly(temp.path() + L"\\missing", buffer, 4), -1);

  // A negative size touches nothing: the file keeps its bytes.
  EXPECT_EQ(WriteWholeFile(ten, "abc", -1), -1);
  // Appending with a negative size also fails and leaves the ten bytes.
  EXPECT_EQ(AppendBytesToFile(FilePath(ten), "abc", -5), -1);
  EXPECT_EQ(ReadTextFile(ten), "0123456789");
  EXPECT_FALSE(DoesPathExist(temp.path() + L"\\never"));
  // A negative size must not even create a missing file.
  EXPECT_EQ(WriteWholeFile(temp.path() + L"\\never", "abc", -1), -1);
  EXPECT_FALSE(DoesPathExist(temp.path() + L"\\never"));

  // Writing replaces; appending adds and creates.
  EXPECT_EQ(WriteWholeFile(ten, "xy", 2), 2);
  EXPECT_EQ(ReadTextFile(ten), "xy");
  EXPECT_EQ(AppendBytesToFile(FilePath(ten), "z", 1), 1);
  EXPECT_EQ(ReadTextFile(ten), "xyz");
  const FilePath appended(temp.path() + L"\\appended");
  EXPECT_EQ(AppendBytesToFile(appended, "new", 3), 3);
  EXPECT_EQ(ReadTextFile(appended.text()), "new");
  // Writing zero bytes leaves an empty file, which its reported size confirms.
  EXPECT_EQ(WriteWholeFile(appended, "", 0), 0);
  int64_t size = -1;
  EXPECT_TRUE(QueryFileSize(appended, &size));
  EXPECT_EQ(size, 0);

  // The string starts non-empty to show that ReadWholeFile appends rather than replaces.
  std::string contents = "ab";
  ASSERT_TRUE(ReadWholeFile(ten, &contents));
  EXPECT_EQ(contents, "abxyz");
  // A failed read leaves the string as it was.
  EXPECT_FALSE(ReadWholeFile(temp.path() + L"\\missing", &contents));
  EXPECT_EQ(contents, "abxyz");
}

TEST(FileUtilTest, ReadsUpToABound) {
  ScopedTempDir temp(kFolderName);
  const std::wstring ten = temp.path() + L"\\ten.bin";
  ASSERT_EQ(WriteWholeFile(ten, "0123456789", 10), 10);
  struct Case {
    size_t max_bytes;
    bool read;
  };
  // Bounds past one read block as well as inside one.
  const Case kCases[] = {
      {10, true}, {11, true}, {1 << 20, true}, {9, false}, {0, false}};
  // A bound equal to or above the size reads the file whole; a smaller bound, 0 included, fails
  // and leaves "before".
  for (const Case& c : kCases) {
    std::string contents = "before";
    EXPECT_EQ(ReadFileUpTo(ten, c.max_bytes, &contents), c.read) << c.max_bytes;
    EXPECT_EQ(contents, c.read ? "0123456789" : "before");
  }
  const std::wstring empty = temp.path() + L"\\empty";
  ASSERT_EQ(WriteWholeFile(empty, "", 0), 0);
  std::string contents = "before";
  // An empty file fits a zero bound, and its contents replace the old string rather than being
  // appended.
  EXPECT_TRUE(ReadFileUpTo(empty, 0, &contents));
  EXPECT_EQ(contents, "");
  EXPECT_FALSE(ReadFileUpTo(temp.path() + L"\\missing", 10, &contents));
}

TEST(FileUtilTest, ReplacesContentsWhole) {
  ScopedTempDir temp(kFolderName);
  const std::wstring file = temp.path() + L"\\record.txt";
  // The first call creates the file; the second replaces it with longer data.
  ASSERT_TRUE(ReplaceFileContents(file, "first"));
  ASSERT_TRUE(ReplaceFileContents(file, "second, longer"));
  EXPECT_EQ(ReadTextFile(file), "second, longer");
  // The ".tmp" sibling is gone after a successful replacement.
  EXPECT_FALSE(DoesPathExist(file + L".tmp"));

  // A file that cannot be replaced (someone holds it without sharing
  // deletion) keeps its contents, and no temporary file stays behind.
  const OwnedHandle hold(CreateFileW(file.c_str(), GENERIC_READ,
                                     FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  // The handle shares reading only, so the file cannot be replaced or deleted while it is held.
  ASSERT_TRUE(hold.is_valid());
  EXPECT_FALSE(ReplaceFileContents(file, "third"));
  EXPECT_EQ(ReadTextFile(file), "second, longer");
  EXPECT_FALSE(DoesPathExist(file + L".tmp"));
  // A missing folder makes the call fail.
  EXPECT_FALSE(
      ReplaceFileContents(temp.path() + L"\\missing\\record.txt", "x"));
}

TEST(FileUtilTest, AFailedWriteIsLoggedWithThePlatformsError) {
  ScopedTempDir temp(kFolderName);
  const std::wstring path = temp.path() + L"\\no folder\\file.txt";
  std::vector<std::string> messages;
  {
    test_support::ScopedLogCapture log;
    // The folder does not exist, so both calls fail to open the file and log it.
    EXPECT_EQ(WriteWholeFile(path, "abc", 3), -1);
    EXPECT_EQ(AppendBytesToFile(FilePath(path), "abc", 3), -1);
    messages = log.Messages();
  }
  // The message carries the path, the numeric error and the system's text for it.
  const std::string expected =
      "CreateFile failed for path " + WideToUtf8(path) +
      " error code=3 error text=" + WideToUtf8(SystemErrorText(3));
  // One message per failed call, and both are identical.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], expected);
  EXPECT_EQ(messages[1], expected);
}

TEST(FileUtilTest, SameContents) {
  ScopedTempDir temp(kFolderName);
  const std::wstring a = temp.path() + L"\\a";
  const std::string long_text(5000, 'q');
  struct Case {
    std::string first;
    std::string second;
    bool same;
  };
  // Sizes around 4096 test block edges: exactly one block, a difference in a block's last byte,
  // two whole blocks, and lengths that end mid-block (2056 and 5000).
  const Case kCases[] = {
      {"", "", true},
      {"abc", "abc", true},
      {"abc", "abd", false},
      {"abc", "ab", false},
      {long_text, long_text, true},
      {long_text, long_text + "q", false},
      {std::string(2056, 'q'), std::string(2056, 'q'), true},
      // Exactly one block, and a difference in the last byte of a block.
      {std::string(4096, 'q'), std::string(4096, 'q'), true},
      {std::string(4096, 'q'), std::string(4095, 'q') + "r", false},
      {std::string(8192, 'q'), std::string(8192, 'q'), true},
  };
  for (const Case& c : kCases) {
    // Both files are rewritten for each case.
    ASSERT_TRUE(WriteTextFile(a, c.first));
    ASSERT_TRUE(WriteTextFile(temp.path() + L"\\b", c.second));
    EXPECT_EQ(SameContents(a, temp.path() + L"\\b"), c.same)
        << c.first.size() << " and " << c.second.size();
  }
  // A file matches itself, but a missing file matches nothing, not even itself.
  EXPECT_TRUE(SameContents(a, a));
  const std::wstring missing = temp.path() + L"\\missing";
  EXPECT_FALSE(SameContents(missing, missing));
  EXPECT_FALSE(SameContents(a, missing));
}

TEST(FileUtilTest, QueriesAndTheWorkingFolder) {
  ScopedTempDir temp(kFolderName);
  const std::wstring file = temp.path() + L"\\f \u00fc.txt";
  ASSERT_TRUE(WriteTextFile(file, "12345"));
  FileAttributesInfo info;
  // The five bytes of "12345" give a size of 5.
  ASSERT_TRUE(QueryFileInfo(file, &info));
  EXPECT_EQ(info.byte_size, 5);
  EXPECT_FALSE(info.is_folder);
  // `info` is reused, so is_folder must turn true for the folder.
  ASSERT_TRUE(QueryFileInfo(temp.path(), &info));
  EXPECT_TRUE(info.is_folder);
  EXPECT_FALSE(QueryFileInfo(temp.path() + L"\\missing", &info));

  EXPECT_TRUE(DoesPathExist(file));
  EXPECT_FALSE(IsExistingDirectory(file));
  EXPECT_TRUE(IsExistingDirectory(temp.path()));
  EXPECT_TRUE(IsWritablePath(file));
  EXPECT_TRUE(IsWritablePath(temp.path()));
  // A missing path cannot be opened for writing.
  EXPECT_FALSE(IsWritablePath(temp.path() + L"\\missing"));

  FilePath folder(temp.path());
  // The first call appends a backslash; the second finds it there and changes nothing.
  EXPECT_TRUE(EnsureTrailingSeparator(&folder));
  EXPECT_EQ(folder.text(), temp.path() + L"\\");
  EXPECT_TRUE(EnsureTrailingSeparator(&folder));
  EXPECT_EQ(folder.text(), temp.path() + L"\\");
  FilePath not_folder(file);
  // A file is not a folder: the call fails and the text stays.
  EXPECT_FALSE(EnsureTrailingSeparator(&not_folder));
  EXPECT_EQ(not_folder.text(), file);

  SYSTEMTIME created = {};
  // The year's lower bound only checks that a real local time was filled in.
  EXPECT_TRUE(CreationLocalTime(file, &created));
  EXPECT_GE(created.wYear, 2020);
  EXPECT_FALSE(CreationLocalTime(temp.path() + L"\\missing", &created));
  // A null handle yields failure.
  EXPECT_FALSE(CreationLocalTimeFromHandle(nullptr, &created));

  {
    const ScopedWorkingFolder working(temp.path());
    std::wstring current;
    ASSERT_TRUE(GetWorkingFolder(&current));
    EXPECT_EQ(current, temp.path());
    // Both paths are made absolute against the current folder first, so "x" lies inside "..".
    EXPECT_TRUE(IsInside(FilePath(L".."), FilePath(L"x")));
    std::wstring absolute = L"x\\..\\y";
    // The ".." is resolved, and the result is relative to the current folder.
    ASSERT_TRUE(MakeAbsolute(&absolute));
    EXPECT_EQ(absolute, temp.path() + L"\\y");
  }
  // A missing folder cannot become the current folder.
  EXPECT_FALSE(SetWorkingFolder(temp.path() + L"\\missing"));

  struct Case {
    const wchar_t* parent;
    const wchar_t* child;
    bool inside;
  };
  // Case is ignored ("c:\A\b" is inside "C:\a"), a backslash must follow the parent's text
  // ("C:\ab" is not inside), and a path is not inside itself. A trailing backslash makes the child
  // longer, so "C:\a\" counts as inside.
  const Case kCases[] = {
      {L"C:\\a", L"c:\\A\\b", true},  {L"C:\\a", L"C:\\ab", false},
      {L"C:\\a", L"C:\\a", false},    {L"C:\\a", L"C:\\a\\", true},
      {L"C:\\a\\b", L"C:\\a", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(IsInside(FilePath(c.parent), FilePath(c.child)), c.inside)
        << c.parent << " " << c.child;
  }
}

TEST(FileUtilTest, CopiesTreesAndSingleItems) {
  const std::set<std::wstring> kTree = {
      L"top.txt",           L"second.txt",    L"folder\\",
      L"folder\\inner.txt", L"folder\\sub\\", L"folder\\sub\\deep.txt"};
  ScopedTempDir temp(kFolderName);
  const std::wstring source = temp.path() + L"\\source \u5c71";
  MakeTree(source, kTree);

  const std::wstring recursive = temp.path() + L"\\recursive";
  // A recursive copy reproduces every file and folder of the source.
  EXPECT_TRUE(CopyTree(source, recursive, true));
  EXPECT_EQ(TreeOf(recursive), kTree);
  // Contents are compared too, not only names.
  EXPECT_TRUE(SameContents(source + L"\\folder\\sub\\deep.txt",
                           recursive + L"\\folder\\sub\\deep.txt"));

  // Not recursive: the files directly inside, in a folder made for them.
  const std::wstring flat = temp.path() + L"\\flat";
  // The target folder does not exist yet; the copy creates it and skips the subfolder.
  EXPECT_TRUE(CopyTree(source, flat, false));
  EXPECT_EQ(TreeOf(flat), (std::set<std::wstring>{L"top.txt", L"second.txt"}));

  // One file into an existing folder, and one under a new name.
  EXPECT_TRUE(
      ShellCopyItems(FilePath(source + L"\\top.txt"), FilePath(flat), false));
  // A target that is not an existing folder becomes the copy's new name.
  EXPECT_TRUE(ShellCopyItems(FilePath(source + L"\\top.txt"),
                             FilePath(flat + L"\\renamed.txt"), false));
  EXPECT_EQ(TreeOf(flat), (std::set<std::wstring>{L"top.txt", L"second.txt",
                                                  L"renamed.txt"}));
  // A folder named alone without recursion comes without its contents.
  EXPECT_TRUE(ShellCopyItems(FilePath(source + L"\\folder"),
                             FilePath(flat + L"\\folder"), false));
  // The folder is created but holds nothing.
  EXPECT_EQ(TreeOf(flat + L"\\folder"), std::set<std::wstring>());

  EXPECT_FALSE(CopyTree(temp.path() + L"\\missing", flat, true));
  // A wildcard inside a missing folder matches nothing, which is no success.
  EXPECT_FALSE(ShellCopyItems(FilePath(temp.path() + L"\\missing\\*"),
                              FilePath(flat), false));
  EXPECT_TRUE(CopyOneFile(source + L"\\top.txt", temp.path() + L"\\one"));
  EXPECT_EQ(ReadTextFile(temp.path() + L"\\one"), "top.txt");
  // A missing source fails and leaves the earlier copy in place.
  EXPECT_FALSE(CopyOneFile(source + L"\\nothing", temp.path() + L"\\one"));
  // No copy touched the source tree.
  EXPECT_EQ(TreeOf(source), kTree);
}

TEST(FileUtilTest, MovesFilesAndFolders) {
  ScopedTempDir temp(kFolderName);
  const std::wstring file = temp.path() + L"\\a \u00fc.txt";
  ASSERT_TRUE(WriteTextFile(file, "moved"));
  const std::wstring replaced = temp.path() + L"\\b.txt";
  ASSERT_TRUE(WriteTextFile(replaced, "old"));
  // Moving onto an existing file replaces it.
  EXPECT_TRUE(MovePath(file, replaced));
  EXPECT_FALSE(DoesPathExist(file));
  EXPECT_EQ(ReadTextFile(replaced), "moved");
  // The source is gone, so a second move fails.
  EXPECT_FALSE(MovePath(file, replaced));

  const std::wstring folder = temp.path() + L"\\folder";
  MakeTree(folder, {L"x.txt", L"sub\\", L"sub\\y.txt"});
  const std::wstring renamed = temp.path() + L"\\renamed \u5c71";
  // A folder moves with all its contents and a non-ASCII name.
  EXPECT_TRUE(MovePath(folder, renamed));
  EXPECT_FALSE(DoesPathExist(folder));
  EXPECT_EQ(TreeOf(renamed),
            (std::set<std::wstring>{L"x.txt", L"sub\\", L"sub\\y.txt"}));

  // Copy and delete, as a move to another volume does it.
  const std::wstring copied = temp.path() + L"\\copied";
  // The tree is rebuilt at the target, then the source goes.
  EXPECT_TRUE(CopyThenDelete(FilePath(renamed), FilePath(copied)));
  EXPECT_FALSE(DoesPathExist(renamed));
  EXPECT_EQ(TreeOf(copied),
            (std::set<std::wstring>{L"x.txt", L"sub\\", L"sub\\y.txt"}));
  // A copy that fails keeps the source.
  EXPECT_FALSE(CopyThenDelete(FilePath(copied),
                              FilePath(temp.path() + L"\\no\\*\\place")));
  // A '*' is not allowed in a folder name on this platform, so the copy fails and the source must
  // survive.
  EXPECT_TRUE(DoesPathExist(copied + L"\\sub\\y.txt"));
}

// The folder of a ram disk, another volume than the temporary folder's.
// Under Wine, drive Z: shows the host's root.
constexpr wchar_t kOtherVolume[] = L"Z:\\dev\\shm";

TEST(FileUtilTest, MovingAFolderToAnotherVolumeCopiesAndDeletes) {
  // The test is skipped when the second-volume folder is absent.
  if (!IsExistingDirectory(kOtherVolume))
    GTEST_SKIP() << "no second volume";
  ScopedTempDir temp(kFolderName);
  const std::wstring folder = temp.path() + L"\\folder";
  MakeTree(folder, {L"x.txt", L"sub\\", L"sub\\y \u5c71.txt"});
  // The process id keeps the target name apart from other runs.
  const std::wstring target = std::wstring(kOtherVolume) + L"\\kelvo move " +
                              std::to_wstring(GetCurrentProcessId());
  // The platform itself does not move folders across volumes.
  ASSERT_FALSE(MoveFileExW(folder.c_str(), target.c_str(),
                           MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING));
  // MovePath must succeed where the direct platform call above failed, leaving the same tree and
  // contents at the target.
  EXPECT_TRUE(MovePath(folder, target));
  EXPECT_FALSE(DoesPathExist(folder));
  EXPECT_EQ(TreeOf(target),
            (std::set<std::wstring>{L"x.txt", L"sub\\", L"sub\\y \u5c71.txt"}));
  EXPECT_EQ(ReadTextFile(target + L"\\x.txt"), "x.txt");
  // Removes the moved tree from the other volume.
  EXPECT_TRUE(DeletePath(target, true));
}

TEST(FileUtilTest, MoveResettingSecurityMovesWithTheShell) {
  // The shell operation needs COM on this thread; the inner scope deletes the temp folder before
  // CoUninitialize.
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  {
    ScopedTempDir temp(kFolderName);
    const std::wstring source = temp.path() + L"\\s \u00fc.txt";
    ASSERT_TRUE(WriteTextFile(source, "shell"));
    const std::wstring target = temp.path() + L"\\t.txt";
    EXPECT_TRUE(MoveResettingSecurity(FilePath(source), FilePath(target)));
    EXPECT_FALSE(DoesPathExist(source));
    EXPECT_EQ(ReadTextFile(target), "shell");
    // A source that names nothing is no success (Wine's shell would
    // answer 0).
    EXPECT_FALSE(MoveResettingSecurity(FilePath(source), FilePath(target)));
    // The failed second move leaves the target's contents unchanged.
    EXPECT_EQ(ReadTextFile(target), "shell");
  }
  CoUninitialize();
}

TEST(FileUtilTest, TemporaryFilesAndFolders) {
  FilePath temp_folder;
  // The temporary folder comes back without trailing separators.
  ASSERT_TRUE(GetTempFolder(&temp_folder));
  EXPECT_FALSE(HasTrailingSeparator(temp_folder));
  EXPECT_TRUE(IsExistingDirectory(temp_folder));
  FilePath shared;
  ASSERT_TRUE(GetSharedMemoryTempFolder(&shared));
  // The shared-memory folder is expected to be the same temporary folder.
  EXPECT_EQ(shared, temp_folder);

  FilePath name;
  // The name is created as an empty file directly in the temporary folder, hence a size of 0.
  ASSERT_TRUE(MakeTempFileName(&name));
  EXPECT_EQ(name.ParentDir(), temp_folder);
  int64_t size = -1;
  EXPECT_TRUE(QueryFileSize(name, &size));
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(DeletePath(name, false));

  ScopedTempDir folder(kFolderName);
  std::wstring in_folder;
  ASSERT_TRUE(MakeTempFileNameIn(folder.path(), &in_folder));
  EXPECT_EQ(FilePath(in_folder).ParentDir().text(), folder.path());
  EXPECT_TRUE(DoesPathExist(in_folder));
  // A missing folder yields no name.
  EXPECT_FALSE(MakeTempFileNameIn(folder.path() + L"\\missing", &in_folder));

  FilePath opened;
  // The stream is opened "w+": after ten bytes are written, a seek to 4 and a truncation leave
  // "0123".
  FILE* const file = CreateAndOpenTempFile(&opened);
  ASSERT_NE(file, nullptr);
  ASSERT_GE(std::fputs("0123456789", file), 0);
  ASSERT_EQ(std::fseek(file, 4, SEEK_SET), 0);
  EXPECT_TRUE(TruncateAtPosition(file));
  EXPECT_TRUE(CloseStdioFile(file));
  EXPECT_EQ(ReadTextFile(opened.text()), "0123");
  EXPECT_TRUE(DeletePath(opened, false));
  // Closing null counts as success, while truncating null fails.
  EXPECT_TRUE(CloseStdioFile(nullptr));
  EXPECT_FALSE(TruncateAtPosition(nullptr));

  FilePath made;
  ASSERT_TRUE(MakeNewTempFolder(L"kelvo \u00fc", &made));
  EXPECT_TRUE(IsExistingDirectory(made));
  EXPECT_EQ(made.ParentDir(), temp_folder);
  // rfind starting at 0 tests that the name begins with the prefix.
  EXPECT_EQ(made.LastComponent().text().rfind(L"kelvo \u00fc", 0), 0u);
  FilePath second;
  ASSERT_TRUE(MakeNewTempFolder(L"kelvo \u00fc", &second));
  // A second folder with the same prefix gets another name.
  EXPECT_NE(second, made);
  EXPECT_TRUE(DeletePath(made, true));
  EXPECT_TRUE(DeletePath(second, true));
}

TEST(FileUtilTest, StdioFilesOpenByWideAndNarrowPaths) {
  ScopedTempDir temp(L"stdio");
  const std::wstring wide = temp.path() + L"\\w \u5c71.txt";
  // A wide path with a non-ASCII name opens for binary writing.
  FILE* file = OpenStdioFile(FilePath(wide), "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(std::fwrite("abc", 1, 3, file), 3u);
  EXPECT_TRUE(CloseStdioFile(file));
  EXPECT_EQ(ReadTextFile(wide), "abc");

  // The narrow form goes through the system code page, which is why this test's folder is plain
  // "stdio" and not kFolderName.
  const std::string narrow = WideToNativeMb(temp.path()) + "\\n.txt";
  file = OpenStdioFile(narrow, "wb");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(CloseStdioFile(file));
  EXPECT_TRUE(DoesPathExist(temp.path() + L"\\n.txt"));
  // Opening a missing file for reading yields null.
  EXPECT_EQ(OpenStdioFile(temp.path() + L"\\missing", "rb"), nullptr);
}

TEST(FileUtilTest, MakeDirectoryCreatesParentsAlsoFromRelativePaths) {
  ScopedTempDir temp(kFolderName);
  // Every missing parent is created along the way.
  EXPECT_TRUE(MakeDirectory(temp.path() + L"\\a\\b \u00fc\\c"));
  EXPECT_TRUE(IsExistingDirectory(temp.path() + L"\\a\\b \u00fc\\c"));
  // A folder that already exists counts as success.
  EXPECT_TRUE(MakeDirectory(temp.path()));
  {
    const ScopedWorkingFolder working(temp.path());
    // A relative path is created below the current folder.
    EXPECT_TRUE(MakeDirectory(L"r\\s"));
  }
  EXPECT_TRUE(IsExistingDirectory(temp.path() + L"\\r\\s"));
  ASSERT_TRUE(WriteTextFile(temp.path() + L"\\file", "x"));
  // A file of that name blocks the folder, so the call fails.
  EXPECT_FALSE(MakeDirectory(temp.path() + L"\\file"));
}

}  // namespace
}  // namespace base
