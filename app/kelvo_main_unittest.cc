// Kelvo.exe as a process: each test lays out an install folder with the
// executable, a runtime folder and the sample programs, starts it, and looks
// at its exit code and at the files it left.

#include <windows.h>

#include <string>
#include <vector>

#include "app/update_window_win.h"
#include "base/core/codepage_conversions.h"
#include "base/core/process_util.h"
#include "base/core/scoped_handle_win.h"
#include "gtest/gtest.h"
#include "test_support/child_process.h"
#include "test_support/minidump_reader.h"
#include "test_support/test_files.h"

namespace {

using test_support::AwaitFile;
using test_support::AwaitShownWindow;
using test_support::ChildProcess;
using test_support::CopyFileTo;
using test_support::FileExists;
using test_support::FixturePath;
using test_support::ReadTextFile;
using test_support::ScopedEnvironment;
using test_support::ScopedTempDir;
using test_support::WriteTextFile;

constexpr DWORD kProcessTimeoutMs = 60000;

// Opens `path` so that nobody can delete it while the holder lives.
base::OwnedHandle HoldAgainstDeletion(const std::wstring& path) {
  return base::OwnedHandle(CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The sample module's main window, when one exists.
HWND FindMainWindow() {
  return FindWindowW(L"Zephra_WidgetWin_0", L"KELVO");
}

// Closes the main window of the Kelvo.exe `first`, whose module then
// returns, and checks its exit code.
void CloseAndExpectExit(ChildProcess* first, DWORD expected_exit_code) {
  const HWND window = FindMainWindow();
  ASSERT_TRUE(window);
  PostMessageW(window, WM_CLOSE, 0, 0);
  DWORD exit_code = 0;
  ASSERT_TRUE(first->WaitForExit(kProcessTimeoutMs, &exit_code));
  EXPECT_EQ(exit_code, expected_exit_code);
}

class KelvoProcessTest : public testing::Test {
 protected:
  // Installs the build of Kelvo.exe named `executable` as Kelvo.exe.
  explicit KelvoProcessTest(const std::wstring& folder_name = L"kelvo",
                            const wchar_t* executable = L"Kelvo.exe")
      : install_(folder_name) {
    EXPECT_TRUE(CopyFileTo(FixturePath(executable), Kelvo()));
  }

  std::wstring Kelvo() const { return install_.path() + L"\\Kelvo.exe"; }
  std::wstring Runtime() const { return install_.path() + L"\\runtime"; }
  std::wstring InRuntime(const wchar_t* name) const {
    return Runtime() + L"\\" + name;
  }

  // The runtime folder with the sample module in it.
  void MakeRuntime() {
    ASSERT_TRUE(test_support::MakeFolder(Runtime()));
    ASSERT_TRUE(
        CopyFileTo(FixturePath(L"Orvane.dll"), InRuntime(L"Orvane.dll")));
  }
  void Place(const wchar_t* fixture, const wchar_t* name) {
    AwaitUpdateProgramsEnded();
    ASSERT_TRUE(CopyFileTo(FixturePath(fixture), InRuntime(name)));
  }

  // An update program that an earlier start ran may still be ending after
  // it wrote its markers; until it has, its file can be neither deleted nor
  // replaced by the next start. Tests stage the next update after this.
  static void AwaitUpdateProgramsEnded() {
    EXPECT_TRUE(
        base::AwaitProcessesExit(L"updatePkg.exe", kProcessTimeoutMs, nullptr));
  }

  // Runs Kelvo.exe to its end; the sample module closes its window at once.
  int RunKelvo(const std::wstring& arguments = L"--close-after-ms=0",
               const std::wstring& folder = std::wstring()) {
    const DWORD exit_code =
        test_support::RunToExit(Kelvo(), arguments, kProcessTimeoutMs, folder);
    EXPECT_NE(exit_code, test_support::kNoExitCode) << "Kelvo.exe did not end";
    return static_cast<int>(exit_code);
  }

  // Starts Kelvo.exe as `first` with `switches`; the module writes
  // ReadyFile() once its main window exists.
  bool StartFirst(ChildProcess* first, const std::wstring& switches) {
    return first->Start(Kelvo(),
                        switches + L" --ready=\"" + ReadyFile() + L"\"");
  }
  std::wstring ReadyFile() const { return install_.path() + L"\\ready.txt"; }

  // The main window of the instance started by StartFirst, once its module
  // is ready; null if it does not get there.
  HWND AwaitMainWindow() {
    return AwaitFile(ReadyFile(), kProcessTimeoutMs) ? FindMainWindow()
                                                     : nullptr;
  }

  // The user minimised `window` and went on in another program: a second
  // start ends with 0 and brings the window back, restored, to the front.
  void ExpectSecondStartBringsBack(HWND window) {
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window));
    const HWND other =
        CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                        100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(other);
    ShowWindow(other, SW_SHOW);
    SetForegroundWindow(other);
    ASSERT_EQ(GetForegroundWindow(), other);

    EXPECT_EQ(RunKelvo(), 0);

    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetForegroundWindow(), window);
    DestroyWindow(other);
  }

