#ifndef APP_CRASH_UPLOAD_SETTINGS_H_
#define APP_CRASH_UPLOAD_SETTINGS_H_

#include <string>

// Where crash reports go and whether the user lets them go.
//
// The collector's URL is a build setting (empty: no uploads), which the
// user's value "UploadUrl" under HKCU\Software\Kelvo\CrashReports
// overrides; an administrator's DWORD "Upload" = 0 under
// HKLM\Software\Policies\Kelvo\CrashReports turns uploads off whatever
// else says. Consent is the user's DWORD "Consent" under the same user
// key, remembered across starts; without one, the build's default
// applies. Reports are kept but not sent until consent is given.
//
// ResolveUploadSettings and IsAllowedUploadUrl are pure; the registry
// functions (crash_upload_settings_win.cc) read and write the keys above.
// Any thread may call any of them.

namespace app {

inline constexpr wchar_t kUserSettingsKey[] = L"Software\\Kelvo\\CrashReports";
inline constexpr wchar_t kPolicyKey[] =
    L"Software\\Policies\\Kelvo\\CrashReports";
inline constexpr wchar_t kUploadUrlValue[] = L"UploadUrl";
inline constexpr wchar_t kConsentValue[] = L"Consent";
inline constexpr wchar_t kPolicyUploadValue[] = L"Upload";

// What the build, the user and the administrator said; a missing value is
// `has_...` false.
struct UploadSettingSources {
  std::wstring build_url;
  bool build_consent = false;
  bool has_user_url = false;
  std::wstring user_url;
  bool has_user_consent = false;
  bool user_consent = false;
  bool has_policy = false;
  unsigned long policy_upload = 1;
};

struct UploadSettings {
  std::wstring url;      // Empty: no uploads.
  bool consent = false;  // Reports may be sent.
};

UploadSettings ResolveUploadSettings(const UploadSettingSources& sources);

// Whether reports may be sent to the URL whose scheme and host are these
// (as the HTTP stack cracked it): HTTPS to any host, plain HTTP to a
// loopback host only (127.0.0.1, ::1, localhost), nothing else.
bool IsAllowedUploadUrl(const std::wstring& scheme, const std::wstring& host);

// The settings in force: the build's, the registry's.
UploadSettings ReadUploadSettings();
// Remembers the user's consent.
bool WriteUploadConsent(bool given);

}  // namespace app

#endif  // APP_CRASH_UPLOAD_SETTINGS_H_
