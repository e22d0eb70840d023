#include "app/launcher.h"

#include "app/crash_reporter_win.h"
#include "app/crash_uploader_win.h"
#include "app/signed_update_win.h"
#include "app/update_signature.h"
#include "app/update_window_win.h"
#include "base/core/at_exit.h"
#include "base/core/base_paths.h"
#include "base/core/command_line.h"
#include "base/core/logging.h"
#include "base/core/process_util.h"
#include "base/core/scoped_handle_win.h"
#include "base/files/file_util.h"

namespace app {
namespace {

// Shows the first instance's main window, if it has one, and brings it
// back to the user: SW_SHOW leaves a minimised window minimised, so such a
// window is restored, and the window comes to the front. The user started
// this process, which lets it hand the foreground on. While the first
// instance waits for its update program it has no main window yet, but may
// show its update window.
void ShowFirstInstance() {
  HWND window = FindWindowW(kMainWindowClass, kMainWindowTitle);
  if (!window || !IsWindow(window))
    window = FindWindowW(kUpdateWindowClass, kUpdateWindowTitle);
  if (!window || !IsWindow(window))
    return;
  ShowWindow(window, SW_SHOW);
  if (IsIconic(window))
    ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

// True when the environment has "ZEPHRA_CRASHED" = "1".
bool StartedAfterCrash() {
  wchar_t value[2] = {};
  return GetEnvironmentVariableW(kCrashedVariable, value, 2) == 1 &&
         value[0] == L'1';
}

// After a crash the new process waits for the crashed one to let go of
// the instance mutex; ownership of an abandoned mutex counts as ownership.
bool TakeOverFromCrashedInstance(HANDLE instance_mutex) {
  if (!instance_mutex || !StartedAfterCrash())
    return false;
  const DWORD result =
      WaitForSingleObject(instance_mutex, kCrashedInstanceWaitMs);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

bool ProcessHasExited(HANDLE process) {
  return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
}

// Polls for `marker` until it exists. False when the update program exits
// without it, or when `timeout_ms` have passed since `start` (GetTickCount
// values; the unsigned difference stays right across the counter's wrap).
bool AwaitMarker(const std::wstring& marker,
                 HANDLE update_process,
                 DWORD start,
                 DWORD timeout_ms) {
  while (!base::DoesPathExist(marker)) {
    // A program that wrote the marker just before it ended counts.
    if (ProcessHasExited(update_process))
      return base::DoesPathExist(marker);
    if (GetTickCount() - start >= timeout_ms)
      return false;
    Sleep(kMarkerPollMs);
  }
  return true;
}

// How update programs are let run: unchecked (no key), only when signed
// by the key, or never (a key that does not parse).
struct UpdatePolicy {
  explicit UpdatePolicy(const char* key_line)
      : checked(key_line && *key_line),
        key_valid(checked && UpdateKey::Parse(key_line, &key)) {}

  const bool checked;
  UpdateKey key;
  const bool key_valid;
};

HANDLE StartCheckedUpdateProgram(const UpdatePaths& paths,
                                 const UpdatePolicy& policy) {
  if (!policy.key_valid) {
    RejectUpdateProgram(paths,
                        "this build's update key is not a minisign public "
                        "key line");
    return nullptr;
  }
  return StartSignedUpdateProgram(paths, policy.key);
}

// Clears what an earlier start left, moves a staged update program into
// place and, if there is an update program, runs it (once its signature is
// checked, when there is a key) and waits for it. The update window shows
// while the wait lasts.
void ApplyPendingUpdate(const UpdatePaths& paths, const UpdatePolicy& policy) {
  if (!(policy.checked ? paths.FitWithSignatures() : paths.Fit()))
    return;
  PrepareUpdate(paths, policy.checked);
  if (!base::DoesPathExist(paths.program))
    return;
  const base::OwnedHandle update_process(
      policy.checked ? StartCheckedUpdateProgram(paths, policy)
                     : StartUpdateProgram(paths));
  if (!update_process.is_valid())
    return;
  UpdateWindow window;
  AwaitUpdateMarkers(paths, update_process.get(), kUpdateMarkerTimeoutMs);
}

}  // namespace

std::wstring LocateFile(const std::wstring& file_name,
                        const std::wstring& folder) {
  if (!folder.empty() && base::DoesPathExist(folder))
    return folder + L"\\" + file_name;
  wchar_t found[MAX_PATH] = {};
  const DWORD length = SearchPathW(nullptr, file_name.c_str(), nullptr,
                                   MAX_PATH, found, nullptr);
  if (length == 0 || length >= MAX_PATH)
    return std::wstring();
  return std::wstring(found, length);
}

UpdatePaths::UpdatePaths(const std::wstring& runtime_folder)
    : runtime_folder(runtime_folder),
      staged_program(runtime_folder + L"\\updatePkg.exe.tbd"),
      program(runtime_folder + L"\\updatePkg.exe"),
      first_marker(runtime_folder + L"\\boxes_complete.txt"),
      second_marker(runtime_folder + L"\\Orvane_complete.txt"),
      staged_signature(staged_program + L".minisig"),
      program_signature(program + L".minisig"),
      rejected_program(program + L".rejected"),
      rejected_signature(rejected_program + L".minisig"),
      version_record(runtime_folder + L"\\last_update_version.txt") {}

bool UpdatePaths::Fit() const {
  for (const std::wstring* path :
       {&staged_program, &program, &first_marker, &second_marker}) {
    if (path->size() >= MAX_PATH)
      return false;
  }
  return true;
}

bool UpdatePaths::FitWithSignatures() const {
  for (const std::wstring* path :
       {&staged_signature, &program_signature, &rejected_program,
        &rejected_signature, &version_record}) {
    // ReplaceFileContents writes the record beside it first, as ".tmp".
    if (path->size() + 4 >= MAX_PATH)
      return false;
  }
  return Fit();
}

void PrepareUpdate(const UpdatePaths& paths, bool with_signature) {
  base::DeletePath(paths.program, false);
  if (with_signature)
    base::DeletePath(paths.program_signature, false);
  base::DeletePath(paths.first_marker, false);
  base::DeletePath(paths.second_marker, false);
  if (!base::DoesPathExist(paths.staged_program) ||
      !MoveFileW(paths.staged_program.c_str(), paths.program.c_str())) {
    return;
  }
  if (with_signature && base::DoesPathExist(paths.staged_signature))
    MoveFileW(paths.staged_signature.c_str(), paths.program_signature.c_str());
}

HANDLE StartUpdateProgram(const UpdatePaths& paths) {
  // The full path is the program, and the command line quotes it, so that
  // blanks or non-ASCII characters in the install folder never start another
  // program.
  base::LaunchOptions options;
  options.program = paths.program;
  options.folder = paths.runtime_folder;
  options.show_state = SW_HIDE;
  base::OwnedHandle process;
  if (!base::LaunchProcess(L"\"" + paths.program + L"\"", options, &process))
    return nullptr;
  return process.Take();
}

bool AwaitUpdateMarkers(const UpdatePaths& paths,
                        HANDLE update_process,
                        DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  if (!AwaitMarker(paths.first_marker, update_process, start, timeout_ms) ||
      !AwaitMarker(paths.second_marker, update_process, start, timeout_ms)) {
    return false;
  }
  Sleep(kMarkerSettleMs);
  return true;
}

int RunLaunchSequence(HINSTANCE instance,
                      wchar_t* command_tail,
                      const char* update_key) {
  // Started after a crash to send the report: neither an instance nor the
  // application.
  if (IsUploadOnlyCommandLine(command_tail)) {
    base::AtExitManager exit_manager;
    return RunCrashUploadOnly(
        LocateFile(kModuleName, base::ExecutableFolder() + kRuntimeFolderName));
  }

  // Owned until the process ends: the handle is deliberately never closed.
  const HANDLE instance_mutex = CreateMutexW(nullptr, TRUE, kInstanceMutexName);
  if (GetLastError() == ERROR_ALREADY_EXISTS &&
      !TakeOverFromCrashedInstance(instance_mutex)) {
    ShowFirstInstance();
    return 0;
  }

  base::TerminateOnHeapCorruption();

  base::AtExitManager exit_manager;
  base::CommandLine::Init(0, nullptr);

  const UpdatePolicy update_policy(update_key);
  // Once per start, so that a vendor reading any log of a build without a
  // key learns that its updates run unchecked.
  if (!update_policy.checked) {
    LOG(WARNING) << "Updates are not verified: this Kelvo.exe was built "
                    "without an update signing key; updatePkg.exe runs "
                    "unchecked";
  }

  // Without the executable's folder there is no runtime folder: nothing is
  // deleted, moved or run, and the module is found by the search path.
  const std::wstring executable_folder = base::ExecutableFolder();
  std::wstring runtime_folder;
  if (!executable_folder.empty()) {
    runtime_folder = executable_folder + kRuntimeFolderName;
    if (base::DoesPathExist(runtime_folder)) {
      SetCurrentDirectoryW(runtime_folder.c_str());
      ApplyPendingUpdate(UpdatePaths(runtime_folder), update_policy);
    }
  }

  // The module in the runtime folder, or the one the search path finds
  // when there is no runtime folder, as the load below finds it.
  const std::wstring module_path = LocateFile(kModuleName, runtime_folder);
  SetUpCrashReporting(module_path);

  // The module is never unloaded: the application lives in it until the
  // process ends.
  const HMODULE module =
      LoadLibraryExW(kModuleName, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module)
    return kModuleMissingExitCode;
  const auto entry = reinterpret_cast<ZephraMainFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, kModuleEntryName)));
  if (!entry)
    return kModuleMissingExitCode;
  // A crash of the application, however early, finds the handler in place.
  AwaitCrashReportingSetUp(kSetUpWaitMs);
  // Pending crash reports go once the application has started.
  StartCrashUploadsInBackground(module_path);
  return entry(instance, command_tail);
}

}  // namespace app
