#ifndef APP_CRASH_UPLOADER_WIN_H_
#define APP_CRASH_UPLOADER_WIN_H_

#include <cstdint>
#include <string>

#include "app/crash_report_store.h"

// Sends the crash reports of this product to the collector the settings
// name (app/crash_upload_settings.h), through the report store
// (app/crash_report_store.h) and the HTTP client
// (app/crash_upload_client_win.h). Nothing happens without a URL, as
// before crash reports were sent: dumps stay in the temporary folder.
//
// Reports go at three moments:
// - right after a dump: the handler's thread starts this executable
//   hidden in the upload-only mode ("--upload-crash-reports": no instance
//   mutex, no module, no crash reporter, so an uploader that crashes starts
//   no other), which claims and sends what is pending and ends within
//   kUploadOnlyLimitMs;
// - at every start: a thread-pool work item, queued as the module's entry
//   is called, waits kStartPassDelayMs, so that it never competes with
//   the start (the loader lock, the processors), then claims and sends
//   what is pending, and tries again with back-off while the process
//   runs; it is simply abandoned when the process ends;
// - when the user gives consent.
//
// Every pass first claims the temporary folder's dumps of the product and
// applies the store's limits, with or without consent; only with consent
// does it send. Any thread may call these functions.

namespace app {

inline constexpr wchar_t kUploadCrashReportsSwitch[] = L"upload-crash-reports";
// How long the upload-only mode runs at most; a request still running
// then is abandoned, and its report stays for the next start.
inline constexpr unsigned long kUploadOnlyLimitMs = 3 * 60 * 1000;
// How long after the module's entry is called the start's pass begins.
inline constexpr unsigned long kStartPassDelayMs = 5000;
// The largest request a report makes: the collectors' limit, which also
// bounds the dumps the store takes. Without the log a report may fit; a
// dump whose form is still beyond it is dropped.
inline constexpr size_t kMaxRequestBytes = CrashReportStore::kMaxDumpBytes;

// What an upload pass works on.
struct UploadJob {
  std::wstring store_folder;  // CrashReportStore::DefaultFolder().
  std::wstring temp_folder;   // Where the handler writes dumps.
  std::wstring product;       // The "prod" report field of our dumps.
  std::wstring log_path;      // debug.log beside the executable.
};

// The job of this process, for the application module at `module_path`.
UploadJob MakeUploadJob(const std::wstring& module_path);

enum class PassKind {
  kStart,  // Every kept report once, but those a Retry-After holds back.
  kRetry,  // Those whose back-off has passed.
};

// Claims, prunes and (with consent) sends, each report at most once. The
// answer is when the earliest report kept for another try is due (seconds
// since 1970), 0 when none is.
int64_t RunUploadPass(const UploadJob& job, PassKind kind);

// Whether a command-line tail asks for the upload-only mode.
bool IsUploadOnlyCommandLine(const wchar_t* command_tail);

// The upload-only mode: one pass, bounded by kUploadOnlyLimitMs. Answers
// the process's exit code, 0.
int RunCrashUploadOnly(const std::wstring& module_path);

// Queues the start's pass (and its retries) on the thread pool, to begin
// kStartPassDelayMs from now.
void StartCrashUploadsInBackground(const std::wstring& module_path);

// Prepares, outside any fault, what StartUploaderAfterDump needs; without
// a URL it prepares nothing and StartUploaderAfterDump does nothing.
void PrepareUploadAfterDump();
// Starts the upload-only mode, hidden and detached. Runs on the handler's
// thread after a dump: it only reads what was prepared and starts a
// process.
void StartUploaderAfterDump();

// Remembers the user's answer. Given: the kept reports go now. Withdrawn:
// the kept reports are deleted.
void ApplyCrashReportConsent(bool given);

}  // namespace app

#endif  // APP_CRASH_UPLOADER_WIN_H_
