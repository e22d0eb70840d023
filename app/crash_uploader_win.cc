#include "app/crash_uploader_win.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "app/crash_report_store.h"
#include "app/crash_reporter_win.h"
#include "app/crash_upload_client_win.h"
#include "app/crash_upload_form.h"
#include "app/crash_upload_schedule.h"
#include "app/crash_upload_settings.h"
#include "base/core/base_paths.h"
#include "base/core/codepage_conversions.h"
#include "base/core/command_line.h"
#include "base/core/logging.h"
#include "base/core/process_util.h"
#include "base/core/scoped_handle_win.h"
#include "base/files/file_util.h"
#include "base/time/time.h"
#include "crash_handler/dump_reader.h"

namespace app {
namespace {

// A dump's GUID is the first part of its name: "<36 characters>[code].dmp".
constexpr size_t kGuidLength = 36;
// How much of a collector's reply goes into the log.
constexpr size_t kLoggedReplyBytes = 200;

// The system time itself, not base::Time::Now: that clock would load the
// multimedia-timer library into every start.
int64_t Now() {
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  return base::Time::FromFileTime(now).ToUnixSeconds();
}

// The last kLogTailBytes of the file at `path` and a little more, so that
// LogTail can start the attachment at a line; empty when it cannot be
// read.
std::string ReadLogEnd(const std::wstring& path) {
  base::OwnedHandle file(
      CreateFileW(path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size = {};
  if (!file.is_valid() || !GetFileSizeEx(file.get(), &size))
    return std::string();
  const int64_t wanted = static_cast<int64_t>(kLogTailBytes) + 1;
  LARGE_INTEGER start = {};
  start.QuadPart = std::max<int64_t>(0, size.QuadPart - wanted);
  std::string bytes(static_cast<size_t>(size.QuadPart - start.QuadPart), '\0');
  DWORD read = 0;
  if (bytes.empty() ||
      !SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) ||
      !ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read,
                nullptr)) {
    return std::string();
  }
  bytes.resize(read);
  // Only a whole file may start with its first line as it is.
  return start.QuadPart == 0 ? bytes : LogTail(bytes);
}

std::string OneLine(std::string text, size_t limit) {
  if (text.size() > limit)
    text.resize(limit);
  for (char& c : text) {
    if (c == '\r' || c == '\n')
      c = ' ';
  }
  return text;
}

std::string DescribeAnswer(const HttpAnswer& answer) {
  if (answer.status == 0)
    return "no answer (" + answer.error + ")";
  std::string text = "HTTP " + std::to_string(answer.status);
  if (!answer.body.empty())
    text += ": " + OneLine(answer.body, kLoggedReplyBytes);
  return text;
}

uint64_t BoundarySeed() {
  static LONG counter = 0;
  LARGE_INTEGER ticks = {};
  QueryPerformanceCounter(&ticks);
  return (static_cast<uint64_t>(ticks.QuadPart) << 16) ^
         (uint64_t{GetCurrentProcessId()} << 40) ^
         static_cast<uint64_t>(InterlockedIncrement(&counter));
}

// The form of one report; false (with `why`) when it is too large for
// any collector even without the log.
bool MakeForm(const std::wstring& name,
              std::string dump,
              const std::vector<crash_handler::ReportFieldText>& fields,
              const std::wstring& log_path,
              UploadForm* form,
              std::string* why) {
  ReportUpload report;
  report.dump_name = base::WideToUtf8(name);
  report.guid = base::WideToUtf8(name.size() > kGuidLength + 4
                                     ? name.substr(0, kGuidLength)
                                     : name.substr(0, name.size() - 4));
  for (const crash_handler::ReportFieldText& field : fields) {
    report.fields.emplace_back(base::WideToUtf8(field.name),
                               base::WideToUtf8(field.value));
  }
  report.dump = std::move(dump);
  report.log_tail = ReadLogEnd(log_path);
  *form = BuildMultipartForm(MakeReportParts(report), BoundarySeed());
  if (form->body.size() > kMaxRequestBytes && !report.log_tail.empty()) {
    report.log_tail.clear();
    // The too-large form goes first: two of them at once would be twice
    // a dump of up to 40 MB in a 32-bit process.
    *form = UploadForm();
    *form = BuildMultipartForm(MakeReportParts(report), BoundarySeed());
  }
  if (form->body.size() <= kMaxRequestBytes)
    return true;
  *why = "not sent: larger than a collector takes (40 MB)";
  return false;
}

// Sends one report, if it is due and no other sender has it. Answers when
// it is due again, 0 when it is gone or not this pass's to send.
int64_t SendReport(const CrashReportStore& store,
                   const UploadJob& job,
                   const std::wstring& url,
                   const std::wstring& name,
                   PassKind kind) {
  const std::unique_ptr<CrashReportStore::ReportLock> lock = store.Lock(name);
  if (!lock)
    return 0;
  RetryState state = store.ReadState(name);
  const int64_t now = Now();
  if (kind == PassKind::kStart ? !MayTryAtStart(state, now)
                               : !MayRetryNow(state, now)) {
    return std::max(state.next_try, state.hold_until);
  }
  std::string dump;
  if (!store.ReadDump(name, &dump))
    return 0;
  std::vector<crash_handler::ReportFieldText> fields;
  const crash_handler::DumpVerdict verdict =
      crash_handler::CheckDumpReport(dump, job.product, &fields);
  if (verdict != crash_handler::DumpVerdict::kReport) {
    store.Remove(name, std::string("not sent: ") +
                           crash_handler::DescribeDumpVerdict(verdict));
    return 0;
  }
  UploadForm form;
  std::string why;
  if (!MakeForm(name, std::move(dump), fields, job.log_path, &form, &why)) {
    store.Remove(name, why);
    return 0;
  }

  const HttpAnswer answer = PostForm(url, form);
  switch (ClassifyAnswer(answer.status)) {
    case UploadOutcome::kSent:
      store.Remove(name, "sent, " + DescribeAnswer(answer));
      return 0;
    case UploadOutcome::kRefused:
      store.Remove(name, "refused for good, " + DescribeAnswer(answer));
      return 0;
    case UploadOutcome::kRetry:
      break;
  }
  // Consent withdrawn while this report went: the withdrawal skipped it,
  // locked as it was, so it goes now instead of waiting to be sent.
  if (!ReadUploadSettings().consent) {
    store.Remove(name, "consent withdrawn");
    return 0;
  }
  state.last_answer = DescribeAnswer(answer);
  if (!RecordFailedAttempt(Now(), answer.retry_after_seconds, &state)) {
    store.Remove(name, "not sent after " + std::to_string(kMaxAttempts) +
                           " attempts, the last " + state.last_answer);
    return 0;
  }
  store.WriteState(name, state);
  LOG(INFO) << "Crash report " << name << " kept for another try after "
            << state.last_answer;
  return state.next_try;
}

// What the handler's thread needs after a dump, made before any fault.
struct AfterDumpLaunch {
  std::wstring command_line;
  base::LaunchOptions options;
};
// Set once by PrepareUploadAfterDump and never freed.
std::atomic<const AfterDumpLaunch*> g_after_dump_launch{nullptr};

// The job of the start's pass, for a later grant of consent. Set once and
// never freed.
std::atomic<const UploadJob*> g_start_job{nullptr};

DWORD WINAPI BackgroundUploads(void* parameter) {
  const UploadJob& job = *static_cast<const UploadJob*>(parameter);
  int64_t due = RunUploadPass(job, PassKind::kStart);
  while (due > 0) {
    const int64_t wait_seconds = std::max<int64_t>(0, due - Now());
    Sleep(static_cast<DWORD>(std::min<int64_t>(wait_seconds, 24 * 60 * 60)) *
          1000);
    due = RunUploadPass(job, PassKind::kRetry);
  }
  return 0;
}

DWORD WINAPI DelayedBackgroundUploads(void* parameter) {
  Sleep(kStartPassDelayMs);
  return BackgroundUploads(parameter);
}

void QueueBackgroundUploads(const UploadJob* job,
                            LPTHREAD_START_ROUTINE uploads) {
  if (!QueueUserWorkItem(uploads, const_cast<UploadJob*>(job),
                         WT_EXECUTELONGFUNCTION)) {
    LOG(WARNING) << "Crash reports are not sent in this run: no worker";
  }
}

DWORD WINAPI UploadOnlyPass(void* parameter) {
  RunUploadPass(*static_cast<const UploadJob*>(parameter), PassKind::kStart);
  return 0;
}

}  // namespace

UploadJob MakeUploadJob(const std::wstring& module_path) {
  UploadJob job;
  job.store_folder = CrashReportStore::DefaultFolder();
  base::GetTempFolder(&job.temp_folder);
  // The set-up filled this table already in a started application; the
  // module's version information is read once.
  const crash_handler::ReportFieldTable* table =
      BuildReportFields(module_path, kBrowserProcessType);
  for (size_t i = 0; i < table->count; ++i) {
    if (std::wstring(table->fields[i].name) == L"prod")
      job.product = table->fields[i].value;
  }
  const std::wstring folder = base::ExecutableFolder();
  if (!folder.empty())
    job.log_path = folder + L"debug.log";
  return job;
}

int64_t RunUploadPass(const UploadJob& job, PassKind kind) {
  const UploadSettings settings = ReadUploadSettings();
  if (settings.url.empty() || job.store_folder.empty())
    return 0;
  CrashReportStore store(job.store_folder);
  if (!job.temp_folder.empty())
    store.ClaimDumps(job.temp_folder, job.product);
  store.Prune(Now());
  const std::vector<CrashReportStore::Report> reports = store.List();
  // Without a report to send, the HTTP stack is not even loaded.
  if (!settings.consent || reports.empty())
    return 0;
  switch (CheckUploadUrl(settings.url)) {
    case UrlCheck::kAllowed:
      break;
    case UrlCheck::kNotSecure:
      LOG(ERROR) << "Crash reports are not sent to " << settings.url
                 << ": plain HTTP goes only to this machine; use HTTPS";
      return 0;
    case UrlCheck::kMalformed:
      LOG(ERROR) << "Crash reports are not sent to " << settings.url
                 << ": not an HTTPS URL";
      return 0;
  }
  int64_t earliest = 0;
  for (const CrashReportStore::Report& report : reports) {
    // The user may withdraw consent while reports go.
    if (!ReadUploadSettings().consent)
      return 0;
    const int64_t due = SendReport(store, job, settings.url, report.name, kind);
    if (due > 0 && (earliest == 0 || due < earliest))
      earliest = due;
  }
  return earliest;
}

bool IsUploadOnlyCommandLine(const wchar_t* command_tail) {
  base::CommandLine line;
  line.ParseText(std::wstring(L"Kelvo.exe ") +
                 (command_tail ? command_tail : L""));
  return line.HasSwitchNamed(kUploadCrashReportsSwitch);
}

int RunCrashUploadOnly(const std::wstring& module_path) {
  // Never freed: a pass abandoned at the limit still reads it while the
  // process ends.
  const UploadJob* const job = new UploadJob(MakeUploadJob(module_path));
  base::OwnedHandle pass(CreateThread(nullptr, 0, &UploadOnlyPass,
                                      const_cast<UploadJob*>(job), 0, nullptr));
  if (!pass.is_valid())
    return 0;
  if (WaitForSingleObject(pass.get(), kUploadOnlyLimitMs) != WAIT_OBJECT_0)
    LOG(WARNING) << "Crash reports: the upload ends unfinished at its limit";
  return 0;
}

void StartCrashUploadsInBackground(const std::wstring& module_path) {
  const UploadJob* job = g_start_job.load();
  if (!job) {
    // Never freed: the passes that read it are abandoned when the process
    // ends.
    const UploadJob* made = new UploadJob(MakeUploadJob(module_path));
    if (!g_start_job.compare_exchange_strong(job, made)) {
      delete made;
    } else {
      job = made;
    }
  }
  QueueBackgroundUploads(job, &DelayedBackgroundUploads);
}

void PrepareUploadAfterDump() {
  if (g_after_dump_launch.load() || ReadUploadSettings().url.empty())
    return;
  auto launch = std::make_unique<AfterDumpLaunch>();
  launch->options.program = base::ExecutablePath();
  if (launch->options.program.empty())
    return;
  launch->options.show_state = SW_HIDE;
  launch->command_line =
      L"\"" + launch->options.program + L"\" --" + kUploadCrashReportsSwitch;
  const AfterDumpLaunch* expected = nullptr;
  if (g_after_dump_launch.compare_exchange_strong(expected, launch.get()))
    launch.release();  // Lives until the process ends.
}

void StartUploaderAfterDump() {
  if (const AfterDumpLaunch* launch = g_after_dump_launch.load())
    base::LaunchProcess(launch->command_line, launch->options, nullptr);
}

void ApplyCrashReportConsent(bool given) {
  if (!WriteUploadConsent(given))
    LOG(WARNING) << "Crash reports: the consent could not be remembered";
  if (given) {
    if (const UploadJob* job = g_start_job.load())
      QueueBackgroundUploads(job, &BackgroundUploads);
    return;
  }
  const std::wstring folder = CrashReportStore::DefaultFolder();
  if (!folder.empty())
    CrashReportStore(folder).RemoveAll("consent withdrawn");
}

}  // namespace app