  ScopedTempDir install_;
};

TEST_F(KelvoProcessTest, ReturnsWhatTheModuleReturns) {
  MakeRuntime();
  for (const int code : {0, 42, -1, -12345, 0x7FFFFFFF}) {
    EXPECT_EQ(
        RunKelvo(L"--close-after-ms=0 --exit-code=" + std::to_wstring(code)),
        code);
  }
}

TEST_F(KelvoProcessTest, HandsTheModuleItsInstanceAndCommandTail) {
  MakeRuntime();
  const std::wstring report = install_.path() + L"\\report.txt";
  const std::wstring tail =
      L"--close-after-ms=0 --report=\"" + report + L"\" loose  \"two words\"";

  EXPECT_EQ(RunKelvo(tail), 0);

  EXPECT_EQ(ReadTextFile(report),
            "instance_is_executable=1\ncommand_tail=" + base::WideToUtf8(tail) +
                "\ncurrent_folder=" + base::WideToUtf8(Runtime()) + "\n");
}

TEST_F(KelvoProcessTest, MissingModuleOrEntryExitsWithSix) {
  struct Case {
    const wchar_t* module_fixture;  // Copied as Orvane.dll; null: none.
  };
  const Case kCases[] = {{nullptr}, {L"no_entry_module.dll"}};
  ASSERT_TRUE(test_support::MakeFolder(Runtime()));
  for (const Case& c : kCases) {
    if (c.module_fixture)
      Place(c.module_fixture, L"Orvane.dll");
    EXPECT_EQ(RunKelvo(), 6);
  }
}

TEST_F(KelvoProcessTest, WithoutRuntimeFolderTouchesNothing) {
  // The module sits beside the executable, where the module search finds
  // it; the files in the folder Kelvo starts in look like update files but
  // are not in a runtime folder.
  ASSERT_TRUE(CopyFileTo(FixturePath(L"Orvane.dll"),
                         install_.path() + L"\\Orvane.dll"));
  ScopedTempDir start_folder;
  const wchar_t* const kBystanders[] = {L"updatePkg.exe.tbd", L"updatePkg.exe",
                                        L"boxes_complete.txt",
                                        L"Orvane_complete.txt"};
  for (const wchar_t* name : kBystanders)
    ASSERT_TRUE(WriteTextFile(start_folder.path() + L"\\" + name, "keep"));
  const std::wstring report = install_.path() + L"\\report.txt";

  EXPECT_EQ(
      RunKelvo(L"--close-after-ms=0 --exit-code=7 --report=\"" + report + L"\"",
               start_folder.path()),
      7);

  for (const wchar_t* name : kBystanders) {
    EXPECT_EQ(ReadTextFile(start_folder.path() + L"\\" + name), "keep") << name;
  }
  EXPECT_FALSE(FileExists(Runtime()));
  // The current folder stayed where the process started.
  EXPECT_NE(ReadTextFile(report).find("current_folder=" +
                                      base::WideToUtf8(start_folder.path())),
            std::string::npos);
}

