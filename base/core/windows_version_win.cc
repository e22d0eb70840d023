/*
 * Reads the platform's version record once, maps its numbers to a release, and serves the release
 * and the service-pack numbers from one function-local static that every caller shares.
 */
#include "base/core/windows_version.h"

#include <windows.h>

#include "base/core/logging.h"

namespace base {
namespace {

// The release and the service pack as the platform reports them.
struct VersionRecord {
  WindowsReleaseId release = WINREL_BEFORE_2000;
  // These stay -1 when GetVersionExW fails, which tells a failed read apart from a system without
  // a service pack (0).
  int service_pack_major = -1;
  int service_pack_minor = -1;
};

VersionRecord ReadVersionRecord() {
  VersionRecord record;
  OSVERSIONINFOEXW info = {};
  // Giving the size of the extended structure makes the call also fill the product type and the
  // service-pack fields.
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)))
    return record;
  record.release = WindowsReleaseFromVersion(
      static_cast<int>(info.dwMajorVersion),
      static_cast<int>(info.dwMinorVersion), info.wProductType);
  record.service_pack_major = info.wServicePackMajor;
  record.service_pack_minor = info.wServicePackMinor;
  return record;
}

// Read on first use; later callers share the answer.
const VersionRecord& CachedVersionRecord() {
  // A function-local static is initialised exactly once, even when several threads arrive first at
  // the same time.
  static const VersionRecord record = ReadVersionRecord();
  return record;
}

}  // namespace

WindowsReleaseId WindowsReleaseFromVersion(int major,
                                           int minor,
                                           int product_type) {
  if (major < 5)
    return WINREL_BEFORE_2000;
  // Major 5: minor 0 is 2000, minor 1 is XP, and any other minor is Server 2003, whatever the
  // product type.
  if (major == 5) {
    if (minor == 0)
      return WINREL_2000;
    return minor == 1 ? WINREL_XP : WINREL_SERVER_2003;
  }
  if (major > 6)
    return WINREL_7;
  // Only major 6 gets here; every minor of a non-workstation is Server 2008, while a workstation
  // with minor 0 is Vista and any later minor, such as 6.3, is 7.
  if (product_type != kWorkstationProductType)
    return WINREL_SERVER_2008;
  return minor == 0 ? WINREL_VISTA : WINREL_7;
}

WindowsReleaseId WindowsRelease() {
  return CachedVersionRecord().release;
}

void ServicePackLevel(int* major, int* minor) {
  // A missing pointer fails the check and returns before either output is written.
  CHECK_OR_RETURN(major && minor, );
  *major = CachedVersionRecord().service_pack_major;
  *minor = CachedVersionRecord().service_pack_minor;
}

}  // namespace base
