/*
 * Posts a multipart form to a checked URL through WinHTTP, loaded at run time, and reports what
 * came back. PostForm cracks and vets the URL, opens a session (direct for plain HTTP, through the
 * user's proxy otherwise), connects, and opens a POST request guarded by a RequestDeadline timer.
 * It then sends the body, and ReadAnswer collects the status, Retry-After and a bounded body.
 * Every WinHTTP call goes through the function table that Api() fills once per process. Handles
 * are owned by HttpHandle and RequestDeadline, whose destruction order closes the request before
 * its connection and session.
 */
#include "app/crash_upload_client_win.h"

#include <windows.h>

#include <winhttp.h>

#include <atomic>

#include "app/crash_upload_settings.h"
#include "base/core/codepage_conversions.h"
#include "base/time/time.h"

namespace app {
namespace {

constexpr wchar_t kUserAgent[] = L"Kelvo-CrashReporter/1.0";

// WinHTTP, loaded on first use and never unloaded.
struct WinHttp {
  decltype(&::WinHttpOpen) Open = nullptr;
  decltype(&::WinHttpCrackUrl) CrackUrl = nullptr;
  decltype(&::WinHttpConnect) Connect = nullptr;
  decltype(&::WinHttpOpenRequest) OpenRequest = nullptr;
  decltype(&::WinHttpSetTimeouts) SetTimeouts = nullptr;
  decltype(&::WinHttpSetOption) SetOption = nullptr;
  decltype(&::WinHttpSendRequest) SendRequest = nullptr;
  decltype(&::WinHttpReceiveResponse) ReceiveResponse = nullptr;
  decltype(&::WinHttpQueryHeaders) QueryHeaders = nullptr;
  decltype(&::WinHttpReadData) ReadData = nullptr;
  decltype(&::WinHttpCloseHandle) CloseHandle = nullptr;
  decltype(&::WinHttpGetIEProxyConfigForCurrentUser) GetIEProxyConfig = nullptr;
  decltype(&::WinHttpGetProxyForUrl) GetProxyForUrl = nullptr;
  bool loaded = false;
};

template <typename Function>
bool Find(HMODULE module, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(module, name)));
  return *function != nullptr;
}

const WinHttp& Api() {
  // Filled once, on the first call, by the language's thread-safe static initialization; later
  // calls return the same table.
  static const WinHttp api = [] {
    WinHttp loaded;
    // By its full path: the executable's own folder, searched first
    // otherwise, is the user's to write.
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    // A result of MAX_PATH or more is the size the path would need, so the buffer is too small and
    // nothing is loaded.
    if (length == 0 || length >= MAX_PATH)
      return loaded;
    const HMODULE module =
        LoadLibraryW((std::wstring(system, length) + L"\\winhttp.dll").c_str());
    if (!module)
      return loaded;
    // The && chain stops at the first missing export, so `loaded` is true only when all thirteen
    // pointers are set; Crack checks it, and every other use follows a successful Crack.
    loaded.loaded =
        Find(module, "WinHttpOpen", &loaded.Open) &&
        Find(module, "WinHttpCrackUrl", &loaded.CrackUrl) &&
        Find(module, "WinHttpConnect", &loaded.Connect) &&
        Find(module, "WinHttpOpenRequest", &loaded.OpenRequest) &&
        Find(module, "WinHttpSetTimeouts", &loaded.SetTimeouts) &&
        Find(module, "WinHttpSetOption", &loaded.SetOption) &&
        Find(module, "WinHttpSendRequest", &loaded.SendRequest) &&
        Find(module, "WinHttpReceiveResponse", &loaded.ReceiveResponse) &&
        Find(module, "WinHttpQueryHeaders", &loaded.QueryHeaders) &&
        Find(module, "WinHttpReadData", &loaded.ReadData) &&
        Find(module, "WinHttpCloseHandle", &loaded.CloseHandle) &&
        Find(module, "WinHttpGetIEProxyConfigForCurrentUser",
             &loaded.GetIEProxyConfig) &&
        Find(module, "WinHttpGetProxyForUrl", &loaded.GetProxyForUrl);
    return loaded;
  }();
  return api;
}

// Owns one WinHTTP handle.
class HttpHandle {
 public:
  // A null handle is allowed and closes nothing; copying is deleted so each handle has a single
  // owner that closes it.
  explicit HttpHandle(HINTERNET handle = nullptr) : handle_(handle) {}
  HttpHandle(const HttpHandle&) = delete;
  HttpHandle& operator=(const HttpHandle&) = delete;
  ~HttpHandle() {
    if (handle_)
      Api().CloseHandle(handle_);
  }
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_;
};