TEST_F(KelvoProcessTest, StagedUpdateReplacesTheOldProgramAndRuns) {
  MakeRuntime();
  Place(L"updater_no_markers.exe", L"updatePkg.exe");
  Place(L"updater_complete.exe", L"updatePkg.exe.tbd");

  EXPECT_EQ(RunKelvo(L"--close-after-ms=0 --exit-code=3"), 3);

  EXPECT_FALSE(FileExists(InRuntime(L"updatePkg.exe.tbd")));
  EXPECT_EQ(ReadTextFile(InRuntime(L"updatePkg.exe")),
            ReadTextFile(FixturePath(L"updater_complete.exe")));
  // Only the staged program writes markers.
  EXPECT_TRUE(FileExists(InRuntime(L"boxes_complete.txt")));
  EXPECT_TRUE(FileExists(InRuntime(L"Orvane_complete.txt")));
}

TEST_F(KelvoProcessTest, StagedUpdateSurvivesFailedRename) {
  MakeRuntime();
  Place(L"updater_complete.exe", L"updatePkg.exe");
  WriteTextFile(InRuntime(L"updatePkg.exe.tbd"), "the next update");
  {
    // As when the old program still runs: it can be neither deleted nor
    // replaced.
    const base::OwnedHandle hold =
        HoldAgainstDeletion(InRuntime(L"updatePkg.exe"));
    ASSERT_TRUE(hold.is_valid());
    EXPECT_EQ(RunKelvo(L"--close-after-ms=0 --exit-code=5"), 5);
    EXPECT_EQ(ReadTextFile(InRuntime(L"updatePkg.exe.tbd")), "the next update");
  }

  // Once the old program is free, the next start moves the update in.
  EXPECT_EQ(RunKelvo(), 0);
  EXPECT_FALSE(FileExists(InRuntime(L"updatePkg.exe.tbd")));
  EXPECT_EQ(ReadTextFile(InRuntime(L"updatePkg.exe")), "the next update");
}

TEST_F(KelvoProcessTest, StaleMarkersAndProgramAreDeleted) {
  MakeRuntime();
  // The program of an earlier update; it would write markers if it ran.
  Place(L"updater_complete.exe", L"updatePkg.exe");
  WriteTextFile(InRuntime(L"boxes_complete.txt"), "stale");
  WriteTextFile(InRuntime(L"Orvane_complete.txt"), "stale");

  EXPECT_EQ(RunKelvo(), 0);

  EXPECT_FALSE(FileExists(InRuntime(L"boxes_complete.txt")));
  EXPECT_FALSE(FileExists(InRuntime(L"Orvane_complete.txt")));
  EXPECT_FALSE(FileExists(InRuntime(L"updatePkg.exe")));
}

// The launcher goes on while the update program still runs: when both
// markers are there (written by it, or left over and undeletable) it does
// not wait for the program to end.
TEST_F(KelvoProcessTest, PresentMarkersDoNotWaitForTheUpdateProgram) {
  struct Case {
    const wchar_t* updater;
    bool leave_markers;
  };
  const Case kCases[] = {
      {L"updater_runs_on.exe", false},
      {L"updater_hangs.exe", true},
  };
  MakeRuntime();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.updater);
    DeleteFileW(InRuntime(L"stop_updater.txt").c_str());
    DeleteFileW(InRuntime(L"updater_exited.txt").c_str());
    Place(c.updater, L"updatePkg.exe.tbd");
    base::OwnedHandle first, second;
    if (c.leave_markers) {
      WriteTextFile(InRuntime(L"boxes_complete.txt"), "left over");
      WriteTextFile(InRuntime(L"Orvane_complete.txt"), "left over");
      first = HoldAgainstDeletion(InRuntime(L"boxes_complete.txt"));
      second = HoldAgainstDeletion(InRuntime(L"Orvane_complete.txt"));
    }

    EXPECT_EQ(RunKelvo(L"--close-after-ms=0 --exit-code=8"), 8);
    EXPECT_FALSE(FileExists(InRuntime(L"updater_exited.txt")));

    WriteTextFile(InRuntime(L"stop_updater.txt"), "stop");
    EXPECT_TRUE(AwaitFile(InRuntime(L"updater_exited.txt"), kProcessTimeoutMs));
    first.Close();
    second.Close();
    AwaitUpdateProgramsEnded();
  }
}

