// Crash reports on their way from Kelvo.exe to a collector, with real
// processes: each test lays out an install folder, points the children at
// a temporary folder and a local application-data folder of its own
// through their environment, sets the user's crash-report values (put back
// afterwards), and talks to the test collector (tools/crash_collector.py).

#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/crash_upload_settings.h"
#include "app/crash_uploader_win.h"
#include "base/core/codepage_conversions.h"
#include "base/core/registry.h"
#include "base/time/time.h"
#include "crash_handler/dump_reader.h"
#include "gtest/gtest.h"
#include "test_support/child_process.h"
#include "test_support/crash_collector.h"
#include "test_support/report_dump.h"
#include "test_support/test_files.h"
#include "test_support/test_registry.h"

namespace app {
namespace {

using test_support::ChildProcess;
using test_support::CrashCollector;
using test_support::FileExists;
using test_support::FileNamesIn;
using test_support::ReadTextFile;
using test_support::ScopedEnvironment;
using test_support::ScopedRegistryRestore;
using test_support::ScopedTempDir;
using test_support::WriteTextFile;

constexpr DWORD kProcessTimeoutMs = 60000;

// A made-up dump name of the handler's shape: a GUID, then ".dmp".
std::wstring DumpName(int number) {
  wchar_t name[64];
  swprintf(name, 64, L"0f1e2d3c-4b5a-4697-8877-%012d.dmp", number);
  return name;
}

class CrashUploadTest : public testing::Test {
 protected:
  CrashUploadTest() {
    EXPECT_TRUE(test_support::CopyFileTo(
        test_support::FixturePath(L"Kelvo.exe"), Kelvo()));
    EXPECT_TRUE(test_support::MakeFolder(install_.path() + L"\\runtime"));
    EXPECT_TRUE(
        test_support::CopyFileTo(test_support::FixturePath(L"Orvane.dll"),
                                 install_.path() + L"\\runtime\\Orvane.dll"));
    // Whatever the machine's user set does not count here.
    base::RegistryKey(HKEY_CURRENT_USER, kUserSettingsKey, KEY_SET_VALUE)
        .RemoveValue(kUploadUrlValue);
    base::RegistryKey(HKEY_CURRENT_USER, kUserSettingsKey, KEY_SET_VALUE)
        .RemoveValue(kConsentValue);
    base::RegistryKey(HKEY_LOCAL_MACHINE, kPolicyKey, KEY_SET_VALUE)
        .RemoveValue(kPolicyUploadValue);
  }

  std::wstring Kelvo() const { return install_.path() + L"\\Kelvo.exe"; }
  std::wstring Store() const {
    return local_.path() + L"\\Kelvo\\Crash Reports";
  }
  std::wstring InTemp(const std::wstring& name) const {
    return temp_.path() + L"\\" + name;
  }
  std::wstring InStore(const std::wstring& name) const {
    return Store() + L"\\" + name;
  }
  std::vector<std::wstring> TempDumps() const {
    return FileNamesIn(temp_.path(), L"*.dmp");
  }
  std::vector<std::wstring> StoreDumps() const {
    std::vector<std::wstring> names = FileNamesIn(Store(), L"*.dmp");
    std::sort(names.begin(), names.end());
    return names;
  }
  std::wstring LogPath() const { return install_.path() + L"\\debug.log"; }
  std::string Log() const { return ReadTextFile(LogPath()); }
  bool LogHas(const std::string& text) const {
    return Log().find(text) != std::string::npos;
  }

  void SetUploadUrl(const std::wstring& url) {
    base::RegistryKey(HKEY_CURRENT_USER, kUserSettingsKey, KEY_SET_VALUE)
        .WriteString(kUploadUrlValue, url.c_str());
  }
  void SetConsent(bool given) {
    base::RegistryKey(HKEY_CURRENT_USER, kUserSettingsKey, KEY_SET_VALUE)
        .WriteDword(kConsentValue, given ? 1 : 0);
  }
  void SetUploadPolicy(DWORD upload) {
    base::RegistryKey(HKEY_LOCAL_MACHINE, kPolicyKey, KEY_SET_VALUE)
        .WriteDword(kPolicyUploadValue, upload);
  }
  // Uploads to `collector`, with consent.
  void SendTo(const CrashCollector& collector) {
    ASSERT_TRUE(collector.listening());
    SetUploadUrl(collector.Url());
    SetConsent(true);
  }

