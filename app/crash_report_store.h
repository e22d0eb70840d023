#ifndef APP_CRASH_REPORT_STORE_H_
#define APP_CRASH_REPORT_STORE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/crash_upload_schedule.h"

// The crash reports waiting to be sent: Kelvo's own folder under the
// user's local application data ("%LOCALAPPDATA%\Kelvo\Crash Reports"),
// holding each report's dump ("<name>.dmp", named as the handler named it)
// and its retry state ("<name>.state").
//
// Dumps that the handler wrote into the temporary folder are claimed into
// the store, but only those that carry the product's report fields: no
// other program's file is ever moved. Every change is crash-safe: a claim
// moves a dump in under a name of its own and then renames it, a state is
// written to a temporary file that then replaces the old one, and a report
// leaves the store only when its sender is done with it, so a killed
// uploader loses nothing. Uploaders in several processes may work on one
// store at once: a report is sent only under its lock ("<name>.lock", held
// open without sharing and gone when its holder ends, however it ends), so
// no report goes twice.
//
// Limits: at most kMaxReports reports and kMaxBytes of dumps, the oldest
// dropped first, and none older than kMaxAgeSeconds; each drop writes one
// log line. Times are seconds since 1970-01-01 UTC; a report's age is its
// dump's last-write time.
//
// A store object keeps only its folder; any thread may use it, and several
// objects (in several processes) may work on one folder.

namespace app {

class CrashReportStore {
 public:
  static constexpr size_t kMaxReports = 20;
  static constexpr uint64_t kMaxBytes = 100ull * 1024 * 1024;
  static constexpr int64_t kMaxAgeSeconds = 30ll * 24 * 60 * 60;
  // A dump larger than a collector takes in one request (40 MB) is never
  // read, claimed or sent: it could never go, and reading it whole would
  // cost a 32-bit process its address space.
  static constexpr uint64_t kMaxDumpBytes = 40ull * 1024 * 1024;

  struct Report {
    std::wstring name;  // The dump's file name: "<guid>[code].dmp".
    int64_t written = 0;
    uint64_t bytes = 0;
  };

  // Holds one report's lock; the report is this holder's to send, update
  // and remove until it goes.
  class ReportLock {
   public:
    virtual ~ReportLock() = default;
  };

  explicit CrashReportStore(const std::wstring& folder);

  // "Kelvo\Crash Reports" under the folder the environment variable
  // LOCALAPPDATA names (which Windows sets for every process), else under
  // the shell's local application-data folder. Empty when neither is
  // known.
  static std::wstring DefaultFolder();

  // Moves into the store every ".dmp" file of `temp_folder` that is a
  // report of `product`; others, and dumps still being written, stay
  // untouched. Creates the store's folder when there is something to
  // claim. Answers how many were claimed.
  int ClaimDumps(const std::wstring& temp_folder, const std::wstring& product);

  // The kept reports, oldest first.
  std::vector<Report> List() const;

  // Drops what is beyond the limits at `now`, and states whose dump is
  // gone. Reports locked by a sender stay.
  void Prune(int64_t now);

  // The report's lock, or null when another sender holds it or the report
  // has gone meanwhile.
  std::unique_ptr<ReportLock> Lock(const std::wstring& name) const;

  // The dump's bytes; false when it cannot be read.
  bool ReadDump(const std::wstring& name, std::string* bytes) const;
  // The report's retry state; a missing or damaged record reads as a
  // fresh state.
  RetryState ReadState(const std::wstring& name) const;
  bool WriteState(const std::wstring& name, const RetryState& state) const;

  // Removes the report and logs one line saying `why`.
  void Remove(const std::wstring& name, const std::string& why) const;
  // Removes every report that no sender holds, logging one line for all;
  // answers how many went.
  int RemoveAll(const std::string& why) const;

 private:
  std::wstring PathOf(const std::wstring& name) const;
  // The state record of the report whose dump is `name`.
  std::wstring StatePath(const std::wstring& name) const;
  // The dump and then its state, without a log line.
  void DeleteReportFiles(const std::wstring& name) const;

  std::wstring folder_;
};

}  // namespace app

#endif  // APP_CRASH_REPORT_STORE_H_