TEST_F(KelvoProcessTest, UpdateProgramThatFailsStillStartsTheModule) {
  const wchar_t* const kUpdaters[] = {L"updater_no_markers.exe",
                                      L"updater_crash.exe", nullptr};
  MakeRuntime();
  for (const wchar_t* updater : kUpdaters) {
    SCOPED_TRACE(updater ? updater : L"not a program");
    if (updater) {
      Place(updater, L"updatePkg.exe.tbd");
    } else {
      WriteTextFile(InRuntime(L"updatePkg.exe.tbd"), "cannot start");
    }
    EXPECT_EQ(RunKelvo(L"--close-after-ms=0 --exit-code=11"), 11);
    EXPECT_FALSE(FileExists(InRuntime(L"updatePkg.exe.tbd")));
  }
}

TEST_F(KelvoProcessTest, NonAsciiSwitchesDoNotStopTheStart) {
  MakeRuntime();
  EXPECT_EQ(RunKelvo(L"--close-after-ms=0 --exit-code=13 --\u00e9 "
                     L"/J\u00f6rg=1 -\u4e2d"),
            13);
}

class KelvoInOddFolderTest : public KelvoProcessTest {
 protected:
  KelvoInOddFolderTest()
      : KelvoProcessTest(L"Kelvo Install \u00e9\u00df\u0416\u4e2d") {}
};

TEST_F(KelvoInOddFolderTest, RunsUpdateFromFolderWithBlanksAndNonAscii) {
  MakeRuntime();
  Place(L"updater_complete.exe", L"updatePkg.exe.tbd");

  EXPECT_EQ(RunKelvo(L"--close-after-ms=0 --exit-code=12"), 12);

  EXPECT_TRUE(FileExists(InRuntime(L"boxes_complete.txt")));
  EXPECT_TRUE(FileExists(InRuntime(L"Orvane_complete.txt")));
}

TEST_F(KelvoProcessTest, SecondInstanceShowsTheFirstAndExitsZero) {
  MakeRuntime();
  ChildProcess first;
  ASSERT_TRUE(StartFirst(
      &first, L"--start-hidden --close-after-ms=60000 --exit-code=21"));
  const HWND window = AwaitMainWindow();
  ASSERT_TRUE(window);
  EXPECT_FALSE(IsWindowVisible(window));

  // Files the second start would touch if it ran the update sequence.
  Place(L"updater_complete.exe", L"updatePkg.exe.tbd");
  WriteTextFile(InRuntime(L"boxes_complete.txt"), "keep");

  EXPECT_EQ(RunKelvo(L"--close-after-ms=0 --exit-code=9"), 0);

  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_TRUE(FileExists(InRuntime(L"updatePkg.exe.tbd")));
  EXPECT_EQ(ReadTextFile(InRuntime(L"boxes_complete.txt")), "keep");

  CloseAndExpectExit(&first, 21);
}

TEST_F(KelvoProcessTest, SecondInstanceRestoresMinimisedWindow) {
  MakeRuntime();
  ChildProcess first;
  ASSERT_TRUE(StartFirst(&first, L"--close-after-ms=60000 --exit-code=22"));
  const HWND window = AwaitMainWindow();
  ASSERT_TRUE(window);
  ExpectSecondStartBringsBack(window);

  CloseAndExpectExit(&first, 22);
}

struct Field {
  std::string name;
  std::string value;
  bool operator==(const Field& other) const {
    return name == other.name && value == other.value;
  }
};

void PrintTo(const Field& field, std::ostream* out) {
  *out << field.name << "=" << field.value;
}

// The report fields of the sample module in a browser process.
const std::vector<Field> kBrowserFields = {{"ver", "0.9.2.7-devel"},
                                           {"prod", "Orvane"},
                                           {"plat", "Win32"},
                                           {"ptype", "browser"}};