  // A dump of the sample module asked for in Kelvo.exe, left in the
  // temporary folder (no uploads are set up yet); its name.
  std::wstring MakeDumpInTemp() {
    EXPECT_EQ(0u, test_support::RunToExit(Kelvo(),
                                          L"--close-after-ms=0 --dump-process",
                                          kProcessTimeoutMs));
    const std::vector<std::wstring> dumps = TempDumps();
    EXPECT_EQ(1u, dumps.size());
    return dumps.empty() ? std::wstring() : dumps[0];
  }
  // Made-up dumps of the sample module's product in the temporary folder,
  // a minute apart, the first the oldest.
  void PlaceDumpsInTemp(int count) {
    const std::string dump = test_support::MakeReportDump(L"Orvane");
    FILETIME system_time = {};
    GetSystemTimeAsFileTime(&system_time);
    const base::Time now = base::Time::FromFileTime(system_time);
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(WriteTextFile(InTemp(DumpName(i)), dump));
      const base::OwnedHandle file(
          CreateFileW(InTemp(DumpName(i)).c_str(), FILE_WRITE_ATTRIBUTES, 0,
                      nullptr, OPEN_EXISTING, 0, nullptr));
      const FILETIME time =
          (now - base::TimeDelta::FromMilliseconds((60 - i) * 60 * 1000))
              .ToFileTime();
      ASSERT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &time));
    }
  }

  // One pass of the upload-only mode, to its end.
  static std::wstring UploadOnlySwitch() {
    return std::wstring(L"--") + kUploadCrashReportsSwitch;
  }
  void RunUploadOnly() {
    EXPECT_EQ(0u, test_support::RunToExit(Kelvo(), UploadOnlySwitch(),
                                          kProcessTimeoutMs));
  }
  // Starts Kelvo.exe in its upload-only mode as `uploader`.
  bool StartUploader(ChildProcess* uploader) {
    return uploader->Start(Kelvo(), UploadOnlySwitch());
  }
  // Kelvo.exe to its end and the uploader it starts after a dump.
  DWORD RunKelvoAndItsUploader(const std::wstring& arguments) {
    return test_support::RunToExitWithChildren(Kelvo(), arguments,
                                               kProcessTimeoutMs);
  }
  // Starts Kelvo.exe with its window open until `done` holds, then closes
  // it; the start's own pass runs meanwhile.
  template <typename Condition>
  bool RunKelvoUntil(const std::wstring& arguments, const Condition& done) {
    const std::wstring ready = install_.path() + L"\\ready.txt";
    DeleteFileW(ready.c_str());
    ChildProcess kelvo;
    if (!kelvo.Start(Kelvo(), L"--close-after-ms=120000 --ready=\"" + ready +
                                  L"\" " + arguments)) {
      return false;
    }
    const bool held = test_support::AwaitCondition(kProcessTimeoutMs, done);
    test_support::AwaitFile(ready, kProcessTimeoutMs);
    PostMessageW(FindWindowW(L"Zephra_WidgetWin_0", L"KELVO"), WM_CLOSE, 0, 0);
    DWORD exit_code = 0;
    EXPECT_TRUE(kelvo.WaitForExit(kProcessTimeoutMs, &exit_code));
    return held;
  }

  ScopedTempDir install_{L"kelvo"};
  ScopedTempDir temp_{L"temp"};
  ScopedTempDir local_{L"local"};
  ScopedEnvironment tmp_{L"TMP", temp_.path().c_str()};
  ScopedEnvironment temp_variable_{L"TEMP", temp_.path().c_str()};
  ScopedEnvironment local_variable_{L"LOCALAPPDATA", local_.path().c_str()};
  ScopedEnvironment restart_{L"ZEPHRA_RESTART", nullptr};
  ScopedEnvironment crashed_{L"ZEPHRA_CRASHED", nullptr};
  ScopedRegistryRestore user_{HKEY_CURRENT_USER,
                              kUserSettingsKey,
                              {kUploadUrlValue, kConsentValue}};
  ScopedRegistryRestore policy_{HKEY_LOCAL_MACHINE,
                                kPolicyKey,
                                {kPolicyUploadValue}};
};

