// The report store on real files: which dumps it claims, its limits, its
// locks and its retry states.

#include "app/crash_report_store.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/core/scoped_handle_win.h"
#include "base/time/time.h"
#include "gtest/gtest.h"
#include "test_support/log_capture.h"
#include "test_support/report_dump.h"
#include "test_support/test_files.h"

namespace app {
namespace {

using test_support::FileExists;
using test_support::MakeReportDump;
using test_support::ReadTextFile;
using test_support::ScopedTempDir;
using test_support::WriteTextFile;

constexpr int64_t kNow = 1800000000;  // 2027-01-15.

// Sets a file's last-write time, in seconds since 1970.
bool SetWritten(const std::wstring& path, int64_t seconds) {
  const base::OwnedHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                           FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
  const FILETIME time = base::Time::FromUnixSeconds(seconds).ToFileTime();
  return file.is_valid() && SetFileTime(file.get(), nullptr, nullptr, &time);
}

std::vector<std::wstring> Names(const CrashReportStore& store) {
  std::vector<std::wstring> names;
  for (const CrashReportStore::Report& report : store.List())
    names.push_back(report.name);
  return names;
}

class CrashReportStoreTest : public testing::Test {
 protected:
  std::wstring InTemp(const std::wstring& name) const {
    return temp_.path() + L"\\" + name;
  }
  std::wstring InStore(const std::wstring& name) const {
    return store_folder_.path() + L"\\" + name;
  }