// Kelvo.exe with its crash reporter. Its dumps go into a temporary folder
// of the test's own, deleted with everything in it, and the restart
// variables are not set unless a test sets them.
class KelvoCrashReportTest : public KelvoProcessTest {
 protected:
  // The ".dmp" files in the temporary folder.
  std::vector<std::wstring> Dumps() const {
    return test_support::FileNamesIn(temp_.path(), L"*.dmp");
  }

  // The report fields of the dump `name`, as UTF-8; empty when it has
  // none.
  std::vector<Field> ReportFields(const std::wstring& name,
                                  test_support::MinidumpFile* dump) const {
    std::vector<Field> fields;
    std::vector<test_support::MinidumpFile::ReportField> written;
    if (!dump->Read(temp_.path() + L"\\" + name) ||
        !dump->GetReportFields(&written)) {
      return fields;
    }
    for (const auto& field : written)
      fields.push_back(
          {base::WideToUtf8(field.name), base::WideToUtf8(field.value)});
    return fields;
  }

  // Runs Kelvo.exe to its end, then waits for the programs it started to
  // end too. Answers its exit code.
  DWORD RunKelvoAndWhatItStarts(const std::wstring& arguments) {
    return test_support::RunToExitWithChildren(Kelvo(), arguments,
                                               kProcessTimeoutMs);
  }

  std::wstring RecordSwitch() const {
    return L" --record-start=\"" + record_ + L"\"";
  }

  ScopedTempDir temp_{L"temp"};
  ScopedEnvironment tmp_{L"TMP", temp_.path().c_str()};
  ScopedEnvironment temp_variable_{L"TEMP", temp_.path().c_str()};
  ScopedEnvironment restart_{L"ZEPHRA_RESTART", nullptr};
  ScopedEnvironment crashed_{L"ZEPHRA_CRASHED", nullptr};
  // Where the sample module records each start.
  const std::wstring record_ = install_.path() + L"\\starts.txt";
};

// A dump the module asks for carries the fields (a browser process has no
// URL fields, whatever URL the module sets), and the process goes on: even
// with the restart variable set, no second copy starts.
TEST_F(KelvoCrashReportTest, DumpOnRequestCarriesTheFieldsAndRestartsNothing) {
  MakeRuntime();
  ScopedEnvironment restart(L"ZEPHRA_RESTART", L"1");

  EXPECT_EQ(5u, RunKelvoAndWhatItStarts(L"--close-after-ms=0 --exit-code=5 "
                                        L"--url-length=600 --dump-process" +
                                        RecordSwitch()));

  EXPECT_EQ("started crashed=\n", ReadTextFile(record_));
  const std::vector<std::wstring> dumps = Dumps();
  ASSERT_EQ(1u, dumps.size());
  EXPECT_EQ(40u, dumps[0].size()) << "<GUID>.dmp";
  test_support::MinidumpFile dump;
  EXPECT_EQ(kBrowserFields, ReportFields(dumps[0], &dump));
  test_support::MinidumpFile::Exception exception;
  EXPECT_FALSE(dump.GetException(&exception));
}

TEST_F(KelvoCrashReportTest, DisabledReporterWritesNoDump) {
  MakeRuntime();
  EXPECT_EQ(RunKelvo(L"--close-after-ms=0 --exit-code=3 "
                     L"--disable-crash-reporter --dump-process"),
            3);
  EXPECT_TRUE(Dumps().empty());
}

// A module that faults: the dump names the fault and carries the fields,
// and with the restart variable set exactly one new Kelvo.exe starts. It
// gets the instance once the crashed one has gone, and runs the module,
// which sees ZEPHRA_CRASHED and does not fault again.
TEST_F(KelvoCrashReportTest, FaultDumpsAndStartsTheApplicationOnceMore) {
  MakeRuntime();
  ScopedEnvironment restart(L"ZEPHRA_RESTART", L"1");

  EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION),
            RunKelvoAndWhatItStarts(
                L"--close-after-ms=0 --exit-code=4 --fault" + RecordSwitch()));

  EXPECT_EQ("started crashed=\nstarted crashed=1\n", ReadTextFile(record_));
  const std::vector<std::wstring> dumps = Dumps();
  ASSERT_EQ(1u, dumps.size());
  EXPECT_EQ(L"c0000005.dmp", dumps[0].substr(36));
  test_support::MinidumpFile dump;
  EXPECT_EQ(kBrowserFields, ReportFields(dumps[0], &dump));
  test_support::MinidumpFile::Exception exception;
  ASSERT_TRUE(dump.GetException(&exception));
  EXPECT_EQ(static_cast<uint32_t>(EXCEPTION_ACCESS_VIOLATION), exception.code);
}

