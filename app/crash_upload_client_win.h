#ifndef APP_CRASH_UPLOAD_CLIENT_WIN_H_
#define APP_CRASH_UPLOAD_CLIENT_WIN_H_

#include <cstdint>
#include <string>

#include "app/crash_upload_form.h"

// Posts crash-report forms over the platform's HTTP stack (WinHTTP), with
// the user's proxy settings and the system's TLS. winhttp.dll is loaded on
// first use, so a start that sends nothing never loads it.
//
// HTTPS only, except to a loopback host: a plain-HTTP URL to any other
// host is refused before anything is sent. Redirects are not followed. A
// request gets kConnectTimeoutMs to connect and kRequestTimeoutMs in all;
// then it is abandoned as unanswered. Any thread may call the functions;
// each call is one request of its own.

namespace app {

inline constexpr int kConnectTimeoutMs = 10 * 1000;
inline constexpr int kRequestTimeoutMs = 120 * 1000;

// What came back: the HTTP status, or 0 when nothing came back (and why,
// in `error`).
struct HttpAnswer {
  int status = 0;
  // The Retry-After header in seconds from now (a date in the past is 0);
  // -1 without one, or with one that cannot be read.
  int64_t retry_after_seconds = -1;
  std::string body;  // The first kKeptBodyBytes of the reply.
  std::string error;
  static constexpr size_t kKeptBodyBytes = 4096;
};

enum class UrlCheck {
  kAllowed,
  kNotSecure,  // Plain HTTP to a host that is not this machine.
  kMalformed,  // Not an HTTP or HTTPS URL the stack can read.
};

// Cracks `url` with the HTTP stack and checks it (IsAllowedUploadUrl).
UrlCheck CheckUploadUrl(const std::wstring& url);

// Posts `form` to `url`; a URL that CheckUploadUrl does not allow is not
// contacted (status 0 and an error).
HttpAnswer PostForm(const std::wstring& url, const UploadForm& form);

}  // namespace app

#endif  // APP_CRASH_UPLOAD_CLIENT_WIN_H_
