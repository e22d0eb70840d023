/*
 * Tests the signed update path: holding the update program against changes, checking it with a
 * test key and its signature file, reading and replacing the version record, and moving a refused
 * program aside. A fixture copies the sample update program and its signature into a fresh runtime
 * folder, which is the state PrepareUpdate leaves. TestKey reads the public key from a fixture
 * file. Each check test opens a HeldUpdateProgram first and passes it to CheckUpdateProgram,
 * because only a held file can pass. The tamper test then starts the program while the hold is
 * still open.
 */
#include "app/signed_update_win.h"

#include <string>
#include <vector>

#include "base/core/scoped_handle_win.h"
#include "gtest/gtest.h"
#include "test_support/test_files.h"

namespace app {
namespace {

using test_support::CopyFileTo;
using test_support::FileExists;
using test_support::FixturePath;
using test_support::ReadTextFile;
using test_support::ScopedTempDir;
using test_support::WriteTextFile;

// Signed-update fixtures live in their own subfolder of the fixture folder.
std::wstring Signed(const wchar_t* name) {
  return FixturePath(std::wstring(L"signed_updates\\") + name);
}

UpdateKey TestKey() {
  const std::string file = ReadTextFile(Signed(L"test.pub"));
  UpdateKey key;
  // Everything up to the first newline of the key file is skipped, and UpdateKey::Parse trims the
  // whitespace around the rest. A parse failure is recorded as a test failure, but `key` is still
  // returned.
  EXPECT_TRUE(UpdateKey::Parse(file.substr(file.find('\n') + 1), &key));
  return key;
}

// A runtime folder with the sample update program and its signature in
// place, as PrepareUpdate leaves them.
class SignedUpdateTest : public testing::Test {
 protected:
  SignedUpdateTest() : paths_(dir_.path()) {
    EXPECT_TRUE(
        CopyFileTo(FixturePath(L"updater_complete.exe"), paths_.program));
    EXPECT_TRUE(
        CopyFileTo(Signed(L"complete.minisig"), paths_.program_signature));
  }