// While another process holds the instance, a start with ZEPHRA_CRASHED
// "1" waits for it to be let go and then runs the application; any other
// start is a second instance and ends with 0 at once.
TEST_F(KelvoProcessTest, StartAfterCrashWaitsForTheCrashedInstance) {
  struct Case {
    const wchar_t* crashed;  // ZEPHRA_CRASHED; null: not set.
    DWORD exit_code;
  };
  const Case kCases[] = {{nullptr, 0}, {L"0", 0}, {L"1", 42}};
  MakeRuntime();
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.crashed ? c.crashed : L"(unset)"));
    const base::OwnedHandle instance(
        CreateMutexW(nullptr, TRUE, L"KelvoNetwork_KELVO"));
    ASSERT_TRUE(instance.is_valid());
    ScopedEnvironment crashed(L"ZEPHRA_CRASHED", c.crashed);
    ChildProcess kelvo;
    ASSERT_TRUE(kelvo.Start(Kelvo(), L"--close-after-ms=0 --exit-code=42"));
    DWORD exit_code = test_support::kNoExitCode;
    if (c.exit_code != 0) {
      EXPECT_FALSE(kelvo.WaitForExit(1000, &exit_code));
      ReleaseMutex(instance.get());
    }
    EXPECT_TRUE(kelvo.WaitForExit(kProcessTimeoutMs, &exit_code));
    EXPECT_EQ(c.exit_code, exit_code);
  }
}