// A request handle that a timer closes when the whole request's time is
// up: closing it makes the call that waits on it return with an error.
// The closing happens once, by whichever of the timer and the owner gets
// there first.
class RequestDeadline {
 public:
  explicit RequestDeadline(HINTERNET request) : request_(request) {
    // A one-shot timer on the default timer queue fires after kRequestTimeoutMs; if it cannot be
    // created, the request has no overall deadline and is closed only by the destructor.
    if (!CreateTimerQueueTimer(&timer_, nullptr, &Expire, this,
                               kRequestTimeoutMs, 0, WT_EXECUTEONLYONCE)) {
      timer_ = nullptr;
    }
  }
  RequestDeadline(const RequestDeadline&) = delete;
  RequestDeadline& operator=(const RequestDeadline&) = delete;
  ~RequestDeadline() {
    // Waits for a callback that runs meanwhile.
    if (timer_)
      DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
    // Once the timer is gone, Close runs here at most once more, and does nothing when Expire
    // already took the handle.
    Close();
  }
  bool expired() const { return expired_.load(); }

 private:
  static void CALLBACK Expire(void* self, BOOLEAN /*timer_fired*/) {
    // The flag is set before the handle is closed, so a WinHTTP call that fails because of this
    // closing finds expired() already true.
    static_cast<RequestDeadline*>(self)->expired_ = true;
    static_cast<RequestDeadline*>(self)->Close();
  }
  void Close() {
    // exchange takes the handle and leaves null in one step, so the timer thread and the owner
    // never both close it.
    if (const HINTERNET request = request_.exchange(nullptr))
      Api().CloseHandle(request);
  }

  std::atomic<HINTERNET> request_;
  std::atomic<bool> expired_{false};
  HANDLE timer_ = nullptr;
};

struct CrackedUrl {
  INTERNET_SCHEME scheme = INTERNET_SCHEME_HTTP;
  std::wstring scheme_text;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // With the query.
};

bool Crack(const std::wstring& url, CrackedUrl* cracked) {
  if (!Api().loaded || url.empty())
    return false;
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof(parts);
  // A length of -1 with a null pointer asks WinHttpCrackUrl to point each component into `url` and
  // give its length, so the assigns below copy straight from `url`.
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!Api().CrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    return false;
  }
  cracked->scheme = parts.nScheme;
  cracked->scheme_text.assign(parts.lpszScheme, parts.dwSchemeLength);
  cracked->host.assign(parts.lpszHostName, parts.dwHostNameLength);
  cracked->port = parts.nPort;
  cracked->path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  cracked->path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (cracked->path.empty())
    cracked->path = L"/";
  // Any other scheme, or a URL without a host, counts as unreadable, which CheckUploadUrl reports
  // as kMalformed.
  return !cracked->host.empty() && (cracked->scheme == INTERNET_SCHEME_HTTP ||
                                    cracked->scheme == INTERNET_SCHEME_HTTPS);
}

std::string ErrorText(const char* step) {
  // GetLastError must still hold the failing WinHTTP call's code, so callers build this text
  // before making any other call.
  return std::string(step) + " failed with error " +
         std::to_string(GetLastError());
}