  // Declared before paths_ because members are built in declaration order and paths_ is built from
  // dir_.path().
  ScopedTempDir dir_;
  const UpdatePaths paths_;
};

// What others might do to the program between its check and its start.
struct Tampering {
  // Label printed with a failing expectation.
  const char* what;
  // Returns true when the change went through.
  bool (*attempt)(const UpdatePaths& paths);
};

// Opens the program for writing with full sharing and writes seven bytes over its start. It
// succeeds only when both the open and the complete write succeed.
bool Overwrite(const UpdatePaths& paths) {
  const base::OwnedHandle file(
      CreateFileW(paths.program.c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file.is_valid() &&
         WriteFile(file.get(), "MZ evil", 7, &written, nullptr) && written == 7;
}

// Writes a separate file first, then moves it over the program's name, replacing the program.
bool ReplaceByMove(const UpdatePaths& paths) {
  const std::wstring other = paths.runtime_folder + L"\\other.exe";
  return WriteTextFile(other, "MZ evil") &&
         MoveFileExW(other.c_str(), paths.program.c_str(),
                     MOVEFILE_REPLACE_EXISTING);
}

bool RenameAway(const UpdatePaths& paths) {
  return MoveFileW(paths.program.c_str(),
                   (paths.runtime_folder + L"\\renamed.exe").c_str());
}

bool Delete(const UpdatePaths& paths) {
  return DeleteFileW(paths.program.c_str());
}

// While the program is held, every attempt is expected to fail and change nothing, so each attempt
// meets the same file.
const Tampering kTamperings[] = {
    {"overwrite", Overwrite},
    {"replace by a move", ReplaceByMove},
    {"rename", RenameAway},
    {"delete", Delete},
};

// From the moment the program is held until it has started, nobody can
// change which bytes run; once it is let go (and the program has ended),
// the same attempts succeed, which shows that they would have.
TEST_F(SignedUpdateTest, NobodyChangesTheProgramFromItsCheckToItsStart) {
  // Taken before the hold, then compared after every attempt to show that none of them wrote even
  // part of the file.
  const std::string bytes = ReadTextFile(paths_.program);
  base::OwnedHandle process;
  {
    // The hold ends with this block, before the wait below, so the later attempts meet no handle
    // owned by this test.
    const HeldUpdateProgram program(paths_.program);
    ASSERT_TRUE(program.is_held());
    std::string reason;
    ASSERT_TRUE(CheckUpdateProgram(program, paths_, TestKey(), &reason))
        << reason;
    // First round: the program has been checked but not started, so only the held handle stands in
    // the way.
    for (const Tampering& tampering : kTamperings)
      EXPECT_FALSE(tampering.attempt(paths_)) << "checked: " << tampering.what;

    // Started while still held; the attempts that follow must fail with both the hold and the
    // running process in place.
    process.Set(StartUpdateProgram(paths_));
    ASSERT_TRUE(process.is_valid());
    for (const Tampering& tampering : kTamperings)
      EXPECT_FALSE(tampering.attempt(paths_)) << "started: " << tampering.what;
    EXPECT_EQ(ReadTextFile(paths_.program), bytes);
  }
  // Waits after the hold is released, so only the end of the process lets the attempts below
  // succeed.
  ASSERT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
  // The sample program ran: it wrote its markers.
  EXPECT_TRUE(FileExists(paths_.first_marker));
  EXPECT_TRUE(Overwrite(paths_));
  EXPECT_TRUE(ReplaceByMove(paths_));
  // Delete is not tried here: RenameAway has just moved the program away, so nothing is left at
  // its path.
  EXPECT_TRUE(RenameAway(paths_));
}

// A program that someone still writes cannot be held, so it is not checked.
TEST_F(SignedUpdateTest, AProgramOpenForWritingIsNotHeld) {
  // The hold asks for read access and shares only reading, which conflicts with this writer's
  // write access, so Windows refuses the hold with a sharing violation.
  const base::OwnedHandle writer(
      CreateFileW(paths_.program.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(writer.is_valid());
  const HeldUpdateProgram program(paths_.program);
  EXPECT_FALSE(program.is_held());
  EXPECT_EQ(program.open_error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  std::string reason;
  EXPECT_FALSE(CheckUpdateProgram(program, paths_, TestKey(), &reason));
  // The open error appears in the reason as its number, 32.
  EXPECT_EQ(reason,
            "it cannot be opened so that nobody else can change it (error 32)");
}

TEST_F(SignedUpdateTest, CheckRecordsTheVersionOnlyOfAProgramThatMayRun) {
  const HeldUpdateProgram program(paths_.program);
  std::string reason;
  ASSERT_TRUE(CheckUpdateProgram(program, paths_, TestKey(), &reason));
  EXPECT_EQ(ReadTextFile(paths_.version_record), "1.0.0.2\r\n");
  // No ".tmp" file is left beside the record once it has been replaced.
  EXPECT_FALSE(FileExists(paths_.version_record + L".tmp"));

  // The same version again, and an older one, are refused and change
  // nothing.
  for (const wchar_t* signature :
       {L"complete.minisig", L"complete.v1.minisig"}) {
    SCOPED_TRACE(signature);
    // Only the signature is swapped and the held program stays the same, so only the signed
    // version differs between the two rounds.
    ASSERT_TRUE(CopyFileTo(Signed(signature), paths_.program_signature));
    EXPECT_FALSE(CheckUpdateProgram(program, paths_, TestKey(), &reason));
    EXPECT_NE(reason.find(" is not higher than that of the last update that "
                          "ran, 1.0.0.2"),
              std::string::npos)
        << reason;
    EXPECT_EQ(ReadTextFile(paths_.version_record), "1.0.0.2\r\n");
  }
}

TEST(VersionRecordTest, ReadsWithinBoundsAndTellsDamage) {
  struct Case {
    const char* contents;  // Null: no record.
    VersionRecordState state;
    const char* version;
  };
  // Seven characters plus sixty spaces make 67 bytes, over kMaxVersionRecordBytes (64), so the
  // read fails and the record counts as damaged.
  const std::string too_long = "1.2.3.4" + std::string(60, ' ');
  const Case kCases[] = {
      {nullptr, VersionRecordState::kMissing, nullptr},
      {"1.2.3.4\r\n", VersionRecordState::kRead, "1.2.3.4"},
      {"1.2.3.4\n", VersionRecordState::kRead, "1.2.3.4"},
      {"1.2.3.4", VersionRecordState::kRead, "1.2.3.4"},
      {"", VersionRecordState::kDamaged, nullptr},
      {"1.2.3", VersionRecordState::kDamaged, nullptr},
      {"1.2.3.4\r\n\r\n", VersionRecordState::kDamaged, nullptr},
      {"\xff\xfe"
       "1\0.2",
       VersionRecordState::kDamaged, nullptr},
      {too_long.c_str(), VersionRecordState::kDamaged, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.contents ? c.contents : "(none)");
    ScopedTempDir dir;
    const std::wstring record = dir.path() + L"\\last_update_version.txt";
    // Null contents leave no file, which gives kMissing.
    if (c.contents) {
      ASSERT_TRUE(WriteTextFile(record, c.contents));
    }
    UpdateVersion version;
    EXPECT_EQ(ReadVersionRecord(record, &version), c.state);
    if (c.version) {
      EXPECT_EQ(version.ToString(), c.version);
    }
  }
}

TEST(VersionRecordTest, ReplacesTheRecordWhole) {
  ScopedTempDir dir;
  const std::wstring record = dir.path() + L"\\last_update_version.txt";
  // This text is longer than the new contents, so reading back exactly the version below shows
  // that the record was replaced whole.
  ASSERT_TRUE(WriteTextFile(record, "damaged, and longer than a version"));
  UpdateVersion version;
  // 65535 is the largest value a version part accepts.
  ASSERT_TRUE(UpdateVersion::Parse("2.0.65535.1", &version));
  ASSERT_TRUE(WriteVersionRecord(record, version));
  UpdateVersion read;
  EXPECT_EQ(ReadVersionRecord(record, &read), VersionRecordState::kRead);
  EXPECT_EQ(read, version);
  // Only the record itself matches the pattern, so no temporary or backup file was left behind.
  EXPECT_EQ(test_support::FileNamesIn(dir.path(), L"last_update_version*"),
            std::vector<std::wstring>{L"last_update_version.txt"});
}

// The rejected pair always belongs together: a refused program without a
// signature takes the older pair's signature away with it.
TEST_F(SignedUpdateTest, RejectedPairReplacesTheOlderPair) {
  // The program and its signature are moved to the rejected names, so both original names are gone
  // afterwards.
  RejectUpdateProgram(paths_, "first");
  EXPECT_EQ(ReadTextFile(paths_.rejected_program),
            ReadTextFile(FixturePath(L"updater_complete.exe")));
  EXPECT_EQ(ReadTextFile(paths_.rejected_signature),
            ReadTextFile(Signed(L"complete.minisig")));
  EXPECT_FALSE(FileExists(paths_.program));
  EXPECT_FALSE(FileExists(paths_.program_signature));

  // A second program without a signature: the older rejected signature is deleted first and
  // nothing replaces it.
  ASSERT_TRUE(WriteTextFile(paths_.program, "second"));
  RejectUpdateProgram(paths_, "second");
  EXPECT_EQ(ReadTextFile(paths_.rejected_program), "second");
  EXPECT_FALSE(FileExists(paths_.rejected_signature));
}

}  // namespace
}  // namespace app
