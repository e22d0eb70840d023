#include "base/core/logging_platform.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "base/core/base_paths.h"
#include "base/core/codepage_conversions.h"
#include "base/core/lock_impl.h"
#include "base/core/process_util.h"
#include "base/core/scoped_handle_win.h"

namespace base {
namespace {

// The log file's names, chosen here only: "debug.log" beside the
// executable by default, and in the current folder when that place cannot
// be written or its path does not fit.
const wchar_t kLogFileName[] = L"debug.log";
const wchar_t kFallbackLogFile[] = L".\\debug.log";
const wchar_t kMessageProgramName[] = L"debug_message.exe";

// `file_name` in the executable's folder, or an empty string when the path
// does not fit in MAX_PATH characters: a cut path would name another file.
std::wstring PathBesideExecutable(const wchar_t* file_name) {
  const std::wstring folder = ExecutableFolder();
  if (folder.empty())
    return std::wstring();
  const std::wstring path = folder + file_name;
  return path.size() < MAX_PATH ? path : std::wstring();
}

// Every write through an append-only handle goes to the end of the file as
// it is at that moment, also when another process has just added to it, so
// no line needs a move to the end first.
HANDLE OpenForAppending(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_APPEND_DATA,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

void WriteAll(HANDLE file, const char* bytes, size_t length) {
  DWORD num_written = 0;
  WriteFile(file, bytes, static_cast<DWORD>(length), &num_written, nullptr);
}

// The log file, shared by every thread of the process. One lock guards the
// file handle, the names and the mutex and is held across each write, so
// the file and the mutex are made exactly once however many threads log
// their first lines together; the named mutex then keeps other processes'
// lines apart from ours. The mutex is always keyed by the file actually
// open, so that after a fallback every process writing that file still
// shares one mutex.
class LogFile {
 public:
  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  void Write(const char* line, size_t length);
  void Configure(const wchar_t* file_name,
                 LogLockMode lock_mode,
                 ExistingLogPolicy existing_log);
  void Release();

 private:
  // The configured name, else the default beside the executable; empty
  // when that path does not fit.
  std::wstring PreferredNameLocked() const;
  bool OpenLocked();
  // The mutex for the open file, made when first needed (and again when
  // the file changes); null when the platform refuses the name.
  HANDLE MutexLocked();

  Lock lock_;
  LogLockMode lock_mode_ = LOG_LOCK_SYSTEM_MUTEX;  // Guarded by lock_.
  std::wstring configured_name_;  // Guarded by lock_; empty: the default.
  std::wstring opened_name_;      // Guarded by lock_; the file now open.
  OwnedHandle file_;              // Guarded by lock_.
  OwnedHandle mutex_;             // Guarded by lock_.
  std::wstring mutex_name_;       // Guarded by lock_; the name mutex_ asked.
  // Guarded by lock_: whether mutex_ is the one for opened_name_, so that a
  // line costs no name.
  bool mutex_for_opened_file_ = false;
};

// Made on first use and never destroyed, so that messages logged while the
// process ends still reach the file.
LogFile& TheLogFile() {
  static LogFile* const log_file = new LogFile();
  return *log_file;
}

void LogFile::Write(const char* line, size_t length) {
  LockGuard hold(lock_);
  if (!OpenLocked())
    return;
  HANDLE mutex = lock_mode_ == LOG_LOCK_SYSTEM_MUTEX ? MutexLocked() : nullptr;
  bool abandoned = false;
  if (mutex) {
    const DWORD result = WaitForSingleObject(mutex, INFINITE);
    // A process that died while it wrote leaves the mutex abandoned, and
    // owned by us now: say so and carry on rather than stop logging.
    abandoned = result == WAIT_ABANDONED;
    if (result != WAIT_OBJECT_0 && !abandoned)
      mutex = nullptr;
  }
  if (abandoned) {
    // Starts on a line of its own: the dead writer may have left half a
    // line behind.
    const std::string warning =
        "\r\n" +
        FormatLogPrefix(CurrentLogPrefixValues(), LOG_WARNING, __FILE__,
                        __LINE__) +
        "Another process ended while it wrote to this log.\r\n";
    WriteAll(file_.get(), warning.data(), warning.size());
  }
  WriteAll(file_.get(), line, length);
  if (mutex)
    ReleaseMutex(mutex);
}

void LogFile::Configure(const wchar_t* file_name,
                        LogLockMode lock_mode,
                        ExistingLogPolicy existing_log) {
  LockGuard hold(lock_);
  file_.Close();
  lock_mode_ = lock_mode;
  configured_name_ = file_name ? file_name : L"";
  if (existing_log == ERASE_EXISTING_LOG && !configured_name_.empty())
    DeleteFileW(configured_name_.c_str());
  if (OpenLocked() && lock_mode == LOG_LOCK_SYSTEM_MUTEX)
    MutexLocked();
}

void LogFile::Release() {
  LockGuard hold(lock_);
  file_.Close();
}

std::wstring LogFile::PreferredNameLocked() const {
  if (!configured_name_.empty())
    return configured_name_;
  return PathBesideExecutable(kLogFileName);
}

bool LogFile::OpenLocked() {
  if (file_.is_valid())
    return true;
  // The folder beside the executable may be read-only; then the current
  // folder takes the log.
  for (const std::wstring& name :
       {PreferredNameLocked(), std::wstring(kFallbackLogFile)}) {
    if (name.empty())
      continue;
    file_.Set(OpenForAppending(name));
    if (file_.is_valid()) {
      if (name != opened_name_)
        mutex_for_opened_file_ = false;
      opened_name_ = name;
      return true;
    }
  }
  return false;
}

HANDLE LogFile::MutexLocked() {
  // A name the platform refused is not asked for again with every line.
  if (mutex_for_opened_file_)
    return mutex_.get();
  mutex_for_opened_file_ = true;
  const std::wstring name = LogMutexName(opened_name_);
  if (name == mutex_name_)
    return mutex_.get();
  mutex_.Set(CreateMutexW(nullptr, FALSE, name.c_str()));
  mutex_name_ = name;
  return mutex_.get();
}

// Runs "debug_message.exe" with `text` as its whole command line and waits
// until it ends. False when there is no such program.
bool RunMessageProgram(const std::wstring& program, const std::wstring& text) {
  LaunchOptions options;
  options.program = program;
  OwnedHandle process;
  if (!LaunchProcess(text, options, &process))
    return false;
  WaitForSingleObject(process.get(), INFINITE);
  return true;
}

}  // namespace

LogPrefixValues CurrentLogPrefixValues() {
  LogPrefixValues values;
  values.process_id = GetCurrentProcessId();
  values.thread_id = GetCurrentThreadId();
  const DWORD tick = GetTickCount();
  values.tick_count = tick;

  // The local time's fields change once a second, and asking for them
  // costs more than the rest of a line. They are kept, with the tick count
  // up to which they hold, in one atomic value: valid-until tick << 32 |
  // month, day, hour, minute, second in 26 bits (0 while nothing is kept).
  // The tick count advances with the same timer as the system time, so a
  // stamp changes within one timer period of the second's start, as the
  // platform's own local time does.
  static std::atomic<uint64_t> cached_time{0};
  constexpr uint64_t kFieldBits = (uint64_t{1} << 26) - 1;
  uint64_t packed = cached_time.load(std::memory_order_relaxed);
  const DWORD valid_until = static_cast<DWORD>(packed >> 32);
  if ((packed & kFieldBits) == 0 ||
      static_cast<int32_t>(valid_until - tick) <= 0) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t hundreds_of_ns =
        (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    const DWORD rest_of_second =
        static_cast<DWORD>(1000 - hundreds_of_ns / 10000 % 1000);
    FILETIME local_now;
    SYSTEMTIME local = {};
    if (FileTimeToLocalFileTime(&now, &local_now))
      FileTimeToSystemTime(&local_now, &local);
    packed = uint64_t{static_cast<DWORD>(tick + rest_of_second)} << 32 |
             uint64_t{local.wMonth} << 22 | uint64_t{local.wDay} << 17 |
             uint64_t{local.wHour} << 12 | uint64_t{local.wMinute} << 6 |
             local.wSecond;
    cached_time.store(packed, std::memory_order_relaxed);
  }
  values.month = static_cast<int>(packed >> 22 & 0xF);
  values.day = static_cast<int>(packed >> 17 & 0x1F);
  values.hour = static_cast<int>(packed >> 12 & 0x1F);
  values.minute = static_cast<int>(packed >> 6 & 0x3F);
  values.second = static_cast<int>(packed & 0x3F);
  return values;
}

unsigned long SaveLastErrorCode() {
  return GetLastError();
}

void RestoreLastErrorCode(unsigned long code) {
  SetLastError(code);
}

void WriteToDebuggerOutput(const std::string& line) {
  OutputDebugStringA(line.c_str());
}

void WriteToLogFile(const char* line, size_t length) {
  TheLogFile().Write(line, length);
}

void ConfigureLogFile(const wchar_t* file_name,
                      LogLockMode lock_mode,
                      ExistingLogPolicy existing_log) {
  TheLogFile().Configure(file_name, lock_mode, existing_log);
}

void ReleaseLogFile() {
  TheLogFile().Release();
}

void ShowFatalMessage(const std::string& text) {
  if (text.empty())
    return;
  const std::wstring wide = Utf8ToWide(text);
  if (wide.empty())
    return;
  const std::wstring program = PathBesideExecutable(kMessageProgramName);
  if (!program.empty() && RunMessageProgram(program, wide))
    return;
  MessageBoxW(nullptr, wide.c_str(), L"Fatal error",
              MB_OK | MB_ICONHAND | MB_TOPMOST);
}

}  // namespace base
