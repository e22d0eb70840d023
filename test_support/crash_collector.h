#ifndef TEST_SUPPORT_CRASH_COLLECTOR_H_
#define TEST_SUPPORT_CRASH_COLLECTOR_H_

#include <windows.h>

#include <map>
#include <string>

#include "test_support/test_files.h"

namespace test_support {

// The test collector of crash reports (tools/crash_collector.py) on
// 127.0.0.1, in a folder of its own, answering as `answers` says ("200",
// "500,200", "429:3600", "413", "stall", "close": see the script).
//
// Wine starts a Unix program through CreateProcess, but the handle it
// answers does not follow that program; so the collector says through
// files that it listens (its port) and that it has ended, and is told to
// end by a file. Used from one thread.
class CrashCollector {
 public:
  explicit CrashCollector(const std::string& answers = "200");
  CrashCollector(const CrashCollector&) = delete;
  CrashCollector& operator=(const CrashCollector&) = delete;
  // Ends the collector and waits for it to be gone.
  ~CrashCollector();

  // Whether it listens; false when it could not be started.
  bool listening() const { return port_ != 0; }
  // A collector URL in Sentry's shape, plain HTTP to the loopback host.
  std::wstring Url() const;
  // Ends it now; its URL then finds nobody listening.
  void Stop();

  // Requests whose headers have come (finished or not).
  int StartedCount() const;
  // Requests it is done with.
  int RequestCount() const;
  bool IsFinished(int number) const;
  // Waits up to `timeout_ms` for `count` finished requests, or for the
  // request `number` to be finished, or for `count` started ones.
  bool AwaitRequests(int count, DWORD timeout_ms) const;
  bool AwaitRequest(int number, DWORD timeout_ms) const;
  bool AwaitStarted(int count, DWORD timeout_ms) const;

  // What request `number` (from 1) carried and what it was answered.
  struct Request {
    std::string status;    // "200", "500", "stalled", "closed", ...
    std::string event_id;  // With a 200.
    std::string problems;  // Empty when the request was a valid report.
    std::map<std::string, std::string> fields;  // The text parts.
    std::string dump;  // The part "upload_file_minidump".
    std::string log;   // The part "attachment_debug.log".
  };
  Request ReadRequest(int number) const;
  // How many finished requests were answered 200.
  int AcceptedCount() const;

 private:
  std::wstring InFolder(const std::wstring& name) const;

  ScopedTempDir folder_{L"collector"};
  int port_ = 0;
  bool stopped_ = false;
};

// The Unix path of a Windows path, as Wine maps it; empty when it cannot.
std::string UnixPathOf(const std::wstring& path);

}  // namespace test_support

#endif  // TEST_SUPPORT_CRASH_COLLECTOR_H_
