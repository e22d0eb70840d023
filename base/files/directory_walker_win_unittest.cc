/*
 * Tests DirectoryWalker on a temporary tree whose names hold blanks, non-ASCII letters and a
 * folder named like a file. The cases cover which entries each mix of depth, kinds and pattern
 * yields, the order of a recursive walk, missing and empty folders, CopyFindData before and during
 * a listing and on null, and CountFilesCreatedSince on either side of the current time. SetUp
 * builds the tree, and the Walk helper collects every answer relative to the root.
 */
#include "base/files/directory_walker_win.h"

#include <set>
#include <string>
#include <vector>

#include "base/core/at_exit.h"
#include "base/time/time.h"
#include "gtest/gtest.h"
#include "test_support/check_recorder.h"
#include "test_support/test_files.h"

namespace base {
namespace {

using test_support::MakeFolder;
using test_support::WriteTextFile;

// A tree with blanks and non-ASCII characters in its names:
//   a.txt  b.dat  sub one\ (c.txt  deep\ (d.txt))  sub.txt\ (e.dat)
class DirectoryWalkerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The non-ASCII root name makes every find call and join carry such characters.
    root_ = dir_.path() + L"\\walk gr\u00fc\u00df";
    ASSERT_TRUE(MakeFolder(root_));
    for (const wchar_t* folder :
         {L"\\sub one", L"\\sub one\\deep", L"\\sub.txt"}) {
      ASSERT_TRUE(MakeFolder(root_ + folder));
    }
    // Each file holds one byte; only names and nesting matter here.
    for (const wchar_t* file :
         {L"\\a.txt", L"\\b.dat", L"\\sub one\\c.txt",
          L"\\sub one\\deep\\d.txt", L"\\sub.txt\\e.dat"}) {
      ASSERT_TRUE(WriteTextFile(root_ + file, "x"));
    }
  }

  // Every answer of the walker, relative to the root, in order.
  std::vector<std::wstring> Walk(bool recursive,
                                 WalkKinds kinds,
                                 const std::wstring& pattern = L"") {
    DirectoryWalker walker(FilePath(root_), recursive, kinds, pattern);
    std::vector<std::wstring> entries;
    // Dropping the root's length plus one removes the backslash that Join put after the root,
    // which relies on root_ not ending in a separator.
    for (FilePath path = walker.Next(); !path.empty(); path = walker.Next())
      entries.push_back(path.text().substr(root_.size() + 1));
    // Over is over.
    EXPECT_TRUE(walker.Next().empty());
    return entries;
  }

  // The order within one listing comes from the file system, so most comparisons go by set.
  static std::set<std::wstring> AsSet(const std::vector<std::wstring>& v) {
    return std::set<std::wstring>(v.begin(), v.end());
  }

  test_support::ScopedTempDir dir_;
  std::wstring root_;
};

TEST_F(DirectoryWalkerTest, KindsAndDepth) {
  struct Case {
    bool recursive;
    WalkKinds kinds;
    const wchar_t* pattern;
    std::set<std::wstring> entries;
  };
  // A recursive walk over files still enters every folder, so d.txt two levels down appears
  // although no folder is reported.
  const Case kCases[] = {
      {false, WALK_FILES, L"", {L"a.txt", L"b.dat"}},
      {false, WALK_DIRECTORIES, L"", {L"sub one", L"sub.txt"}},
      {false,
       WALK_FILES_AND_DIRECTORIES,
       L"",
       {L"a.txt", L"b.dat", L"sub one", L"sub.txt"}},
      {true,
       WALK_FILES,
       L"",
       {L"a.txt", L"b.dat", L"sub one\\c.txt", L"sub one\\deep\\d.txt",
        L"sub.txt\\e.dat"}},
      // The pattern narrows the root only; matching folders are then listed
      // whole, and folders that do not match are not entered.
      {true,
       WALK_FILES_AND_DIRECTORIES,
       L"*.txt",
       {L"a.txt", L"sub.txt", L"sub.txt\\e.dat"}},
      {false, WALK_FILES, L"?.dat", {L"b.dat"}},
  };
  for (const Case& c : kCases) {
    // The trace names the pattern, so a failing case shows which one it was.
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.pattern)));
    EXPECT_EQ(AsSet(Walk(c.recursive, c.kinds, c.pattern)), c.entries);
  }
}