// A session that goes through the proxy the user set up: the platform's
// automatic choice where it has one (Windows 8.1 and later); otherwise the
// user's Internet settings, read here, with a proxy named there used as it
// is and an automatic configuration asked per request (`auto_proxy`).
HINTERNET OpenSession(std::wstring* auto_config_url, bool* auto_detect) {
  const WinHttp& api = Api();
  // When this succeeds, `auto_config_url` and `auto_detect` keep the caller's empty and false
  // values, so ApplyAutomaticProxy returns at once.
  if (const HINTERNET session =
          api.Open(kUserAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)) {
    return session;
  }
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user = {};
  std::wstring proxy;
  std::wstring bypass;
  if (api.GetIEProxyConfig(&user)) {
    if (user.lpszProxy)
      proxy = user.lpszProxy;
    if (user.lpszProxyBypass)
      bypass = user.lpszProxyBypass;
    if (user.lpszAutoConfigUrl)
      *auto_config_url = user.lpszAutoConfigUrl;
    *auto_detect = user.fAutoDetect != FALSE;
    // The strings WinHttpGetIEProxyConfigForCurrentUser returns are the caller's to release with
    // GlobalFree, after they were copied above.
    for (wchar_t* text :
         {user.lpszProxy, user.lpszProxyBypass, user.lpszAutoConfigUrl}) {
      if (text)
        GlobalFree(text);
    }
  }
  if (!proxy.empty()) {
    return api.Open(kUserAgent, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                    bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str(),
                    0);
  }
  // No proxy named: the default access type, with any automatic configuration applied per request
  // by ApplyAutomaticProxy.
  return api.Open(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                  WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
}

// Applies an automatic proxy configuration to `request`, when the user's
// settings ask for one and it names a proxy for `url`.
void ApplyAutomaticProxy(HINTERNET session,
                         HINTERNET request,
                         const std::wstring& url,
                         const std::wstring& auto_config_url,
                         bool auto_detect) {
  if (auto_config_url.empty() && !auto_detect)
    return;
  WINHTTP_AUTOPROXY_OPTIONS options = {};
  options.fAutoLogonIfChallenged = TRUE;
  // A configuration script URL takes precedence; detection through DHCP and DNS is used only when
  // the user set none.
  if (!auto_config_url.empty()) {
    options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = auto_config_url.c_str();
  } else {
    options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags =
        WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  WINHTTP_PROXY_INFO proxy = {};
  // When no proxy is found for `url`, the request keeps the session's proxy settings.
  if (!Api().GetProxyForUrl(session, url.c_str(), &options, &proxy))
    return;
  Api().SetOption(request, WINHTTP_OPTION_PROXY, &proxy, sizeof(proxy));
  // The proxy strings GetProxyForUrl filled are the caller's to release with GlobalFree.
  for (wchar_t* text : {proxy.lpszProxy, proxy.lpszProxyBypass}) {
    if (text)
      GlobalFree(text);
  }
}

// The Retry-After header in seconds: a number as it stands, a date as the
// time from now until then (0 when it has passed); -1 without a readable
// one.
int64_t RetryAfterSeconds(HINTERNET request) {
  wchar_t text[64] = {};
  // The size is in bytes and leaves room for a terminator, so a header of more than 63 characters
  // does not fit and reads as -1.
  DWORD size = sizeof(text) - sizeof(wchar_t);
  if (!Api().QueryHeaders(request, WINHTTP_QUERY_RETRY_AFTER,
                          WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                          WINHTTP_NO_HEADER_INDEX)) {
    return -1;
  }
  const std::wstring value(text, size / sizeof(wchar_t));
  // All digits: "120" gives 120, and a ten-digit value gives 999999999 without being parsed.
  if (!value.empty() &&
      value.find_first_not_of(L"0123456789") == std::wstring::npos) {
    // Longer numbers are far beyond the cap the schedule applies anyway.
    return value.size() <= 9 ? _wtoi64(value.c_str()) : 999999999;
  }
  SYSTEMTIME date = {};
  size = sizeof(date);
  FILETIME then = {};
  // Otherwise the same header is asked for again, parsed by WinHTTP as an HTTP date.
  if (!Api().QueryHeaders(
          request, WINHTTP_QUERY_RETRY_AFTER | WINHTTP_QUERY_FLAG_SYSTEMTIME,
          WINHTTP_HEADER_NAME_BY_INDEX, &date, &size,
          WINHTTP_NO_HEADER_INDEX) ||
      !SystemTimeToFileTime(&date, &then)) {
    return -1;
  }
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  const int64_t seconds =
      (base::Time::FromFileTime(then) - base::Time::FromFileTime(now))
          .InSeconds();
  // A date an hour ahead gives 3600; one already past gives 0, so the report may go at once.
  return seconds > 0 ? seconds : 0;
}

void ReadAnswer(HINTERNET request, HttpAnswer* answer) {
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!Api().QueryHeaders(request,
                          WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                          WINHTTP_NO_HEADER_INDEX)) {
    // Without a status the answer stays at 0 with an error, as when nothing came back.
    answer->error = ErrorText("reading the status");
    return;
  }
  answer->status = static_cast<int>(status);
  answer->retry_after_seconds = RetryAfterSeconds(request);
  char buffer[1024];
  DWORD read = 0;
  // The size is checked before each read, so the body can pass the limit by up to 1023 bytes: at
  // 4000 bytes one more read of 1024 makes 5024, cut back to 4096 below. A failed read or a read
  // of 0 bytes (the end of the body) also ends the loop.
  while (answer->body.size() < HttpAnswer::kKeptBodyBytes &&
         Api().ReadData(request, buffer, sizeof(buffer), &read) && read > 0) {
    answer->body.append(buffer, read);
  }
  if (answer->body.size() > HttpAnswer::kKeptBodyBytes)
    answer->body.resize(HttpAnswer::kKeptBodyBytes);
}

}  // namespace

