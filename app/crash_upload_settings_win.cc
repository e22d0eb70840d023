/*
 * Fills UploadSettingSources from the build constants and the user and policy registry keys, then
 * resolves them; WriteUploadConsent stores the user's choice as DWORD 1 or 0.
 */
#include <windows.h>

#include "app/crash_upload_build_settings.h"
#include "app/crash_upload_settings.h"
#include "base/core/registry.h"

namespace app {

UploadSettings ReadUploadSettings() {
  UploadSettingSources sources;
  sources.build_url = kBuildUploadUrl;
  sources.build_consent = kBuildConsentDefault;
  {
    // Scoped so the user key object is gone before the policy key is opened.
    const base::RegistryKey user(HKEY_CURRENT_USER, kUserSettingsKey,
                                 KEY_QUERY_VALUE);
    sources.has_user_url = user.ReadString(kUploadUrlValue, &sources.user_url);
    DWORD consent = 0;
    sources.has_user_consent = user.ReadDword(kConsentValue, &consent);
    sources.user_consent = consent != 0;
  }
  const base::RegistryKey policy(HKEY_LOCAL_MACHINE, kPolicyKey,
                                 KEY_QUERY_VALUE);
  // Starts at 1, the struct's default for policy_upload.
  DWORD upload = 1;
  sources.has_policy = policy.ReadDword(kPolicyUploadValue, &upload);
  sources.policy_upload = upload;
  return ResolveUploadSettings(sources);
}

bool WriteUploadConsent(bool given) {
  base::RegistryKey user(HKEY_CURRENT_USER, kUserSettingsKey, KEY_SET_VALUE);
  return user.WriteDword(kConsentValue, given ? 1 : 0);
}

}  // namespace app