// A dump the module asks for goes at once, and the process goes on.
TEST_F(CrashUploadTest, DumpOnRequestGoesAndTheProcessGoesOn) {
  CrashCollector collector;
  SendTo(collector);

  EXPECT_EQ(5u, RunKelvoAndItsUploader(
                    L"--close-after-ms=0 --exit-code=5 --dump-process"));

  ASSERT_TRUE(collector.AwaitRequests(1, kProcessTimeoutMs));
  ASSERT_TRUE(test_support::AwaitCondition(
      kProcessTimeoutMs, [&] { return StoreDumps().empty(); }));
  EXPECT_EQ(1, collector.RequestCount());
  CrashCollector::Request request = collector.ReadRequest(1);
  EXPECT_EQ("200", request.status);
  EXPECT_EQ("", request.problems);
  EXPECT_EQ("browser", request.fields["ptype"]);
  EXPECT_EQ("Orvane", request.fields["product"]);
  EXPECT_EQ("0.9.2.7-devel", request.fields["version"]);
  EXPECT_EQ(36u, request.fields["guid"].size());
  std::vector<crash_handler::ReportFieldText> fields;
  EXPECT_EQ(crash_handler::DumpVerdict::kReport,
            crash_handler::CheckDumpReport(request.dump, L"Orvane", &fields));
  EXPECT_TRUE(TempDumps().empty());
  EXPECT_TRUE(LogHas("sent, HTTP 200: {\"id\": \"" + request.event_id + "\"}"));
}

// The bytes that reach the collector are the dump's; a failed answer keeps
// the report, and the next pass sends it once.
TEST_F(CrashUploadTest, FailedAnswerKeepsTheDumpAndTheNextPassSendsItOnce) {
  const std::wstring name = MakeDumpInTemp();
  CrashCollector collector("500,200");
  SendTo(collector);

  RunUploadOnly();
  ASSERT_EQ(1, collector.RequestCount());
  EXPECT_EQ("500", collector.ReadRequest(1).status);
  ASSERT_EQ(std::vector<std::wstring>{name}, StoreDumps());
  const std::string dump = ReadTextFile(InStore(name));
  EXPECT_EQ(dump, collector.ReadRequest(1).dump);
  const std::string state =
      ReadTextFile(InStore(name.substr(0, name.size() - 4) + L".state"));
  EXPECT_NE(std::string::npos, state.find("attempts=1\n")) << state;
  EXPECT_NE(std::string::npos, state.find("last_answer=HTTP 500")) << state;

  RunUploadOnly();
  ASSERT_EQ(2, collector.RequestCount());
  EXPECT_EQ("200", collector.ReadRequest(2).status);
  EXPECT_EQ(dump, collector.ReadRequest(2).dump);
  EXPECT_TRUE(StoreDumps().empty());
  RunUploadOnly();
  EXPECT_EQ(2, collector.RequestCount());
  EXPECT_EQ(1, collector.AcceptedCount());
}

// Nobody listens: the report stays, and the next start's own pass sends
// it, once.
TEST_F(CrashUploadTest, WithTheCollectorDownTheNextStartSendsTheReport) {
  CrashCollector down;
  SendTo(down);
  down.Stop();
  EXPECT_EQ(0u, RunKelvoAndItsUploader(L"--close-after-ms=0 --dump-process"));
  ASSERT_EQ(1u, StoreDumps().size());
  EXPECT_TRUE(LogHas("kept for another try after no answer"));

  CrashCollector collector;
  SendTo(collector);
  EXPECT_TRUE(RunKelvoUntil(L"", [&] { return StoreDumps().empty(); }));
  EXPECT_EQ(1, collector.RequestCount());
  EXPECT_EQ(1, collector.AcceptedCount());
  RunUploadOnly();
  EXPECT_EQ(1, collector.RequestCount());
}

