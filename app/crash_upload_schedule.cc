#include "app/crash_upload_schedule.h"

#include <algorithm>
#include <cstdlib>

namespace app {
namespace {

bool ParseNumber(const std::string& text, int64_t* value) {
  if (text.empty() || text.size() > 18 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *value = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

}  // namespace

UploadOutcome ClassifyAnswer(int status) {
  if (status >= 200 && status < 300)
    return UploadOutcome::kSent;
  if (status == 408 || status == 429 || (status >= 500 && status < 600))
    return UploadOutcome::kRetry;
  // A redirect is not followed (the form would go again, perhaps in
  // plain text), nor is it a refusal: the collector may have moved for a
  // while, so the report waits for the next try.
  if (status >= 400 && status < 500)
    return UploadOutcome::kRefused;
  // No answer, or an interim one: the next try may fare better.
  return UploadOutcome::kRetry;
}

bool RecordFailedAttempt(int64_t now,
                         int64_t retry_after_seconds,
                         RetryState* state) {
  ++state->attempts;
  if (state->attempts >= kMaxAttempts)
    return false;
  // 15 minutes after the first failure, doubling: at most 15 << 4 minutes
  // before the last try.
  state->next_try = now + (kFirstRetryDelaySeconds << (state->attempts - 1));
  if (retry_after_seconds >= 0) {
    state->hold_until =
        now + std::min(retry_after_seconds, kMaxRetryAfterSeconds);
    state->next_try = std::max(state->next_try, state->hold_until);
  }
  return true;
}

bool MayTryAtStart(const RetryState& state, int64_t now) {
  // A hold further away than any collector may ask for (a clock set back,
  // a record from elsewhere) holds nothing.
  return now >= state.hold_until ||
         state.hold_until - now > kMaxRetryAfterSeconds;
}

bool MayRetryNow(const RetryState& state, int64_t now) {
  return MayTryAtStart(state, now) && now >= state.next_try;
}

std::string FormatRetryState(const RetryState& state) {
  std::string answer = state.last_answer;
  std::replace(answer.begin(), answer.end(), '\n', ' ');
  std::replace(answer.begin(), answer.end(), '\r', ' ');
  return "attempts=" + std::to_string(state.attempts) +
         "\nhold_until=" + std::to_string(state.hold_until) +
         "\nnext_try=" + std::to_string(state.next_try) +
         "\nlast_answer=" + answer + "\n";
}

bool ParseRetryState(const std::string& text, RetryState* state) {
  RetryState parsed;
  int seen = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
      return false;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    int64_t number = 0;
    if (key == "last_answer") {
      parsed.last_answer = value;
    } else if (!ParseNumber(value, &number)) {
      return false;
    } else if (key == "attempts" && number <= kMaxAttempts) {
      parsed.attempts = static_cast<int>(number);
      seen |= 1;
    } else if (key == "hold_until") {
      parsed.hold_until = number;
      seen |= 2;
    } else if (key == "next_try") {
      parsed.next_try = number;
      seen |= 4;
    } else {
      return false;
    }
  }
  if (seen != 7)
    return false;
  *state = parsed;
  return true;
}

}  // namespace app
