/*
 * Checks FileVersionInfo against fixture modules: every text field and the fixed block of a full
 * resource, the code page 1252 fallback, a launcher executable, files that yield no object, and a
 * string stored without a terminator. Each test opens a fixture and compares getter results with
 * the values that fixture is expected to hold.
 */
#include "base/files/file_version_info.h"

#include <windows.h>

#include <memory>
#include <string>

#include "base/core/at_exit.h"
#include "gtest/gtest.h"
#include "test_support/test_files.h"

namespace base {
namespace {

using test_support::FixturePath;

// FixturePath gives a std::wstring, so these tests go through the wstring overload, which builds a
// FilePath and forwards to the other one.
std::unique_ptr<FileVersionInfo> Open(const wchar_t* fixture) {
  return FileVersionInfo::OpenVersionInfo(FixturePath(fixture));
}

TEST(FileVersionInfoTest, ReadsEveryFieldOfTheTableItsTranslationNames) {
  const std::unique_ptr<FileVersionInfo> info = Open(L"version_main.dll");
  ASSERT_NE(info, nullptr);
  // Pairs a getter, as a pointer to a const member function, with its expected text, so that one
  // loop covers every text field.
  struct Case {
    std::wstring (FileVersionInfo::*getter)() const;
    const wchar_t* value;
  };
  const Case kCases[] = {
      {&FileVersionInfo::company_name, L"Kelvo Fixtures"},
      {&FileVersionInfo::company_short_name, L"Kelvo"},
      {&FileVersionInfo::product_name, L"Kelvo Version Fixture"},
      {&FileVersionInfo::product_short_name, L"Fixture"},
      {&FileVersionInfo::internal_name, L"version_main"},
      {&FileVersionInfo::product_version, L"5.6.7.8"},
      {&FileVersionInfo::private_build, L"private"},
      {&FileVersionInfo::special_build, L"special"},
      {&FileVersionInfo::comments, L"Gr\u00fc\u00dfe"},
      {&FileVersionInfo::original_filename, L"version_main.dll"},
      {&FileVersionInfo::file_description, L"Version fixture"},
      {&FileVersionInfo::file_version, L"1.2.3.4"},
      {&FileVersionInfo::legal_copyright, L"(c) Kelvo"},
      {&FileVersionInfo::legal_trademarks, L"none"},
      {&FileVersionInfo::last_change, L"12345"},
  };
  // Each getter is called through its member pointer; a failure prints both strings, and the
  // expected value identifies the field.
  for (const Case& c : kCases)
    EXPECT_EQ((info.get()->*c.getter)(), c.value);
  EXPECT_TRUE(info->is_official_build());

  // The sentinel shows that LookupField writes nothing when no language and code-page pair has the
  // field, while StringField turns that miss into an empty string.
  std::wstring value = L"untouched";
  EXPECT_FALSE(info->LookupField(L"Missing", &value));
  EXPECT_EQ(value, L"untouched");
  EXPECT_EQ(info->StringField(L"Missing"), L"");

  const VS_FIXEDFILEINFO* fixed = info->fixed_file_info();
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00050006u);
}

TEST(FileVersionInfoTest, FallsBackToCodePage1252) {
  const std::unique_ptr<FileVersionInfo> info = Open(L"version_fallback.dll");
  ASSERT_NE(info, nullptr);
  // The product name must still be found for this fixture, as the test name says, through one of
  // the later pairs that use code page 1252.
  EXPECT_EQ(info->product_name(), L"Kelvo Fallback Fixture");
  // is_official_build compares with "1" exactly, so any other stored text reads false.
  EXPECT_FALSE(info->is_official_build());  // "0".
}

TEST(FileVersionInfoTest, ReadsTheLaunchersOwnResource) {
  const std::unique_ptr<FileVersionInfo> info = Open(L"Kelvo.exe");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->product_name(), L"Kelvo");
  EXPECT_EQ(info->original_filename(), L"Kelvo.exe");
  EXPECT_EQ(info->file_version(), L"1.0.0.0");
  // No "Official Build" field at all.
  EXPECT_FALSE(info->is_official_build());
  ASSERT_NE(info->fixed_file_info(), nullptr);
  EXPECT_EQ(info->fixed_file_info()->dwFileVersionMS, 0x00010000u);
}

TEST(FileVersionInfoTest, FilesWithoutAReadableTranslationGiveNone) {
  struct Case {
    std::wstring path;
    const char* why;
  };
  const Case kCases[] = {
      {FixturePath(L"no_entry_module.dll"), "no version resource"},
      {FixturePath(L"version_truncated.dll"), "a two-byte translation"},
      {FixturePath(L"missing.dll"), "no file"},
      {L"", "no path"},
  };
  // Every case must give null, whether the failure comes at the size query, the read or the
  // translation check, and whichever overload builds the FilePath.
  for (const Case& c : kCases)
    EXPECT_EQ(FileVersionInfo::OpenVersionInfo(c.path), nullptr) << c.why;
  // The test program carries no version resource either.
  AtExitManager exit_manager;
  // The AtExitManager above stays alive across this call, which resolves the module path through
  // the path service before opening it.
  EXPECT_EQ(FileVersionInfo::OpenVersionInfoForThisModule(), nullptr);
}

// The product name is stored without its terminator, right before the
// next string: it is read as long as the resource says, no further.
TEST(FileVersionInfoTest, AStringWithoutTerminatorEndsAtItsLength) {
  const std::unique_ptr<FileVersionInfo> info =
      Open(L"version_unterminated.dll");
  ASSERT_NE(info, nullptr);
  // The declared length ends the product name although no terminator follows it, and the string
  // stored right after it still reads whole as the comments field.
  EXPECT_EQ(info->product_name(), L"Kelvo!");
  EXPECT_EQ(info->comments(), L"next");
  ASSERT_NE(info->fixed_file_info(), nullptr);
  EXPECT_EQ(info->fixed_file_info()->dwFileVersionMS, 0x00040000u);
}

}  // namespace
}  // namespace base
