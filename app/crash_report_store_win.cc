#include "app/crash_report_store.h"

#include <windows.h>

#include <algorithm>

#include "base/core/logging.h"
#include "base/core/scoped_handle_win.h"
#include "base/files/directory_walker_win.h"
#include "base/files/file_util.h"
#include "base/files/path_providers.h"
#include "base/files/path_service.h"
#include "base/time/time.h"
#include "crash_handler/dump_reader.h"

namespace app {
namespace {

constexpr wchar_t kStoreFolderName[] = L"Kelvo\\Crash Reports";
constexpr wchar_t kDumpExtension[] = L".dmp";
constexpr wchar_t kStateExtension[] = L".state";
constexpr wchar_t kLockExtension[] = L".lock";
// A dump on its way into the store, under a name no lister takes for a
// report.
constexpr wchar_t kClaimExtension[] = L".claiming";
// A state on its way to replace the old one (base::ReplaceFileContents
// writes it beside the old one first).
constexpr wchar_t kNewStateExtension[] = L".state.tmp";

int64_t UnixSeconds(const FILETIME& time) {
  return base::Time::FromFileTime(time).ToUnixSeconds();
}

bool EndsWith(const std::wstring& text, const wchar_t* suffix) {
  const size_t length = wcslen(suffix);
  return text.size() >= length &&
         _wcsicmp(text.c_str() + text.size() - length, suffix) == 0;
}

std::wstring WithoutExtension(const std::wstring& name,
                              const wchar_t* extension) {
  return name.substr(0, name.size() - wcslen(extension));
}

// The files of `folder` that match `pattern`, with their records.
std::vector<WIN32_FIND_DATAW> ListFiles(const std::wstring& folder,
                                        const wchar_t* pattern) {
  std::vector<WIN32_FIND_DATAW> files;
  base::DirectoryWalker walker(base::FilePath(folder), false, base::WALK_FILES,
                               pattern);
  while (!walker.Next().empty()) {
    WIN32_FIND_DATAW data;
    walker.CopyFindData(&data);
    files.push_back(data);
  }
  return files;
}

uint64_t FileSize(const WIN32_FIND_DATAW& data) {
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

class FileLock : public CrashReportStore::ReportLock {
 public:
  explicit FileLock(HANDLE file) : file_(file) {}

 private:
  base::OwnedHandle file_;
};

}  // namespace

CrashReportStore::CrashReportStore(const std::wstring& folder)
    : folder_(folder) {}

std::wstring CrashReportStore::DefaultFolder() {
  wchar_t local[MAX_PATH] = {};
  const DWORD length =
      GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
  std::wstring base_folder;
  if (length > 0 && length < MAX_PATH) {
    base_folder.assign(local, length);
  } else {
    base::FilePath shell_folder;
    if (!base::PlatformPathProvider(base::DIR_LOCAL_APP_DATA_FOLDER,
                                    &shell_folder)) {
      return std::wstring();
    }
    base_folder = shell_folder.text();
  }
  base::AppendPathPiece(&base_folder, kStoreFolderName);
  return base_folder;
}

std::wstring CrashReportStore::PathOf(const std::wstring& name) const {
  return folder_ + L"\\" + name;
}

std::wstring CrashReportStore::StatePath(const std::wstring& name) const {
  return PathOf(WithoutExtension(name, kDumpExtension) + kStateExtension);
}

void CrashReportStore::DeleteReportFiles(const std::wstring& name) const {
  // The dump first: a state left without its dump is swept up later, a
  // dump left without its state would be sent again from the start.
  DeleteFileW(PathOf(name).c_str());
  DeleteFileW(StatePath(name).c_str());
}

int CrashReportStore::ClaimDumps(const std::wstring& temp_folder,
                                 const std::wstring& product) {
  int claimed = 0;
  for (const WIN32_FIND_DATAW& data : ListFiles(temp_folder, L"*.dmp")) {
    const std::wstring name = data.cFileName;
    const std::wstring source = temp_folder + L"\\" + name;
    const std::wstring target = PathOf(name);
    if (!EndsWith(name, kDumpExtension) || FileSize(data) > kMaxDumpBytes ||
        base::DoesPathExist(target)) {
      continue;
    }
    std::string bytes;
    std::vector<crash_handler::ReportFieldText> fields;
    if (!base::ReadFileUpTo(source, kMaxDumpBytes, &bytes) ||
        crash_handler::CheckDumpReport(bytes, product, &fields) !=
            crash_handler::DumpVerdict::kReport) {
      continue;
    }
    if (!base::MakeDirectory(folder_))
      return claimed;
    // In under a name of this process's own, then renamed without
    // replacing: a dump copied across volumes is never seen half-written,
    // and of two claimers only one gets it.
    const std::wstring claiming = target + L"." +
                                  std::to_wstring(GetCurrentProcessId()) +
                                  kClaimExtension;
    if (!MoveFileExW(source.c_str(), claiming.c_str(),
                     MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
      continue;
    }
    if (MoveFileExW(claiming.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      ++claimed;
    } else {
      DeleteFileW(claiming.c_str());
    }
  }
  return claimed;
}

std::vector<CrashReportStore::Report> CrashReportStore::List() const {
  std::vector<Report> reports;
  for (const WIN32_FIND_DATAW& data : ListFiles(folder_, L"*.dmp")) {
    if (!EndsWith(data.cFileName, kDumpExtension))
      continue;
    reports.push_back(
        {data.cFileName, UnixSeconds(data.ftLastWriteTime), FileSize(data)});
  }
  std::sort(
      reports.begin(), reports.end(), [](const Report& a, const Report& b) {
        return a.written != b.written ? a.written < b.written : a.name < b.name;
      });
  return reports;
}

void CrashReportStore::Prune(int64_t now) {
  // Leftovers of senders and claimers that were ended halfway: states
  // without their dump and new states never put in place go; a dump never
  // renamed into place (an hour is far beyond any claim) is put in place
  // now, unless it is there already.
  for (const WIN32_FIND_DATAW& data : ListFiles(folder_, L"*")) {
    const std::wstring name = data.cFileName;
    const bool stale = now - UnixSeconds(data.ftLastWriteTime) > 60 * 60;
    if (EndsWith(name, kClaimExtension) && stale) {
      // "<name>.dmp.<process id>.claiming"
      const std::wstring claimed = WithoutExtension(name, kClaimExtension);
      const std::wstring target = claimed.substr(0, claimed.rfind(L'.'));
      if (!EndsWith(target, kDumpExtension) ||
          !MoveFileExW(PathOf(name).c_str(), PathOf(target).c_str(),
                       MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(PathOf(name).c_str());
      }
      continue;
    }
    const bool orphan_state =
        EndsWith(name, kStateExtension) &&
        !base::DoesPathExist(
            PathOf(WithoutExtension(name, kStateExtension) + kDumpExtension));
    if (orphan_state || (EndsWith(name, kNewStateExtension) && stale))
      DeleteFileW(PathOf(name).c_str());
  }

  std::vector<Report> reports = List();
  uint64_t total = 0;
  for (const Report& report : reports)
    total += report.bytes;
  size_t count = reports.size();
  for (const Report& report : reports) {
    std::string why;
    if (now - report.written > kMaxAgeSeconds)
      why = "older than 30 days";
    else if (count > kMaxReports)
      why = "more than 20 reports are waiting";
    else if (total > kMaxBytes)
      why = "the waiting reports take more than 100 MiB";
    else
      continue;
    const std::unique_ptr<ReportLock> lock = Lock(report.name);
    if (!lock) {
      // Gone meanwhile (sent or pruned by another uploader) counts as
      // dropped: otherwise two pruners at once each drop one more.
      if (!base::DoesPathExist(PathOf(report.name))) {
        --count;
        total -= report.bytes;
      }
      continue;
    }
    Remove(report.name, why);
    --count;
    total -= report.bytes;
  }
}

std::unique_ptr<CrashReportStore::ReportLock> CrashReportStore::Lock(
    const std::wstring& name) const {
  const std::wstring dump = PathOf(name);
  const HANDLE file = CreateFileW(
      (WithoutExtension(dump, kDumpExtension) + kLockExtension).c_str(),
      GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return nullptr;
  auto lock = std::make_unique<FileLock>(file);
  // Sent and removed by another sender just before this lock was taken.
  if (!base::DoesPathExist(dump))
    return nullptr;
  return lock;
}

bool CrashReportStore::ReadDump(const std::wstring& name,
                                std::string* bytes) const {
  return base::ReadFileUpTo(PathOf(name), kMaxDumpBytes, bytes);
}

RetryState CrashReportStore::ReadState(const std::wstring& name) const {
  RetryState state;
  std::string text;
  if (base::ReadFileUpTo(StatePath(name), 4096, &text)) {
    ParseRetryState(text, &state);
  }
  return state;
}

bool CrashReportStore::WriteState(const std::wstring& name,
                                  const RetryState& state) const {
  return base::ReplaceFileContents(StatePath(name), FormatRetryState(state));
}

void CrashReportStore::Remove(const std::wstring& name,
                              const std::string& why) const {
  DeleteReportFiles(name);
  LOG(INFO) << "Crash report " << name << " removed: " << why;
}

int CrashReportStore::RemoveAll(const std::string& why) const {
  int removed = 0;
  for (const Report& report : List()) {
    const std::unique_ptr<ReportLock> lock = Lock(report.name);
    if (!lock)
      continue;
    DeleteReportFiles(report.name);
    ++removed;
  }
  if (removed > 0)
    LOG(INFO) << removed << " crash reports removed: " << why;
  return removed;
}

}  // namespace app