TEST_F(DirectoryWalkerTest, SubfoldersComeAfterTheirFolderLastFoundFirst) {
  const std::vector<std::wstring> entries =
      Walk(true, WALK_FILES_AND_DIRECTORIES);
  auto position = [&entries](const std::wstring& name) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i] == name)
        return i;
    }
    return entries.size();
  };
  // Eight entries: four in the root, c.txt and deep in sub one, e.dat in sub.txt, and d.txt in
  // deep.
  ASSERT_EQ(entries.size(), 8u);
  // Everything of the root comes first.
  for (const wchar_t* top : {L"a.txt", L"b.dat", L"sub one", L"sub.txt"})
    EXPECT_LT(position(top), 4u) << top;
  // The folder found last in the root is listed first.
  const bool sub_txt_last = position(L"sub.txt") > position(L"sub one");
  EXPECT_EQ(position(L"sub.txt\\e.dat") < position(L"sub one\\c.txt"),
            sub_txt_last);
  // deep is pushed only while sub one is listed, so d.txt must come after c.txt.
  EXPECT_LT(position(L"sub one\\c.txt"), position(L"sub one\\deep\\d.txt"));
}

TEST(DirectoryWalkerEdgeTest, MissingFoldersAndEmptiness) {
  test_support::ScopedTempDir dir;
  // A missing root makes FindFirstFileW fail, and the walk ends at once.
  DirectoryWalker missing(FilePath(dir.path() + L"\\missing"), true,
                          WALK_FILES_AND_DIRECTORIES);
  EXPECT_TRUE(missing.Next().empty());
  // The new temporary folder starts empty; an empty subfolder is then enough to make it non-empty,
  // since folders count as entries.
  EXPECT_TRUE(IsFolderEmpty(FilePath(dir.path())));
  EXPECT_TRUE(IsFolderEmpty(FilePath(dir.path() + L"\\missing")));
  ASSERT_TRUE(MakeFolder(dir.path() + L"\\empty"));
  EXPECT_FALSE(IsFolderEmpty(FilePath(dir.path())));
}

TEST(DirectoryWalkerEdgeTest, CopyFindDataWhileListing) {
  test_support::ScopedTempDir dir;
  ASSERT_TRUE(WriteTextFile(dir.path() + L"\\only.txt", "12345"));
  DirectoryWalker walker(FilePath(dir.path()), false, WALK_FILES);
  WIN32_FIND_DATAW data = {};
  walker.CopyFindData(&data);  // Nothing open yet: untouched.
  EXPECT_EQ(data.cFileName[0], L'\0');
  // After Next the current entry is the file itself, so its name and its five-byte size can be
  // read.
  ASSERT_FALSE(walker.Next().empty());
  walker.CopyFindData(&data);
  EXPECT_STREQ(data.cFileName, L"only.txt");
  EXPECT_EQ(data.nFileSizeLow, 5u);
  test_support::ScopedCheckRecorder recorder;
  // A null target fails the check and writes nothing.
  walker.CopyFindData(nullptr);
  EXPECT_EQ(recorder.messages(),
            std::vector<std::string>{"Check failed: info. "});
}

TEST(CountFilesCreatedSinceTest, CountsEntriesFromTheGivenTime) {
  AtExitManager exit_manager;  // The clock is a process-wide object.
  // One hour on either side of the current time keeps the results clear of the clock's
  // granularity.
  const TimeDelta kOneHour = TimeDelta::FromMilliseconds(3600 * 1000);
  test_support::ScopedTempDir dir;
  ASSERT_TRUE(WriteTextFile(dir.path() + L"\\one.txt", "1"));
  ASSERT_TRUE(MakeFolder(dir.path() + L"\\two"));
  const FilePath folder(dir.path());
  // Both the file and the folder count, because every entry is counted.
  EXPECT_EQ(CountFilesCreatedSince(folder, Time::Now() - kOneHour), 2);
  EXPECT_EQ(CountFilesCreatedSince(folder, Time::Now() + kOneHour), 0);
  EXPECT_EQ(CountFilesCreatedSince(FilePath(dir.path() + L"\\missing"),
                                   Time::Now() - kOneHour),
            0);
}

}  // namespace
}  // namespace base