// What the collector answers decides: a Retry-After (in seconds, or as a
// date) holds the report back even from the next pass, a refusal drops it, a
// connection closed mid-body keeps it for the next pass.
TEST_F(CrashUploadTest, AnswersKeepHoldOrDropTheReport) {
  struct Case {
    const char* answer;
    bool kept;
    const char* logged;
    int requests_after_next_pass;
  };
  const Case kCases[] = {
      {"429:3600", true, "kept for another try after HTTP 429", 1},
      {"429:date:3600", true, "kept for another try after HTTP 429", 1},
      {"413", false, "removed: refused for good, HTTP 413", 1},
      {"close", true, "kept for another try after no answer", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    PlaceDumpsInTemp(1);
    CrashCollector collector(c.answer);
    SendTo(collector);
    RunUploadOnly();
    ASSERT_EQ(1, collector.RequestCount());
    EXPECT_EQ(c.kept, !StoreDumps().empty());
    EXPECT_TRUE(LogHas(c.logged)) << Log();
    RunUploadOnly();
    EXPECT_EQ(c.requests_after_next_pass, collector.RequestCount());
    test_support::DeleteTree(Store());
    // Each case reads only its own log lines.
    DeleteFileW(LogPath().c_str());
  }
}

// An uploader ended while it sends leaves the report whole and unlocked;
// the next pass sends it once. (Under Wine the ended uploader's connection
// stays open on the collector's side, the socket being the server's too,
// so the stalled first request never finishes; the second is awaited by
// its number.)
TEST_F(CrashUploadTest, UploaderEndedMidRequestLosesNothing) {
  PlaceDumpsInTemp(1);
  CrashCollector collector("stall,200");
  SendTo(collector);
  {
    ChildProcess uploader;
    ASSERT_TRUE(StartUploader(&uploader));
    ASSERT_TRUE(collector.AwaitStarted(1, kProcessTimeoutMs));
    uploader.Terminate();
  }
  EXPECT_EQ(std::vector<std::wstring>{DumpName(0)}, StoreDumps());

  RunUploadOnly();
  ASSERT_TRUE(collector.AwaitRequest(2, kProcessTimeoutMs));
  EXPECT_EQ("200", collector.ReadRequest(2).status);
  EXPECT_EQ(1, collector.AcceptedCount());
  EXPECT_TRUE(StoreDumps().empty());
}

// Two uploaders at once (two starts, or a start and an after-crash upload)
// send each report once and leave nothing behind.
TEST_F(CrashUploadTest, TwoUploadersAtOnceSendEachReportOnce) {
  PlaceDumpsInTemp(4);
  CrashCollector collector;
  SendTo(collector);
  {
    ChildProcess first;
    ChildProcess second;
    ASSERT_TRUE(StartUploader(&first));
    ASSERT_TRUE(StartUploader(&second));
    DWORD exit_code = 0;
    EXPECT_TRUE(first.WaitForExit(kProcessTimeoutMs, &exit_code));
    EXPECT_TRUE(second.WaitForExit(kProcessTimeoutMs, &exit_code));
  }
  EXPECT_EQ(4, collector.RequestCount());
  std::set<std::string> guids;
  for (int number = 1; number <= collector.RequestCount(); ++number)
    guids.insert(collector.ReadRequest(number).fields["guid"]);
  EXPECT_EQ(4u, guids.size());
  EXPECT_EQ(4, collector.AcceptedCount());
  EXPECT_TRUE(TempDumps().empty());
  EXPECT_TRUE(FileNamesIn(Store(), L"*.*").size() <= 2u) << "only . and ..";
}

// Without consent reports are kept; withdrawing it deletes them; giving it
// sends what is kept.
TEST_F(CrashUploadTest, ConsentDecidesWhatGoes) {
  CrashCollector collector;
  SendTo(collector);
  SetConsent(false);
  EXPECT_EQ(0u, RunKelvoAndItsUploader(L"--close-after-ms=0 --dump-process"));
  EXPECT_EQ(1u, StoreDumps().size());
  EXPECT_EQ(0, collector.StartedCount());

  EXPECT_EQ(0u, test_support::RunToExit(
                    Kelvo(), L"--close-after-ms=0 --crash-report-consent=0",
                    kProcessTimeoutMs));
  EXPECT_TRUE(StoreDumps().empty());
  EXPECT_TRUE(LogHas("1 crash reports removed: consent withdrawn"));

  EXPECT_EQ(0u, RunKelvoAndItsUploader(L"--close-after-ms=0 --dump-process"));
  EXPECT_EQ(1u, StoreDumps().size());
  EXPECT_TRUE(RunKelvoUntil(L"--crash-report-consent=1",
                            [&] { return StoreDumps().empty(); }));
  EXPECT_EQ(1, collector.AcceptedCount());
  DWORD consent = 0;
  EXPECT_TRUE(
      base::RegistryKey(HKEY_CURRENT_USER, kUserSettingsKey, KEY_QUERY_VALUE)
          .ReadDword(kConsentValue, &consent));
  EXPECT_EQ(1u, consent);
}

// A report that is on its way when consent is withdrawn, and does not get
// through, is deleted as the others were, not kept for another try.
TEST_F(CrashUploadTest, WithdrawnConsentDeletesTheReportThatFailedOnItsWay) {
  PlaceDumpsInTemp(1);
  CrashCollector collector("stall");
  SendTo(collector);
  ChildProcess uploader;
  ASSERT_TRUE(StartUploader(&uploader));
  ASSERT_TRUE(collector.AwaitStarted(1, kProcessTimeoutMs));

  EXPECT_EQ(0u, test_support::RunToExit(
                    Kelvo(), L"--close-after-ms=0 --crash-report-consent=0",
                    kProcessTimeoutMs));
  // The withdrawal leaves the report its uploader holds.
  EXPECT_EQ(std::vector<std::wstring>{DumpName(0)}, StoreDumps());
  // The stalled request ends unanswered.
  collector.Stop();
  DWORD exit_code = 0;
  ASSERT_TRUE(uploader.WaitForExit(kProcessTimeoutMs, &exit_code));

  EXPECT_TRUE(StoreDumps().empty());
  EXPECT_TRUE(
      LogHas(base::WideToUtf8(DumpName(0)) + " removed: consent withdrawn"))
      << Log();
}

// An administrator's policy keeps everything as it was before reports were
// sent; a plain-HTTP URL to another host sends nothing.
TEST_F(CrashUploadTest, PolicyOffAndInsecureUrlSendNothing) {
  CrashCollector collector;
  SendTo(collector);
  SetUploadPolicy(0);
  PlaceDumpsInTemp(1);
  RunUploadOnly();
  EXPECT_EQ(std::vector<std::wstring>{DumpName(0)}, TempDumps());
  EXPECT_FALSE(FileExists(Store()));

  SetUploadPolicy(1);
  SetUploadUrl(L"http://collector.kelvo.invalid/api/42/minidump/");
  RunUploadOnly();
  EXPECT_EQ(std::vector<std::wstring>{DumpName(0)}, StoreDumps());
  EXPECT_TRUE(LogHas("plain HTTP goes only to this machine")) << Log();
  EXPECT_EQ(0, collector.StartedCount());
}

// 25 crashes while nobody listens: the newest 20 stay, and each of the
// others is one line of the log.
TEST_F(CrashUploadTest, TwentyFiveCrashesKeepTheNewestTwenty) {
  CrashCollector down;
  SendTo(down);
  down.Stop();
  PlaceDumpsInTemp(25);
  RunUploadOnly();
  std::vector<std::wstring> newest;
  for (int i = 5; i < 25; ++i)
    newest.push_back(DumpName(i));
  EXPECT_EQ(newest, StoreDumps());
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(LogHas(base::WideToUtf8(DumpName(i)) +
                       " removed: more than 20 reports are waiting"))
        << i;
  }
}