  ScopedTempDir temp_{L"temp"};
  ScopedTempDir store_folder_{L"store"};
  CrashReportStore store_{store_folder_.path()};
};

TEST_F(CrashReportStoreTest, ClaimsOnlyThisProductsFinishedDumps) {
  const std::string ours = MakeReportDump(L"Orvane");
  struct Bystander {
    const wchar_t* name;
    std::string bytes;
  };
  const Bystander kBystanders[] = {
      {L"other.dmp", MakeReportDump(L"Another Product")},
      {L"notes.dmp", "not a minidump at all"},
      {L"cut.dmp", ours.substr(0, ours.size() / 2)},
      {L"ours.txt", ours},
      // Larger than any collector takes: never read, never moved.
      {L"huge.dmp", ours + std::string(CrashReportStore::kMaxDumpBytes, '\0')},
  };
  for (const Bystander& b : kBystanders)
    ASSERT_TRUE(WriteTextFile(InTemp(b.name), b.bytes));
  ASSERT_TRUE(WriteTextFile(InTemp(L"ours.dmp"), ours));
  ASSERT_TRUE(WriteTextFile(InTemp(L"writing.dmp"), ours));
  {
    // The handler holds a dump it writes without sharing.
    const base::OwnedHandle writing(CreateFileW(InTemp(L"writing.dmp").c_str(),
                                                GENERIC_WRITE, 0, nullptr,
                                                OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writing.is_valid());
    EXPECT_EQ(1, store_.ClaimDumps(temp_.path(), L"Orvane"));
  }
  EXPECT_EQ(std::vector<std::wstring>{L"ours.dmp"}, Names(store_));
  EXPECT_EQ(ours, ReadTextFile(InStore(L"ours.dmp")));
  EXPECT_FALSE(FileExists(InTemp(L"ours.dmp")));
  for (const Bystander& b : kBystanders)
    EXPECT_EQ(b.bytes, ReadTextFile(InTemp(b.name)));

  // Once written, it is claimed too.
  EXPECT_EQ(1, store_.ClaimDumps(temp_.path(), L"Orvane"));
  EXPECT_EQ(2u, store_.List().size());
}

TEST_F(CrashReportStoreTest, KeepsTheNewestWithinTheLimits) {
  test_support::ScopedLogCapture log;
  const std::string dump = MakeReportDump(L"Orvane");
  // 25 reports an hour apart, the first ten days old, and one of 31 days.
  std::vector<std::wstring> names;
  for (int i = 0; i < 25; ++i) {
    names.push_back(L"report-" + std::to_wstring(100 + i) + L".dmp");
    ASSERT_TRUE(WriteTextFile(InStore(names.back()), dump));
    ASSERT_TRUE(
        SetWritten(InStore(names.back()), kNow - 10 * 86400 + i * 3600));
  }
  ASSERT_TRUE(WriteTextFile(InStore(L"old.dmp"), dump));
  ASSERT_TRUE(SetWritten(InStore(L"old.dmp"), kNow - 31 * 86400));
  // A state whose dump is gone, left by a sender that was ended.
  ASSERT_TRUE(WriteTextFile(InStore(L"gone.state"), "attempts=1\n"));

  store_.Prune(kNow);

  EXPECT_EQ(std::vector<std::wstring>(names.begin() + 5, names.end()),
            Names(store_));
  EXPECT_FALSE(FileExists(InStore(L"gone.state")));
  const std::vector<std::string> messages = log.Messages();
  ASSERT_EQ(6u, messages.size());
  EXPECT_EQ("Crash report old.dmp removed: older than 30 days", messages[0]);
  EXPECT_EQ(
      "Crash report report-100.dmp removed: more than 20 reports are waiting",
      messages[1]);
}

TEST_F(CrashReportStoreTest, KeepsTheNewestWithinTheBytes) {
  const std::string large = MakeReportDump(L"Orvane", 40 * 1024 * 1024);
  for (int i = 0; i < 3; ++i) {
    const std::wstring name = L"large-" + std::to_wstring(i) + L".dmp";
    ASSERT_TRUE(WriteTextFile(InStore(name), large));
    ASSERT_TRUE(SetWritten(InStore(name), kNow - 100 + i));
  }
  store_.Prune(kNow);
  EXPECT_EQ((std::vector<std::wstring>{L"large-1.dmp", L"large-2.dmp"}),
            Names(store_));
}

TEST_F(CrashReportStoreTest, OneSenderAtATimeAndNoneAfterTheReportWent) {
  ASSERT_TRUE(WriteTextFile(InStore(L"a.dmp"), MakeReportDump(L"Orvane")));
  ASSERT_TRUE(SetWritten(InStore(L"a.dmp"), kNow - 40 * 86400));
  {
    const auto lock = store_.Lock(L"a.dmp");
    ASSERT_TRUE(lock);
    EXPECT_FALSE(store_.Lock(L"a.dmp"));
    // A report being sent is not pruned under its sender, nor removed by
    // another's RemoveAll.
    store_.Prune(kNow);
    EXPECT_EQ(0, store_.RemoveAll("test"));
    EXPECT_TRUE(FileExists(InStore(L"a.dmp")));
  }
  const auto lock = store_.Lock(L"a.dmp");
  ASSERT_TRUE(lock);
  store_.Remove(L"a.dmp", "sent");
  EXPECT_FALSE(store_.Lock(L"a.dmp"));
  EXPECT_TRUE(store_.List().empty());
}

TEST_F(CrashReportStoreTest, StatesAreReplacedWholeAndDamageReadsFresh) {
  ASSERT_TRUE(WriteTextFile(InStore(L"a.dmp"), MakeReportDump(L"Orvane")));
  EXPECT_EQ(0, store_.ReadState(L"a.dmp").attempts);
  RetryState state;
  state.attempts = 2;
  state.hold_until = kNow + 60;
  state.next_try = kNow + 1800;
  state.last_answer = "HTTP 503";
  ASSERT_TRUE(store_.WriteState(L"a.dmp", state));
  state.attempts = 3;
  ASSERT_TRUE(store_.WriteState(L"a.dmp", state));
  const RetryState read = store_.ReadState(L"a.dmp");
  EXPECT_EQ(3, read.attempts);
  EXPECT_EQ(kNow + 60, read.hold_until);
  EXPECT_EQ("HTTP 503", read.last_answer);
  // No new state is left beside the one that replaced it.
  std::vector<std::wstring> files =
      test_support::FileNamesIn(store_folder_.path(), L"a.*");
  std::sort(files.begin(), files.end());
  EXPECT_EQ((std::vector<std::wstring>{L"a.dmp", L"a.state"}), files);

  ASSERT_TRUE(WriteTextFile(InStore(L"a.state"), "attempts=3\nhold_unt"));
  EXPECT_EQ(0, store_.ReadState(L"a.dmp").attempts);
}

// A claimer or sender ended halfway leaves files under names of their own:
// a dump on its way in is put in place once its claimer is surely gone, a
// new state that never replaced the old one goes.
TEST_F(CrashReportStoreTest, LeftoversOfEndedProcessesAreRecovered) {
  const std::string dump = MakeReportDump(L"Orvane");
  struct Leftover {
    const wchar_t* name;
    int64_t age;
    const wchar_t* after;  // What it is afterwards; null: gone.
  };
  const Leftover kLeftovers[] = {
      {L"old.dmp.123.claiming", 2 * 3600, L"old.dmp"},
      {L"new.dmp.124.claiming", 60, L"new.dmp.124.claiming"},
      {L"old.state.tmp", 2 * 3600, nullptr},
  };
  for (const Leftover& leftover : kLeftovers) {
    ASSERT_TRUE(WriteTextFile(InStore(leftover.name), dump));
    ASSERT_TRUE(SetWritten(InStore(leftover.name), kNow - leftover.age));
  }
  store_.Prune(kNow);
  for (const Leftover& leftover : kLeftovers) {
    // Still there only where it stays under its own name.
    const bool stays =
        leftover.after && std::wstring(leftover.after) == leftover.name;
    EXPECT_FALSE(FileExists(InStore(leftover.name)) && !stays)
        << testing::PrintToString(std::wstring(leftover.name));
    if (leftover.after) {
      EXPECT_EQ(dump, ReadTextFile(InStore(leftover.after)));
    }
  }
  EXPECT_EQ(std::vector<std::wstring>{L"old.dmp"}, Names(store_));
}

TEST(CrashReportStoreFolderTest, LiesUnderTheLocalApplicationData) {
  wchar_t local[MAX_PATH] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH), 0u);
  EXPECT_EQ(std::wstring(local) + L"\\Kelvo\\Crash Reports",
            CrashReportStore::DefaultFolder());
}

}  // namespace
}  // namespace app
