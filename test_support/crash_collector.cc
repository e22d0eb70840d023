/*
 * Runs the Python crash collector as a Unix program under Wine and deals with it only through
 * files in its own temporary folder: a port file once it listens, a started-* file as each request
 * begins and a requests\N folder once request N is done, while the stop and stopped files end it.
 * The query methods count and read those files, so each one reflects what the script has written
 * at the moment of the call.
 */
#include "test_support/crash_collector.h"

#include "base/core/codepage_conversions.h"
#include "test_support/test_files.h"

namespace test_support {
namespace {

// Debian's Python, which has python3-multipart; another python3 on the
// search path may not.
constexpr wchar_t kPython[] = L"/usr/bin/python3";
// Also bounds the wait for the stopped file.
constexpr DWORD kStartTimeoutMs = 30000;

std::wstring Quoted(const std::string& text) {
  return L"\"" + base::Utf8ToWide(text) + L"\"";
}

}  // namespace

std::string UnixPathOf(const std::wstring& path) {
  // Wine's own export: where a Windows path lies in the Unix file system.
  using UnixFileName = char*(__cdecl*)(const wchar_t*);
  // Looked up at run time; outside Wine the export is missing and the path comes back empty.
  const auto unix_file_name =
      reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(GetProcAddress(
          GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* const unix_path =
      unix_file_name ? unix_file_name(path.c_str()) : nullptr;
  if (!unix_path)
    return std::string();
  const std::string answer = unix_path;
  HeapFree(GetProcessHeap(), 0, unix_path);
  return answer;
}

CrashCollector::CrashCollector(const std::string& answers) {
  const std::string script =
      std::string(KELVO_SOURCE_DIR) + "/tools/crash_collector.py";
  // Without a Unix path the collector never starts and port_ stays 0, so listening() is false.
  const std::string folder = UnixPathOf(folder_.path());
  if (folder.empty())
    return;
  std::wstring command_line = std::wstring(kPython) + L" " + Quoted(script) +
                              L" " + Quoted(folder) + L" --answers " +
                              Quoted(answers) + L" --lifetime 900";
  STARTUPINFOW startup_info = {};
  startup_info.cb = sizeof(startup_info);
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into its command line, so it gets the string's own buffer.
  if (!CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup_info, &process)) {
    return;
  }
  // Not base::LaunchProcess: the handles Wine answers for a Unix program
  // need not close cleanly, which base's holder takes for a broken
  // invariant. They stand for nothing the test needs.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const std::wstring port_file = InFolder(L"port");
  if (AwaitCondition(kStartTimeoutMs,
                     [&] { return !ReadTextFile(port_file).empty(); })) {
    // atoi gives 0 for text that is no number, which also leaves listening() false.
    port_ = atoi(ReadTextFile(port_file).c_str());
  }
}

CrashCollector::~CrashCollector() {
  Stop();
}

void CrashCollector::Stop() {
  // Runs once, and only for a collector that listened; the destructor's call after an explicit
  // Stop does nothing.
  if (stopped_ || !port_)
    return;
  stopped_ = true;
  WriteTextFile(InFolder(L"stop"), "stop");
  // The wait's result is not checked: a collector that never writes "stopped" costs the full 30
  // seconds.
  AwaitCondition(kStartTimeoutMs,
                 [&] { return FileExists(InFolder(L"stopped")); });
}

std::wstring CrashCollector::Url() const {
  return L"http://127.0.0.1:" + std::to_wstring(port_) +
         L"/api/42/minidump/?sentry_key=0123456789abcdef";
}

std::wstring CrashCollector::InFolder(const std::wstring& name) const {
  return folder_.path() + L"\\" + name;
}

int CrashCollector::StartedCount() const {
  return static_cast<int>(FileNamesIn(folder_.path(), L"started-*").size());
}

int CrashCollector::RequestCount() const {
  int count = 0;
  // Assumes requests are numbered from 1 up to the started count, and checks each one for its
  // finished folder.
  for (int number = 1; number <= StartedCount(); ++number) {
    if (IsFinished(number))
      ++count;
  }
  return count;
}

bool CrashCollector::IsFinished(int number) const {
  return FileExists(InFolder(L"requests\\" + std::to_wstring(number)));
}

bool CrashCollector::AwaitRequest(int number, DWORD timeout_ms) const {
  return AwaitCondition(timeout_ms, [&] { return IsFinished(number); });
}

bool CrashCollector::AwaitRequests(int count, DWORD timeout_ms) const {
  return AwaitCondition(timeout_ms, [&] { return RequestCount() >= count; });
}

bool CrashCollector::AwaitStarted(int count, DWORD timeout_ms) const {
  return AwaitCondition(timeout_ms, [&] { return StartedCount() >= count; });
}

CrashCollector::Request CrashCollector::ReadRequest(int number) const {
  const std::wstring folder =
      InFolder(L"requests\\" + std::to_wstring(number) + L"\\");
  Request request;
  // Splits on '\n' and each line at its first '=': "a=b=c" gives name "a" and value "b=c"; lines
  // without '=' are skipped, and a last line without '\n' still counts.
  const auto lines = [](const std::string& text, auto take) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos)
        end = text.size();
      const std::string line = text.substr(start, end - start);
      const size_t equals = line.find('=');
      if (equals != std::string::npos)
        take(line.substr(0, equals), line.substr(equals + 1));
      start = end + 1;
    }
  };
  lines(ReadTextFile(folder + L"answer.txt"),
        [&](const std::string& name, const std::string& value) {
          if (name == "status")
            request.status = value;
          else if (name == "event_id")
            request.event_id = value;
          else if (name == "problems")
            request.problems = value;
        });
  lines(ReadTextFile(folder + L"fields.txt"),
        [&](const std::string& name, const std::string& value) {
          // A name given twice keeps its last value.
          request.fields[name] = value;
        });
  request.dump = ReadTextFile(folder + L"upload_file_minidump");
  request.log = ReadTextFile(folder + L"attachment_debug.log");
  return request;
}

int CrashCollector::AcceptedCount() const {
  int accepted = 0;
  for (int number = 1; number <= StartedCount(); ++number) {
    // Reads each finished request whole just for its status.
    if (IsFinished(number) && ReadRequest(number).status == "200")
      ++accepted;
  }
  return accepted;
}

}  // namespace test_support