// Only sound reports of this product go: a damaged dump in the store is
// removed unsent, another program's dumps in the temporary folder stay
// untouched.
TEST_F(CrashUploadTest, OnlySoundReportsOfThisProductGo) {
  CrashCollector collector;
  SendTo(collector);
  const std::string sound = test_support::MakeReportDump(L"Orvane");
  ASSERT_TRUE(test_support::MakeFolder(local_.path() + L"\\Kelvo"));
  ASSERT_TRUE(test_support::MakeFolder(Store()));
  ASSERT_TRUE(WriteTextFile(InStore(L"damaged.dmp"),
                            sound.substr(0, sound.size() - 100)));
  const std::string foreign = test_support::MakeReportDump(L"Another Product");
  ASSERT_TRUE(WriteTextFile(InTemp(L"foreign.dmp"), foreign));
  ASSERT_TRUE(WriteTextFile(InTemp(L"notes.dmp"), "not a dump"));

  RunUploadOnly();

  EXPECT_EQ(0, collector.StartedCount());
  EXPECT_TRUE(StoreDumps().empty());
  EXPECT_TRUE(LogHas("damaged.dmp removed: not sent: a damaged minidump"))
      << Log();
  EXPECT_EQ(foreign, ReadTextFile(InTemp(L"foreign.dmp")));
  EXPECT_EQ("not a dump", ReadTextFile(InTemp(L"notes.dmp")));
}

}  // namespace
}  // namespace app