UrlCheck CheckUploadUrl(const std::wstring& url) {
  CrackedUrl cracked;
  // This includes every URL when WinHTTP did not load, since Crack then fails.
  if (!Crack(url, &cracked))
    return UrlCheck::kMalformed;
  return IsAllowedUploadUrl(cracked.scheme_text, cracked.host)
             ? UrlCheck::kAllowed
             : UrlCheck::kNotSecure;
}

HttpAnswer PostForm(const std::wstring& url, const UploadForm& form) {
  HttpAnswer answer;
  CrackedUrl cracked;
  if (!Crack(url, &cracked)) {
    // Crack also fails when WinHTTP did not load, which the error tells apart from an unreadable
    // URL.
    answer.error = Api().loaded ? "the URL cannot be read" : "no WinHTTP";
    return answer;
  }
  if (!IsAllowedUploadUrl(cracked.scheme_text, cracked.host)) {
    answer.error = "plain HTTP to a host other than this machine";
    return answer;
  }
  const WinHttp& api = Api();
  std::wstring auto_config_url;
  bool auto_detect = false;
  // Plain HTTP goes only to this machine, and so never through a proxy:
  // the proxy would carry the report in plain text, and its loopback is
  // not ours.
  const bool direct = cracked.scheme == INTERNET_SCHEME_HTTP;
  const HttpHandle session(
      direct ? api.Open(kUserAgent, WINHTTP_ACCESS_TYPE_NO_PROXY,
                        WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)
             : OpenSession(&auto_config_url, &auto_detect));
  if (!session.get()) {
    answer.error = ErrorText("WinHttpOpen");
    return answer;
  }
  // Name resolution and connecting get kConnectTimeoutMs each; sending and receiving get
  // kRequestTimeoutMs each, inside the overall deadline set up below.
  api.SetTimeouts(session.get(), kConnectTimeoutMs, kConnectTimeoutMs,
                  kRequestTimeoutMs, kRequestTimeoutMs);
  // The port is the URL's or the scheme's default.
  const HttpHandle connection(
      api.Connect(session.get(), cracked.host.c_str(), cracked.port, 0));
  if (!connection.get()) {
    answer.error = ErrorText("WinHttpConnect");
    return answer;
  }
  const HINTERNET request = api.OpenRequest(
      connection.get(), L"POST", cracked.path.c_str(), nullptr,
      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
      cracked.scheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  if (!request) {
    answer.error = ErrorText("WinHttpOpenRequest");
    return answer;
  }
  // Declared after `session` and `connection`, it is destroyed before them, so the request is
  // closed before the handles it depends on; every return from here on closes it through this
  // object.
  RequestDeadline deadline(request);  // Owns the request from here.
  // A followed redirect would send the form again, wherever it points.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  if (!api.SetOption(request, WINHTTP_OPTION_REDIRECT_POLICY, &never,
                     sizeof(never))) {
    answer.error = ErrorText("turning redirects off");
    return answer;
  }
  if (!direct) {
    // For a session on the user's Internet settings, this asks the configuration script or
    // detection for this URL's proxy.
    ApplyAutomaticProxy(session.get(), request, url, auto_config_url,
                        auto_detect);
  }
  const std::wstring headers =
      L"Content-Type: " + base::Utf8ToWide(form.content_type) + L"\r\n";
  // The header length is in characters; the whole body goes as the optional data, with the total
  // length equal to it, so nothing is written afterwards. const_cast is needed because the API
  // takes a non-const pointer.
  if (!api.SendRequest(request, headers.c_str(),
                       static_cast<DWORD>(headers.size()),
                       const_cast<char*>(form.body.data()),
                       static_cast<DWORD>(form.body.size()),
                       static_cast<DWORD>(form.body.size()), 0) ||
      !api.ReceiveResponse(request, nullptr)) {
    // When the deadline closed the handle, the failure is reported as a timeout instead of the
    // WinHTTP error the closing caused.
    answer.error = deadline.expired() ? "no answer within the time limit"
                                      : ErrorText("sending the report");
    return answer;
  }
  // ReadAnswer runs under the same deadline; if it expires while the body is read, the answer
  // keeps what was read until then.
  ReadAnswer(request, &answer);
  return answer;
}

}  // namespace app
