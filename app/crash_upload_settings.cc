/*
 * Resolves the collector URL and consent from build, user and policy values, and judges a URL's
 * scheme and host. A policy value of 0 beats all; otherwise user URL and consent each replace the
 * build's only where present.
 */
#include "app/crash_upload_settings.h"

#include "base/core/string_util.h"

namespace app {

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
  if (base::EqualsLowerAscii(scheme, "https"))
    return !host.empty();
  if (!base::EqualsLowerAscii(scheme, "http"))
    return false;
  // Only localhost is compared without regard to case; ::1 passes with or without brackets.
  return host == L"127.0.0.1" || base::EqualsLowerAscii(host, "localhost") ||
         host == L"::1" || host == L"[::1]";
}

}  // namespace app