// The log that Kelvo.exe in `folder` writes beside itself, and how many of
// its lines hold `text`.
int CountLogLines(const std::wstring& folder, const std::string& text) {
  const std::string log = ReadTextFile(folder + L"\\debug.log");
  int count = 0;
  for (size_t at = log.find(text); at != std::string::npos;
       at = log.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

// Kelvo.exe built with the test key (KelvoSignedUpdates.exe), with the
// keys, signatures and programs that minisign made for the tests at build
// time (tools/make_test_signatures.sh).
class KelvoSignedUpdateTest : public KelvoProcessTest {
 protected:
  KelvoSignedUpdateTest()
      : KelvoProcessTest(L"kelvo", L"KelvoSignedUpdates.exe"),
        program_(ReadTextFile(FixturePath(L"updater_complete.exe"))) {}

  static std::string Signed(const wchar_t* name) {
    return ReadTextFile(FixturePath(std::wstring(L"signed_updates\\") + name));
  }

  // Stages an update as the application does: the program, and its
  // signature unless that is null.
  void Stage(const std::string& program, const std::string* signature) {
    AwaitUpdateProgramsEnded();
    ASSERT_TRUE(WriteTextFile(InRuntime(L"updatePkg.exe.tbd"), program));
    if (signature) {
      ASSERT_TRUE(
          WriteTextFile(InRuntime(L"updatePkg.exe.tbd.minisig"), *signature));
    }
  }

  bool UpdateRan() const {
    return FileExists(InRuntime(L"boxes_complete.txt")) &&
           FileExists(InRuntime(L"Orvane_complete.txt"));
  }

  int LogLines(const std::string& text) const {
    return CountLogLines(install_.path(), text);
  }

  const std::string program_;
};

// A signed update runs and is awaited as an unsigned one is without a key;
// its version is recorded.
TEST_F(KelvoSignedUpdateTest, SignedUpdateRunsAndIsAwaited) {
  struct Case {
    const wchar_t* signature;
    const char* version;
  };
  const Case kCases[] = {{L"complete.minisig", "1.0.0.2"},
                         {L"complete.legacy.minisig", "1.0.0.3"}};
  MakeRuntime();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    const std::string signature = Signed(c.signature);
    Stage(program_, &signature);

    EXPECT_EQ(RunKelvo(L"--close-after-ms=0 --exit-code=3"), 3);

    EXPECT_TRUE(UpdateRan());
    EXPECT_FALSE(FileExists(InRuntime(L"updatePkg.exe.tbd.minisig")));
    EXPECT_EQ(ReadTextFile(InRuntime(L"updatePkg.exe.minisig")), signature);
    EXPECT_EQ(ReadTextFile(InRuntime(L"last_update_version.txt")),
              std::string(c.version) + "\r\n");
    EXPECT_FALSE(FileExists(InRuntime(L"updatePkg.exe.rejected")));
    EXPECT_EQ(LogLines(std::string("Running update version ") + c.version), 1);
  }
  EXPECT_EQ(LogLines("Update refused"), 0);
  EXPECT_EQ(LogLines("Updates are not verified"), 0);
}

// Whatever is wrong, the program does not run, it is kept with its
// signature as the rejected pair (replacing the one before), one log line
// says why, and the application starts.
TEST_F(KelvoSignedUpdateTest, RefusedUpdatesAreKeptAsideAndTheModuleStarts) {
  const std::string valid = Signed(L"complete.minisig");
  std::string changed_program = program_;
  changed_program[changed_program.size() / 2] ^= 0x20;
  std::string changed_comment = valid;
  const size_t version_at = changed_comment.find("version=1.0.0.2");
  ASSERT_NE(version_at, std::string::npos);
  changed_comment.replace(version_at, 15, "version=1.0.0.9");

  struct Case {
    const char* what;
    std::string program;
    bool signed_;
    std::string signature;
    const char* reason;
  };
  const Case kCases[] = {
      {"another key", program_, true, Signed(L"complete.other_key.minisig"),
       "signed by key "},
      {"no signature", program_, false, "", "it has no signature file"},
      {"a malformed signature file", program_, true, "not a signature\n",
       "the signature file ends after 1 of its 4 lines"},
      {"a truncated signature file", program_, true,
       valid.substr(0, valid.size() - 10),
       "line 4 of the signature file is not base64 of 64 bytes"},
      {"an unknown algorithm", program_, true,
       Signed(L"complete.unknown_algorithm.minisig"),
       "unknown signature algorithm 0x4558"},
      {"a changed byte in the program", changed_program, true, valid,
       "the program does not match its signature"},
      {"a changed trusted comment", program_, true, changed_comment,
       "the trusted comment does not match its signature"},
      {"no version", program_, true, Signed(L"complete.no_version.minisig"),
       "the trusted comment names no version"},
      {"an empty program", "", true, Signed(L"empty.minisig"),
       "the program is empty"},
  };
  MakeRuntime();
  int refusals = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Stage(c.program, c.signed_ ? &c.signature : nullptr);

    EXPECT_EQ(RunKelvo(L"--close-after-ms=0 --exit-code=4"), 4);

    EXPECT_FALSE(UpdateRan());
    EXPECT_FALSE(FileExists(InRuntime(L"updatePkg.exe")));
    EXPECT_FALSE(FileExists(InRuntime(L"updatePkg.exe.minisig")));
    EXPECT_EQ(ReadTextFile(InRuntime(L"updatePkg.exe.rejected")), c.program);
    EXPECT_EQ(FileExists(InRuntime(L"updatePkg.exe.rejected.minisig")),
              c.signed_);
    if (c.signed_) {
      EXPECT_EQ(ReadTextFile(InRuntime(L"updatePkg.exe.rejected.minisig")),
                c.signature);
    }
    EXPECT_EQ(LogLines("Update refused, not run: "), ++refusals);
    EXPECT_EQ(LogLines(std::string("Update refused, not run: ") + c.reason), 1)
        << ReadTextFile(install_.path() + L"\\debug.log");
  }
  EXPECT_FALSE(FileExists(InRuntime(L"last_update_version.txt")));
}

