/*
 * Tests FilePath's lexical behaviour on wide-string paths that use backslashes or slashes. The
 * tests cover absoluteness, drive-letter detection, parent and last component, extensions,
 * joining, removal of trailing separators, and value semantics. Most cases are tables: ExpectEach
 * applies one accessor to every input and compares the resulting text, and the other tests loop
 * over their own Case structs. A ScopedCheckRecorder catches check failures, so refused joins can
 * be asserted on both their empty result and the exact message order.
 */
#include "base/files/file_path.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support/check_recorder.h"

namespace base {
namespace {

// Pairs an input path with the text a one-argument operation should produce for it.
struct TextCase {
  const wchar_t* input;
  const wchar_t* expected;
};

// Builds a FilePath from each input, runs `operation` on it and compares the wide string it
// returns. A failure names the operation and prints the input through gtest's printer, so odd
// units in it stay visible.
void ExpectEach(const std::vector<TextCase>& cases,
                std::wstring (*operation)(const FilePath&),
                const char* name) {
  for (const TextCase& c : cases) {
    EXPECT_EQ(operation(FilePath(c.input)), c.expected)
        << name << " of '" << testing::PrintToString(std::wstring(c.input))
        << "'";
  }
}

TEST(FilePathTest, IsPathAbsolute) {
  struct Case {
    const wchar_t* path;
    bool absolute;
  };
  // A drive letter with a separator, or two leading separators, makes a path absolute. "C:" and
  // "C:a" are drive-relative and "\a" is root-relative, so all three count as relative. "1:\a"
  // shows that the drive must be a letter.
  const Case kCases[] = {
      {L"C:\\", true},  {L"c:/", true},    {L"C:\\a", true},   {L"z:/a", true},
      {L"\\\\a", true}, {L"//a", true},    {L"\\\\", true},    {L"C:", false},
      {L"C:a", false},  {L"\\a", false},   {L"/a", false},     {L"a", false},
      {L"", false},     {L"1:\\a", false}, {L"a\\\\b", false},
  };
  // The static check on raw text and the member on a constructed FilePath must agree for every
  // case.
  for (const Case& c : kCases) {
    EXPECT_EQ(FilePath::IsPathAbsolute(c.path), c.absolute) << c.path;
    EXPECT_EQ(FilePath(c.path).IsAbsolutePath(), c.absolute) << c.path;
  }
}

TEST(FilePathTest, DriveLetterIndexWrapsWithoutADrive) {
  // A letter at position 0 followed by ':' yields 1, with or without more text after it.
  EXPECT_EQ(FilePath::DriveLetterIndex(L"C:"), 1u);
  EXPECT_EQ(FilePath::DriveLetterIndex(L"q:\\x"), 1u);
  // '@' and '[' are the ASCII units just before 'A' and just after 'Z', so they probe both edges
  // of the letter range.
  for (const wchar_t* text : {L"", L"C", L"1:", L"@:", L"[:", L"\\\\"}) {
    EXPECT_EQ(FilePath::DriveLetterIndex(text), FilePath::kNoPosition) << text;
    // kNoPosition is the largest size_t, so adding one wraps to 0; code that computes index + 1
    // gets 0 when there is no drive.
    EXPECT_EQ(FilePath::DriveLetterIndex(text) + 1, 0u);
  }
}

TEST(FilePathTest, ParentDir) {
  // Roots map to themselves ("C:\", "\", "C:", "\\" prefix kept). A lone name or an empty path
  // maps to ".". Trailing and repeated separators are skipped before the last component is cut.
  // ".." is an ordinary name and is not resolved, so "a\.." gives "a".
  ExpectEach(
      {
          {L"C:\\a\\b", L"C:\\a"},
          {L"C:\\a", L"C:\\"},
          {L"C:\\", L"C:\\"},
          {L"C:", L"C:"},
          {L"C:a", L"C:"},
          {L"C:a\\b", L"C:a"},
          {L"a", L"."},
          {L"", L"."},
          {L"\\", L"\\"},
          {L"\\a", L"\\"},
          {L"\\\\a", L"\\\\"},
          {L"\\\\a\\b", L"\\\\a"},
          {L"a\\b\\\\", L"a"},
          {L"a/b", L"a"},
          {L"a\\..", L"a"},
          {L"..", L"."},
          {L"C:\\\\\\", L"C:\\"},
          {L"\\\\\\", L"\\"},
      },
      [](const FilePath& p) { return p.ParentDir().text(); }, "ParentDir");
}

TEST(FilePathTest, LastComponent) {
  // Trailing separators are skipped ("a\b\" gives "b"). A root is its own last component ("C:\"
  // gives "\", and "\\" stays whole), while a bare drive gives empty text.
  ExpectEach(
      {
          {L"C:\\a\\b.txt", L"b.txt"},
          {L"C:", L""},
          {L"C:\\", L"\\"},
          {L"\\", L"\\"},
          {L"a\\b\\", L"b"},
          {L"a/b", L"b"},
          {L"b", L"b"},
          {L"C:b", L"b"},
          {L"", L""},
          {L"\\\\", L"\\\\"},
      },
      [](const FilePath& p) { return p.LastComponent().text(); },
      "LastComponent");
}

TEST(FilePathTest, FinalExtension) {
  // Only the last component is searched, from its last dot. "." and ".." have no extension, a lone
  // trailing dot is the extension ".", and a name starting with a dot is all extension. Trailing
  // separators are skipped first, so "C:\a.b\c.d\" gives ".d".
  ExpectEach(
      {
          {L"a.tar.gz", L".gz"},
          {L"a.", L"."},
          {L".profile", L".profile"},
          {L"a", L""},
          {L"a.b\\c", L""},
          {L"..", L""},
          {L"a\\..", L""},
          {L".", L""},
          {L"C:\\a.b\\c.d\\", L".d"},
          {L"", L""},
      },
      [](const FilePath& p) { return p.FinalExtension(); }, "FinalExtension");
}

TEST(FilePathTest, WithoutExtension) {
  // Removing the extension also drops trailing separators ("a.b\" gives "a"). A name that is all
  // extension is removed whole, leaving its folder with the separator.
  ExpectEach(
      {
          {L"a.b", L"a"},
          {L"a.tar.gz", L"a.tar"},
          {L"a.b\\", L"a"},
          {L"a.b\\c", L"a.b\\c"},
          {L"..", L".."},
          {L"C:\\x\\.profile", L"C:\\x\\"},
          {L"", L""},
      },
      [](const FilePath& p) { return p.WithoutExtension().text(); },
      "WithoutExtension");
}

TEST(FilePathTest, WithSuffixBeforeExtension) {
  struct Case {
    const wchar_t* path;
    const wchar_t* suffix;
    const wchar_t* expected;
  };
  // A path without a usable last component (empty, bare drive, "." or "a\..") yields an empty path
  // rather than a suffix glued to a root. Without an extension the suffix goes at the end, and in
  // "a." the dot stays after the suffix.
  const Case kCases[] = {
      {L"a\\b.txt", L"_1", L"a\\b_1.txt"},
      {L"a\\b", L"_1", L"a\\b_1"},
      {L"a.tar.gz", L"_x", L"a.tar_x.gz"},
      {L"a\\b.txt", L"", L"a\\b.txt"},
      {L"", L"_1", L""},
      {L"C:", L"_1", L""},
      {L".", L"_1", L""},
      {L"a\\..", L"_1", L""},
      {L"a.", L"_1", L"a_1."},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(FilePath(c.path).WithSuffixBeforeExtension(c.suffix).text(),
              c.expected)
        << c.path << " + " << c.suffix;
  }
}

TEST(FilePathTest, WithExtension) {
  struct Case {
    const wchar_t* path;
    const wchar_t* extension;
    const wchar_t* expected;
  };
  // The extension may carry its dot or not; empty or "." removes it. As with suffixes, an empty,
  // ".", ".." or drive-only last component gives an empty result. Trailing separators are dropped
  // first, so "a.b\" with "c" gives "a.c".
  const Case kCases[] = {
      {L"a.txt", L"png", L"a.png"},
      {L"a.txt", L".png", L"a.png"},
      {L"a", L"", L"a"},
      {L"a.txt", L"", L"a"},
      {L"a.txt", L".", L"a"},
      {L"a\\b", L"c", L"a\\b.c"},
      {L".", L"x", L""},
      {L"..", L"x", L""},
      {L"", L"x", L""},
      {L"C:", L"x", L""},
      {L"a.b\\", L"c", L"a.c"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(FilePath(c.path).WithExtension(c.extension).text(), c.expected)
        << c.path << " with " << c.extension;
  }
}

TEST(FilePathTest, Join) {
  struct Case {
    const wchar_t* path;
    const wchar_t* component;
    const wchar_t* expected;
  };
  // Joining to "." or to an empty path yields the component alone, and a bare drive takes it
  // without a separator. Trailing separators, '/' included, collapse into one backslash, and an
  // empty component leaves the path unchanged.
  const Case kCases[] = {
      {L".", L"x", L"x"},
      {L"C:", L"x", L"C:x"},
      {L"C:\\", L"x", L"C:\\x"},
      {L"a\\", L"x", L"a\\x"},
      {L"a/", L"x", L"a\\x"},
      {L"a\\\\", L"x", L"a\\x"},
      {L"a", L"", L"a"},
      {L"", L"x", L"x"},
      {L"a", L"b\\c", L"a\\b\\c"},
      // Not normalised: ".." and leading separators stay as given.
      {L"a", L"..\\b", L"a\\..\\b"},
      {L"a", L"\\b", L"a\\\\b"},
      {L"\\\\", L"x", L"\\\\x"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(FilePath(c.path).Join(c.component).text(), c.expected)
        << c.path << " + " << c.component;
    // The FilePath overload must produce the same text as the string overload.
    EXPECT_EQ(FilePath(c.path).Join(FilePath(c.component)).text(), c.expected);
  }
  // JoinASCII takes narrow text; plain ASCII joins like the wide form.
  EXPECT_EQ(FilePath(L"a").JoinASCII("b.txt").text(), L"a\\b.txt");
}

TEST(FilePathTest, JoinRefusesAbsoluteAndNonAsciiComponents) {
  // The recorder keeps a failed check from ending the test, so each refused join can be seen to
  // return an empty path.
  test_support::ScopedCheckRecorder recorder;
  EXPECT_TRUE(FilePath(L"a").Join(L"C:\\x").empty());
  EXPECT_TRUE(FilePath(L"a").Join(L"\\\\server").empty());
  EXPECT_TRUE(FilePath(L"a").JoinASCII("gr\xc3\xbc\xc3\x9f").empty());
  // One message per refusal, in call order, with the text the check macro produces.
  const std::vector<std::string> expected = {
      "Check failed: !IsPathAbsolute(component). ",
      "Check failed: !IsPathAbsolute(component). ",
      "Check failed: IsStringASCII(component). ",
  };
  EXPECT_EQ(recorder.messages(), expected);
}

TEST(FilePathTest, WithoutTrailingSeparators) {
  // Separators are dropped down to a root: one leading separator, "C:\", or a prefix of exactly
  // two separators remains. Three or more reduce to one ("\\\" gives "\", "C:\\\" gives "C:\").
  ExpectEach(
      {
          {L"a\\\\\\", L"a"},
          {L"\\\\\\", L"\\"},
          {L"\\\\", L"\\\\"},
          {L"\\", L"\\"},
          {L"C:\\", L"C:\\"},
          // Two separators after the drive stay, as two leading ones do.
          {L"C:\\\\", L"C:\\\\"},
          {L"C:\\\\\\", L"C:\\"},
          {L"C:a\\", L"C:a"},
          {L"a/b/", L"a/b"},
          {L"", L""},
      },
      [](const FilePath& p) { return p.WithoutTrailingSeparators().text(); },
      "WithoutTrailingSeparators");
}

TEST(FilePathTest, ValuesCompareByTextAndCopyIndependently) {
  FilePath a(L"C:\\a");
  FilePath copy = a;
  // Reassigning `a` must leave the earlier copy untouched.
  a = a.Join(L"b");
  EXPECT_EQ(copy, FilePath(L"C:\\a"));
  // Comparison is by exact text, so case and separator form both count: "c:\a" and "C:/a" differ
  // from "C:\a".
  EXPECT_NE(copy, FilePath(L"c:\\a"));
  EXPECT_NE(copy, FilePath(L"C:/a"));
  EXPECT_EQ(FilePath::FromWideString(L"x").ToWideString(), L"x");
  // A default-constructed FilePath is empty.
  EXPECT_TRUE(FilePath().empty());
}

}  // namespace
}  // namespace base
