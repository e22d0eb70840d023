#include "app/crash_upload_settings.h"

#include <cwctype>

namespace app {
namespace {

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text)
    c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

}  // namespace

UploadSettings ResolveUploadSettings(const UploadSettingSources& sources) {
  UploadSettings settings;
  if (sources.has_policy && sources.policy_upload == 0)
    return settings;
  settings.url = sources.has_user_url ? sources.user_url : sources.build_url;
  settings.consent =
      sources.has_user_consent ? sources.user_consent : sources.build_consent;
  return settings;
}

bool IsAllowedUploadUrl(const std::wstring& scheme, const std::wstring& host) {
  const std::wstring lower_scheme = Lower(scheme);
  if (lower_scheme == L"https")
    return !host.empty();
  if (lower_scheme != L"http")
    return false;
  const std::wstring lower_host = Lower(host);
  return lower_host == L"127.0.0.1" || lower_host == L"localhost" ||
         lower_host == L"::1" || lower_host == L"[::1]";
}

}  // namespace app