// An update signed for a version no higher than the last one that ran is
// a replay: refused like a bad signature. A damaged record lets the update
// run with a warning, and is written anew.
TEST_F(KelvoSignedUpdateTest, OnlyHigherVersionsRun) {
  struct Step {
    const wchar_t* signature;
    const char* record_before;  // Written first when not null.
    bool runs;
    const char* record_after;
    const char* log;
  };
  const Step kSteps[] = {
      {L"complete.minisig", nullptr, true, "1.0.0.2",
       "Running update version 1.0.0.2"},
      {L"complete.v1.minisig", nullptr, false, "1.0.0.2",
       "Update refused, not run: its version 1.0.0.1 is not higher than that "
       "of the last update that ran, 1.0.0.2"},
      {L"complete.minisig", nullptr, false, "1.0.0.2",
       "Update refused, not run: its version 1.0.0.2 is not higher"},
      {L"complete.v1.minisig", "1.0.0.x\r\n", true, "1.0.0.1",
       "is damaged; it cannot tell an older update, so version 1.0.0.1 runs"},
  };
  MakeRuntime();
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.log);
    const std::string signature = Signed(step.signature);
    Stage(program_, &signature);
    if (step.record_before) {
      ASSERT_TRUE(WriteTextFile(InRuntime(L"last_update_version.txt"),
                                step.record_before));
    }

    EXPECT_EQ(RunKelvo(L"--close-after-ms=0 --exit-code=5"), 5);

    EXPECT_EQ(UpdateRan(), step.runs);
    EXPECT_EQ(ReadTextFile(InRuntime(L"last_update_version.txt")),
              std::string(step.record_after) + "\r\n");
    EXPECT_EQ(LogLines(step.log), 1);
  }
}

// Without a key the update runs unchecked, as ever (a signature beside it
// is left alone), and each start says once that updates are not verified,
// whether or not it runs one.
TEST_F(KelvoProcessTest, UnsignedBuildSaysSoOncePerStart) {
  const std::string kLine =
      "Updates are not verified: this Kelvo.exe was built without an update "
      "signing key; updatePkg.exe runs unchecked";
  MakeRuntime();
  EXPECT_EQ(RunKelvo(), 0);
  EXPECT_EQ(CountLogLines(install_.path(), kLine), 1);

  for (int update = 1; update <= 2; ++update) {
    Place(L"updater_complete.exe", L"updatePkg.exe.tbd");
    WriteTextFile(InRuntime(L"updatePkg.exe.tbd.minisig"), "not a signature");
    EXPECT_EQ(RunKelvo(), 0);
    EXPECT_TRUE(FileExists(InRuntime(L"boxes_complete.txt")));
    EXPECT_EQ(ReadTextFile(InRuntime(L"updatePkg.exe.tbd.minisig")),
              "not a signature");
    EXPECT_EQ(CountLogLines(install_.path(), kLine), 2 * update);
    // The next start has no update to run, and says it all the same.
    EXPECT_EQ(RunKelvo(), 0);
    EXPECT_EQ(CountLogLines(install_.path(), kLine), 2 * update + 1);
  }
}

// While the update program runs, the update window shows; a second start
// brings it back to the user; it is gone before the application starts.
TEST_F(KelvoProcessTest, UpdateWindowShowsWhileTheUpdateRuns) {
  MakeRuntime();
  Place(L"updater_hangs.exe", L"updatePkg.exe.tbd");
  ChildProcess first;
  ASSERT_TRUE(StartFirst(&first, L"--close-after-ms=60000 --exit-code=23"));
  const HWND window = AwaitShownWindow(
      app::kUpdateWindowClass, app::kUpdateWindowTitle, kProcessTimeoutMs);
  ASSERT_TRUE(window);
  ExpectSecondStartBringsBack(window);

  // The update program ends; the window goes before the module starts.
  WriteTextFile(InRuntime(L"stop_updater.txt"), "stop");
  ASSERT_TRUE(AwaitFile(ReadyFile(), kProcessTimeoutMs));
  EXPECT_FALSE(FindWindowW(app::kUpdateWindowClass, app::kUpdateWindowTitle));

  CloseAndExpectExit(&first, 23);
}

}  // namespace
