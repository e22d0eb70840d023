// The pure parts of sending crash reports: the form, the answers and the
// retries, the settings; and the HTTP stack's reading of URLs.

#include <windows.h>

#include <string>
#include <vector>

#include "app/crash_upload_client_win.h"
#include "app/crash_upload_form.h"
#include "app/crash_upload_schedule.h"
#include "app/crash_upload_settings.h"
#include "gtest/gtest.h"

namespace app {
namespace {

// Pins the exact body: each part opens with "--" and the boundary, a part with a file name adds
// filename and Content-Type headers, its data follows a blank line, and "--boundary--" closes the
// body. A quote, CR and LF in a name or file name come out as %22, %0D and %0A.
TEST(UploadFormTest, WritesEachPartExactly) {
  // The dump's data is built with length 7 so its NUL and CRLF stay in it; the body must carry
  // them unchanged.
  const std::vector<FormPart> parts = {
      {"ver", "", "", "1.0-devel"},
      {"upload_file_minidump", "a.dmp", "application/octet-stream",
       std::string("MDMP\0\r\n", 7)},
      // Quotes and line ends cannot end a name's header.
      {"x\"\r\ny", "we\"ird.log", "text/plain", ""},
  };
  // The seed fixes the boundary, 1234 showing within it, so the body can be compared whole.
  const UploadForm form = BuildMultipartForm(parts, 0x1234);
  const std::string boundary = "----KelvoCrashReport000000000000123400000000";
  EXPECT_EQ("multipart/form-data; boundary=" + boundary, form.content_type);
  EXPECT_EQ(
      "--" + boundary +
          "\r\n"
          "Content-Disposition: form-data; name=\"ver\"\r\n"
          "\r\n"
          "1.0-devel\r\n"
          "--" +
          boundary +
          "\r\n"
          "Content-Disposition: form-data; name=\"upload_file_minidump\"; "
          "filename=\"a.dmp\"\r\n"
          "Content-Type: application/octet-stream\r\n"
          "\r\n" +
          std::string("MDMP\0\r\n", 7) +
          "\r\n"
          "--" +
          boundary +
          "\r\n"
          "Content-Disposition: form-data; name=\"x%22%0D%0Ay\"; "
          "filename=\"we%22ird.log\"\r\n"
          "Content-Type: text/plain\r\n"
          "\r\n"
          "\r\n"
          "--" +
          boundary + "--\r\n",
      form.body);
}

// A dump may hold any bytes, the boundary the seed picks first among
// them: the form then takes another, which occurs nowhere in the parts.
TEST(UploadFormTest, BoundaryOccursInNoPart) {
  const std::string first = "----KelvoCrashReport000000000000007700000000";
  const std::string second = "----KelvoCrashReport000000000000007700000001";
  // The dump holds the seed's first candidate whole and only a 30-character prefix of the second,
  // while the ver part holds the second whole, so neither candidate may be chosen.
  const std::vector<FormPart> parts = {
      {"upload_file_minidump", "a.dmp", "application/octet-stream",
       "MDMP" + first + "--" + second.substr(0, 30)},
      {"ver", "", "", second},
  };
  const UploadForm form = BuildMultipartForm(parts, 0x77);
  // The chosen boundary is whatever follows '=' in the content type.
  const std::string boundary =
      form.content_type.substr(form.content_type.find('=') + 1);
  EXPECT_NE(first, boundary);
  EXPECT_NE(second, boundary);
  // Only absence from every part's data is required, not a particular value.
  for (const FormPart& part : parts)
    EXPECT_EQ(std::string::npos, part.data.find(boundary));
}

TEST(UploadFormTest, ReportPartsNameWhatCollectorsRequire) {
  ReportUpload report;
  report.dump_name = "0a1b-guid-c0000005.dmp";
  report.guid = "0a1b-guid";
  report.fields = {{"ver", "0.9-devel"},
                   {"prod", "Orvane"},
                   {"guid", "a field may not stand in for ours"},
                   {"url-chunk-1", "https://kelvo.test/"}};
  report.dump = "MDMP...";
  struct Case {
    std::string log;
    std::vector<std::string> names;
  };
  // An empty log adds no part; any log adds attachment_debug.log after the dump.
  const Case kCases[] = {
      {"",
       {"ver", "prod", "url-chunk-1", "product", "version", "guid",
        "upload_file_minidump"}},
      {"a line\r\n",
       {"ver", "prod", "url-chunk-1", "product", "version", "guid",
        "upload_file_minidump", "attachment_debug.log"}},
  };
  for (const Case& c : kCases) {
    report.log_tail = c.log;
    const std::vector<FormPart> parts = MakeReportParts(report);
    std::vector<std::string> names;
    for (const FormPart& part : parts)
      names.push_back(part.name);
    EXPECT_EQ(c.names, names);
    // The fixed indexes hold because the three kept fields come first; product and version repeat
    // the prod and ver fields.
    EXPECT_EQ("Orvane", parts[3].data);
    EXPECT_EQ("0.9-devel", parts[4].data);
    EXPECT_EQ("0a1b-guid", parts[5].data);
    EXPECT_EQ("0a1b-guid-c0000005.dmp", parts[6].file_name);
    EXPECT_EQ("MDMP...", parts[6].data);
  }
}

TEST(UploadFormTest, LogTailStartsAtALine) {
  const std::string line(99, 'x');
  std::string log;
  // Each line is 100 bytes with its newline, and the log grows past kLogTailBytes by more than
  // 500.
  while (log.size() <= kLogTailBytes + 500)
    log += line + "\n";
  const std::string tail = LogTail(log);
  EXPECT_LE(tail.size(), kLogTailBytes);
  // Starting at the next whole line drops fewer than 100 bytes below the limit, one line's length.
  EXPECT_GT(tail.size(), kLogTailBytes - 100);
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  EXPECT_EQ(line + "\n", tail.substr(0, 100));
  EXPECT_EQ("short\n", LogTail("short\n"));
  // One line longer than the tail: nothing of it is whole.
  EXPECT_EQ("", LogTail(std::string(kLogTailBytes + 10, 'y')));
}

TEST(UploadScheduleTest, AnswersDecideWhatBecomesOfAReport) {
  struct Case {
    int status;
    UploadOutcome outcome;
  };
  // Beyond the named codes: 100 and 301 wait for another try, and -1 and 700, outside 100..599,
  // count as no answer.
  const Case kCases[] = {
      {200, UploadOutcome::kSent},    {202, UploadOutcome::kSent},
      {0, UploadOutcome::kRetry},     {408, UploadOutcome::kRetry},
      {429, UploadOutcome::kRetry},   {500, UploadOutcome::kRetry},
      {503, UploadOutcome::kRetry},   {100, UploadOutcome::kRetry},
      {-1, UploadOutcome::kRetry},    {700, UploadOutcome::kRetry},
      {301, UploadOutcome::kRetry},   {400, UploadOutcome::kRefused},
      {401, UploadOutcome::kRefused}, {404, UploadOutcome::kRefused},
      {413, UploadOutcome::kRefused},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(c.outcome, ClassifyAnswer(c.status)) << c.status;
}

TEST(UploadScheduleTest, BacksOffDoublingAndGivesUpAfterSixAttempts) {
  const int64_t now = 1800000000;
  RetryState state;
  // kFirstRetryDelaySeconds << (attempts - 1): 900 s, then 1800, up to 14400 s after the fifth
  // failure.
  const int64_t kMinutes[] = {15, 30, 60, 120, 240};
  for (const int64_t minutes : kMinutes) {
    // -1 means no Retry-After, so hold_until stays 0.
    ASSERT_TRUE(RecordFailedAttempt(now, -1, &state));
    EXPECT_EQ(now + minutes * 60, state.next_try);
    EXPECT_EQ(0, state.hold_until);
    EXPECT_FALSE(MayRetryNow(state, state.next_try - 1));
    EXPECT_TRUE(MayRetryNow(state, state.next_try));
    // A new start does not wait for the back-off.
    EXPECT_TRUE(MayTryAtStart(state, now));
  }
  // The sixth failure brings attempts to kMaxAttempts and returns false before any new next_try is
  // set.
  EXPECT_FALSE(RecordFailedAttempt(now, -1, &state));
  EXPECT_EQ(6, state.attempts);
}

TEST(UploadScheduleTest, RetryAfterHoldsBackEvenANewStart) {
  struct Case {
    int64_t retry_after;
    int64_t held_for;
    int64_t next_in;
  };
  // 3600 outlasts the 900 s back-off, so next_try moves out to the hold; 60 does not, so the
  // back-off stands; 0 holds only until now; ten days are cut to kMaxRetryAfterSeconds.
  const Case kCases[] = {
      {3600, 3600, 3600},
      {60, 60, 15 * 60},
      {0, 0, 15 * 60},
      // Capped at a day.
      {10 * 24 * 3600, 24 * 3600, 24 * 3600},
  };
  const int64_t now = 1800000000;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.retry_after);
    RetryState state;
    ASSERT_TRUE(RecordFailedAttempt(now, c.retry_after, &state));
    EXPECT_EQ(now + c.held_for, state.hold_until);
    EXPECT_EQ(now + c.next_in, state.next_try);
    // With no hold, hold_until equals now and a start may try at once; any other hold, being
    // within the cap, refuses a start at now.
    EXPECT_EQ(c.held_for == 0, MayTryAtStart(state, now));
    EXPECT_TRUE(MayTryAtStart(state, now + c.held_for));
  }
  // A hold beyond what any answer asks for (a clock set back) holds nothing.
  RetryState distant;
  // Twice the cap ahead is more than any answer may ask, so MayTryAtStart ignores it.
  distant.hold_until = now + 2 * kMaxRetryAfterSeconds;
  EXPECT_TRUE(MayTryAtStart(distant, now));
}

TEST(UploadScheduleTest, StateRecordsReadBackAndRefuseDamage) {
  RetryState state;
  state.attempts = 3;
  state.hold_until = 1800003600;
  state.next_try = 1800003600;
  state.last_answer = "HTTP 429:\r\nlater";
  RetryState read;
  ASSERT_TRUE(ParseRetryState(FormatRetryState(state), &read));
  EXPECT_EQ(3, read.attempts);
  EXPECT_EQ(state.hold_until, read.hold_until);
  EXPECT_EQ(state.next_try, read.next_try);
  // FormatRetryState turns CR and LF into spaces so the answer stays on its own line: two
  // characters become two spaces.
  EXPECT_EQ("HTTP 429:  later", read.last_answer);

  // In order: no lines, next_try missing, a non-digit value, a minus sign, attempts above
  // kMaxAttempts, an unknown key, 20 digits over the 18-digit limit, and a line without '='.
  const char* const kDamaged[] = {
      "",
      "attempts=1\nhold_until=0\n",
      "attempts=x\nhold_until=0\nnext_try=0\n",
      "attempts=-1\nhold_until=0\nnext_try=0\n",
      "attempts=99\nhold_until=0\nnext_try=0\n",
      "attempts=1\nhold_until=0\nnext_try=0\nother=1\n",
      "attempts=1\nhold_until=99999999999999999999\nnext_try=0\n",
      "\x01\x02garbage",
  };
  for (const char* damaged : kDamaged) {
    RetryState untouched;
    untouched.attempts = 5;
    EXPECT_FALSE(ParseRetryState(damaged, &untouched)) << damaged;
    // attempts still 5 shows a refused record leaves the state untouched.
    EXPECT_EQ(5, untouched.attempts);
  }
}

TEST(UploadSettingsTest, PolicyOverUserOverBuild) {
  struct Case {
    const char* what;
    UploadSettingSources sources;
    UploadSettings settings;
  };
  // Each fixture copies the one before and changes a little: user adds URL and consent,
  // user_declines puts a true build default under the user's false, policy_off and policy_on add
  // the policy value.
  UploadSettingSources build;
  build.build_url = L"https://build.example/";
  UploadSettingSources user = build;
  user.has_user_url = true;
  user.user_url = L"https://user.example/";
  user.has_user_consent = true;
  user.user_consent = true;
  UploadSettingSources user_declines = user;
  user_declines.build_consent = true;
  user_declines.user_consent = false;
  UploadSettingSources policy_off = user;
  policy_off.has_policy = true;
  policy_off.policy_upload = 0;
  UploadSettingSources policy_on = user;
  policy_on.has_policy = true;
  policy_on.policy_upload = 1;
  UploadSettingSources consent_at_install = build;
  consent_at_install.build_consent = true;
  // policy_off drops even the user's URL and consent; policy_on with 1 changes nothing.
  const Case kCases[] = {
      {"nothing set", {}, {L"", false}},
      {"build", build, {L"https://build.example/", false}},
      {"consent at install",
       consent_at_install,
       {L"https://build.example/", true}},
      {"user", user, {L"https://user.example/", true}},
      {"user declines", user_declines, {L"https://user.example/", false}},
      {"policy off", policy_off, {L"", false}},
      {"policy on", policy_on, {L"https://user.example/", true}},
  };
  for (const Case& c : kCases) {
    const UploadSettings settings = ResolveUploadSettings(c.sources);
    EXPECT_EQ(c.settings.url, settings.url) << c.what;
    EXPECT_EQ(c.settings.consent, settings.consent) << c.what;
  }
}

// The URL as WinHTTP reads it decides, so that no spelling can make a
// plain-HTTP URL to another host pass for a loopback one.
TEST(UploadSettingsTest, PlainHttpGoesOnlyToThisMachine) {
  struct Case {
    const wchar_t* url;
    UrlCheck check;
    // Where Wine's WinHttpCrackUrl reads the URL otherwise: it ends an
    // IPv6 literal's host at its first ':' (host "[", port 0), which then
    // is no loopback host; the refusal is the safe side.
    UrlCheck wine_check = check;
  };
  // ntdll exporting wine_get_version marks a run under Wine; each case then expects wine_check,
  // the same as check except for [::1].
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"),
                                   "wine_get_version") != nullptr;
  const Case kCases[] = {
      {L"https://o1.ingest.example/api/5/minidump/?sentry_key=k",
       UrlCheck::kAllowed},
      {L"HTTPS://submit.example:8443/universe/token/minidump",
       UrlCheck::kAllowed},
      {L"http://127.0.0.1:8080/api/1/minidump/", UrlCheck::kAllowed},
      {L"http://localhost/post", UrlCheck::kAllowed},
      {L"http://LocalHost:9/post", UrlCheck::kAllowed},
      {L"http://[::1]:8080/post", UrlCheck::kAllowed, UrlCheck::kNotSecure},
      {L"http://collector.example/api/1/minidump/", UrlCheck::kNotSecure},
      {L"http://127.0.0.1.example/post", UrlCheck::kNotSecure},
      {L"http://127.0.0.1@collector.example/post", UrlCheck::kNotSecure},
      {L"http://10.0.0.1/post", UrlCheck::kNotSecure},
      {L"ftp://collector.example/", UrlCheck::kMalformed},
      {L"collector.example/post", UrlCheck::kMalformed},
      {L"", UrlCheck::kMalformed},
  };
  for (const Case& c : kCases) {
    // The URL is printed with a failure so the case can be told apart.
    EXPECT_EQ(wine ? c.wine_check : c.check, CheckUploadUrl(c.url))
        << testing::PrintToString(std::wstring(c.url));
  }
}

}  // namespace
}  // namespace app
