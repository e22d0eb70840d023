#ifndef APP_CRASH_UPLOAD_SCHEDULE_H_
#define APP_CRASH_UPLOAD_SCHEDULE_H_

#include <cstdint>
#include <string>

// What a collector's answer means for a crash report, and when a report
// that could not be sent is tried again. Times are seconds since
// 1970-01-01 UTC. Pure functions; any thread may call them.
//
// A report is tried at most kMaxAttempts times in all. Within one running
// process the tries after a failure wait kFirstRetryDelaySeconds, then
// twice as long each time. Each new start tries every kept report once,
// except those a collector's Retry-After still holds back (capped at
// kMaxRetryAfterSeconds).

namespace app {

inline constexpr int kMaxAttempts = 6;
inline constexpr int64_t kFirstRetryDelaySeconds = 15 * 60;
inline constexpr int64_t kMaxRetryAfterSeconds = 24 * 60 * 60;

enum class UploadOutcome {
  kSent,     // 2xx: the collector has it; the report goes.
  kRefused,  // Refused for good (413, other 4xx but 408 and 429):
             // dropped.
  kRetry,    // 3xx (not followed), 408, 429, 5xx, no answer at all: kept
             // and tried again.
};

// The outcome of an HTTP status; 0 stands for no answer (no connection, a
// reset connection, a time-out). Anything outside 100..599 counts as no
// answer.
UploadOutcome ClassifyAnswer(int status);

// The retry bookkeeping of one kept report.
struct RetryState {
  int attempts = 0;         // Tries so far, in all processes.
  int64_t hold_until = 0;   // Not before this (Retry-After); 0: no hold.
  int64_t next_try = 0;     // The running process's back-off; 0: none.
  std::string last_answer;  // For the log and for people: "HTTP 500", ...
};

// Records one more failed try at `now` in `state`: its attempts, the
// back-off and, with `retry_after_seconds` >= 0, the collector's hold.
// False when the report has had its kMaxAttempts and is to be dropped.
bool RecordFailedAttempt(int64_t now,
                         int64_t retry_after_seconds,
                         RetryState* state);

// Whether a new start tries the report at `now`.
bool MayTryAtStart(const RetryState& state, int64_t now);
// Whether the running process tries it again at `now`.
bool MayRetryNow(const RetryState& state, int64_t now);

// The state as a few "key=value" lines, and back. Parsing refuses (false,
// `state` unchanged) anything but the keys it writes with sane values, so
// a damaged record never keeps a report forever.
std::string FormatRetryState(const RetryState& state);
bool ParseRetryState(const std::string& text, RetryState* state);

}  // namespace app

#endif  // APP_CRASH_UPLOAD_SCHEDULE_H_
