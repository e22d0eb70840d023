#include "crash_handler/dump_guid_win.h"

#include <ntsecapi.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/core/string_util.h"

namespace crash_handler {
namespace {

// The GUID's 32-bit, two 16-bit and eight byte parts in order, through
// `format`.
void FormatGuid(const wchar_t* format,
                const GUID& guid,
                wchar_t* guid_string,
                size_t size) {
  const std::wstring text = base::FormatString(
      format, static_cast<unsigned int>(guid.Data1), guid.Data2, guid.Data3,
      guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
      guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  base::CopyBounded(guid_string, text.c_str(), size);
}

}  // namespace

GUID RandomGuid() {
  // RtlGenRandom (advapi32's SystemFunction036) rather than UuidCreate:
  // advapi32 is loaded in every process of ours already, while UuidCreate
  // would load rpcrt4.dll and what it needs only for this, and every module
  // loaded makes each dump slower to write.
  GUID guid = {};
  if (!RtlGenRandom(&guid, sizeof(guid))) {
    // Not expected to happen; names must stay distinct all the same.
    static std::atomic<uint32_t> sequence{0};
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    guid.Data1 = ++sequence;
    guid.Data2 = static_cast<uint16_t>(GetCurrentProcessId());
    memcpy(guid.Data4, &now.QuadPart, sizeof(guid.Data4));
  }
  guid.Data3 = static_cast<uint16_t>((guid.Data3 & 0x0FFF) | 0x4000);
  guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
  return guid;
}

void FormatGuidDashed(const GUID& guid, wchar_t (&guid_string)[37]) {
  FormatGuid(L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid,
             guid_string, 37);
}

void FormatGuidCompact(const GUID& guid, wchar_t (&guid_string)[33]) {
  FormatGuid(L"%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", guid, guid_string,
             33);
}

}  // namespace crash_handler
