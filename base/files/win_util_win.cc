/*
 * Wraps Win32 calls for windows, security, the registry and error text behind small helpers that
 * report failure as false or an empty value. Token reads size their buffer with a first query, and
 * SIDs taken from token records are copied or used before that buffer is freed, since they point
 * into it. Subclassing installs a procedure and keeps the replaced one in a window property, so
 * Subclass and Unsubclass pair on the same window and procedure. Window tracking keeps two
 * process-wide maps of creation and destruction places and reports any creation or destruction
 * that skipped a step.
 */
#include "base/files/win_util.h"

#include <aclapi.h>
#include <sddl.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "base/core/logging.h"
#include "base/core/registry.h"
#include "base/core/scoped_handle_win.h"
#include "base/core/singleton.h"
#include "base/core/string_util.h"
#include "base/core/windows_version.h"

namespace base {
namespace {

// The non-client metrics record before Vista, and from Vista on (one more
// field at the end).
constexpr UINT kNonClientMetricsSizeBeforeVista = 500;
constexpr UINT kNonClientMetricsSize = 504;
static_assert(sizeof(NONCLIENTMETRICSW) == kNonClientMetricsSize,
              "the headers must describe the Vista record");

// Property name under which Subclass stores the replaced procedure and OriginalWindowProc reads it
// back.
constexpr wchar_t kOriginalProcProperty[] = L"__ORIGINAL_MESSAGE_HANDLER__";

constexpr wchar_t kUacPolicyKey[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

// Frees memory that the platform allocated with LocalAlloc.
struct LocalMemoryFree {
  // Lets LocalMemory own buffers the system returns, so every early return frees them.
  void operator()(void* memory) const { LocalFree(memory); }
};
template <typename T>
using LocalMemory = std::unique_ptr<T, LocalMemoryFree>;

// Reads one kind of information about this process's token into `out`,
// sized as the platform asks.
bool ReadProcessTokenInformation(TOKEN_INFORMATION_CLASS kind,
                                 std::vector<BYTE>* out) {
  HANDLE raw_token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token))
    return false;
  const OwnedHandle token_scoped(raw_token);
  // The first call, with no buffer, only asks for the size and is expected to fail with
  // ERROR_INSUFFICIENT_BUFFER; any other failure, or a size of zero, ends the read.
  DWORD size = 0;
  if (!GetTokenInformation(token_scoped.get(), kind, nullptr, 0, &size) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return false;
  }
  if (size == 0)
    return false;
  out->assign(size, 0);
  return GetTokenInformation(token_scoped.get(), kind, out->data(), size,
                             &size) != 0;
}

// The current user's SID, copied into a buffer of its own length.
bool CopyCurrentUserSid(std::vector<BYTE>* sid) {
  std::vector<BYTE> token_user;
  if (!ReadProcessTokenInformation(TokenUser, &token_user))
    return false;
  // The SID points into token_user, which is freed on return, hence the copy into the caller's
  // buffer.
  const PSID user_sid =
      reinterpret_cast<const TOKEN_USER*>(token_user.data())->User.Sid;
  if (!user_sid || !IsValidSid(user_sid))
    return false;
  const DWORD length = GetLengthSid(user_sid);
  sid->assign(length, 0);
  return CopySid(length, sid->data(), user_sid) != 0;
}

bool SidText(PSID sid, std::wstring* text) {
  wchar_t* sid_string = nullptr;
  if (!ConvertSidToStringSidW(sid, &sid_string))
    return false;
  // The string is LocalAlloc memory; owned frees it after it is copied into text.
  const LocalMemory<wchar_t> owned(sid_string);
  text->assign(sid_string);
  return true;
}

// Where tracked windows were created and destroyed, keyed by handle.
struct WindowBirthMap : std::map<HWND, tracked_objects::Location> {};
// Two distinct types, so Singleton yields a separate instance for each although both are the same
// kind of map.
struct WindowDeathMap : std::map<HWND, tracked_objects::Location> {};

std::string PlaceText(const tracked_objects::Location& place) {
  std::string text;
  place.Write(true, true, &text);
  return text;
}

}  // namespace

void ReadNonClientMetrics(NONCLIENTMETRICSW* metrics) {
  CHECK_OR_RETURN(metrics, );
  // Static, so the release is checked on the first call only; earlier releases get the 500-byte
  // record they accept.
  static const UINT metrics_size = WindowsRelease() >= WINREL_VISTA
                                       ? kNonClientMetricsSize
                                       : kNonClientMetricsSizeBeforeVista;
  metrics->cbSize = metrics_size;
  const bool success = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS,
                                             metrics_size, metrics, 0) != 0;
  CHECK(success);
}

bool GrantAccessToObject(HANDLE handle,
                         WELL_KNOWN_SID_TYPE known_sid,
                         ACCESS_MASK access) {
  PACL old_dacl = nullptr;
  PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
  // old_dacl points into raw_descriptor, so descriptor must outlive SetEntriesInAclW; it is held
  // until return.
  if (GetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                      nullptr, nullptr, &old_dacl, nullptr,
                      &raw_descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const LocalMemory<void> descriptor(raw_descriptor);

  std::vector<BYTE> sid;
  // For WinSelfSid the process user's actual SID is used, so the entry names this user.
  if (known_sid == WinSelfSid) {
    if (!CopyCurrentUserSid(&sid))
      return false;
  } else {
    // The buffer has room for the largest possible SID; size comes back as the length used.
    DWORD size = SECURITY_MAX_SID_SIZE;
    sid.assign(size, 0);
    if (!CreateWellKnownSid(known_sid, nullptr, sid.data(), &size))
      return false;
  }

  EXPLICIT_ACCESSW new_access = {};
  new_access.grfAccessMode = GRANT_ACCESS;
  new_access.grfAccessPermissions = access;
  new_access.grfInheritance = NO_INHERITANCE;
  new_access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  new_access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid.data());
  PACL raw_new_dacl = nullptr;
  // Merges the one grant entry with the old DACL into a new ACL; the object keeps its old DACL
  // until SetSecurityInfo replaces it.
  if (SetEntriesInAclW(1, &new_access, old_dacl, &raw_new_dacl) !=
      ERROR_SUCCESS) {
    return false;
  }
  const LocalMemory<ACL> new_dacl(raw_new_dacl);
  return SetSecurityInfo(handle, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                         nullptr, nullptr, new_dacl.get(),
                         nullptr) == ERROR_SUCCESS;
}

bool CurrentUserSidText(std::wstring* sid_text) {
  std::vector<BYTE> sid;
  // Stops at the first failure, leaving sid_text untouched.
  return CopyCurrentUserSid(&sid) && SidText(sid.data(), sid_text);
}

bool MakeLogonSessionDacl(PSECURITY_DESCRIPTOR* security_descriptor) {
  std::vector<BYTE> token_groups;
  if (!ReadProcessTokenInformation(TokenGroups, &token_groups))
    return false;
  // The groups follow the count in the buffer, as many as the count says
  // and the buffer holds. The record declares an array of one, so indexing
  // it past the first group would read outside it: each group is copied
  // from the buffer instead.
  constexpr size_t kFirstGroup = offsetof(TOKEN_GROUPS, Groups);
  // A buffer too short for the count has no groups to read.
  if (token_groups.size() < kFirstGroup)
    return false;
  DWORD group_count;
  memcpy(&group_count, token_groups.data(), sizeof(group_count));
  // Bounds the loop by what the buffer really holds: with a count of 4 but room for 3, only 3
  // groups are read.
  const size_t held =
      (token_groups.size() - kFirstGroup) / sizeof(SID_AND_ATTRIBUTES);
  PSID logon_sid = nullptr;
  for (size_t i = 0; i < group_count && i < held; ++i) {
    SID_AND_ATTRIBUTES group;
    memcpy(&group,
           token_groups.data() + kFirstGroup + i * sizeof(SID_AND_ATTRIBUTES),
           sizeof(group));
    // The first group flagged SE_GROUP_LOGON_ID is the logon session's SID; logon_sid still points
    // into token_groups, which lives until return.
    if (group.Attributes & SE_GROUP_LOGON_ID) {
      logon_sid = group.Sid;
      break;
    }
  }
  std::wstring sid_string;
  if (!logon_sid || !SidText(logon_sid, &sid_string))
    return false;
  // One allow entry with all rights (GA), inherited by child objects and containers (OICI); the
  // caller frees the result with LocalFree.
  const std::wstring dacl = L"D:(A;OICI;GA;;;" + sid_string + L")";
  return ConvertStringSecurityDescriptorToSecurityDescriptorW(
             dacl.c_str(), SDDL_REVISION_1, security_descriptor, nullptr) != 0;
}

WNDPROC ReplaceWindowProc(HWND window, WNDPROC procedure) {
  return reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

LONG_PTR SetWindowUserValue(HWND window, LONG_PTR value) {
  return SetWindowLongPtrW(window, GWLP_USERDATA, value);
}

LONG_PTR WindowUserData(HWND window) {
  return GetWindowLongPtrW(window, GWLP_USERDATA);
}

bool HasWindowProc(HWND window, WNDPROC procedure) {
  return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) ==
         procedure;
}

bool Subclass(HWND window, WNDPROC procedure) {
  // Installing the same procedure again is refused, so a repeated call cannot overwrite the kept
  // procedure with the subclass's own.
  if (HasWindowProc(window, procedure))
    return false;
  const WNDPROC previous = ReplaceWindowProc(window, procedure);
  // Every window has a procedure: none back means the window could not be
  // changed (another process's, or gone).
  if (!previous)
    return false;
  // Without the kept procedure the window could never be given back its
  // own; undo instead.
  if (!SetPropW(window, kOriginalProcProperty,
                reinterpret_cast<HANDLE>(previous))) {
    ReplaceWindowProc(window, previous);
    return false;
  }
  return true;
}

bool Unsubclass(HWND window, WNDPROC procedure) {
  if (!HasWindowProc(window, procedure))
    return false;
  const WNDPROC original = OriginalWindowProc(window);
  // Without a kept procedure there is nothing to restore, so the window keeps the given procedure.
  if (!original)
    return false;
  // Afterwards OriginalWindowProc returns null, so a repeated Unsubclass fails.
  RemovePropW(window, kOriginalProcProperty);
  ReplaceWindowProc(window, original);
  return true;
}

WNDPROC OriginalWindowProc(HWND window) {
  return reinterpret_cast<WNDPROC>(GetPropW(window, kOriginalProcProperty));
}

bool ShiftKeyDown() {
  return (GetKeyState(VK_SHIFT) & 0x80) != 0;
}

bool CtrlKeyDown() {
  return (GetKeyState(VK_CONTROL) & 0x80) != 0;
}

bool AltKeyDown() {
  return (GetKeyState(VK_MENU) & 0x80) != 0;
}

std::wstring WindowClassName(HWND window) {
  // Class names are far shorter than the limit; it only keeps a broken
  // answer from growing the buffer for ever.
  constexpr int kMaxCapacity = 1 << 16;
  // Starts at MAX_PATH (260) and doubles: 260, 520 and so on up to 33280, the last size within the
  // limit.
  for (int capacity = MAX_PATH; capacity <= kMaxCapacity; capacity *= 2) {
    std::wstring output(capacity, L'\0');
    // count excludes the terminator, so capacity - 1 means the buffer was full; a 255-unit name in
    // 260 gives 255, below 259, and is returned as is.
    const int count = GetClassNameW(window, output.data(), capacity);
    // Zero means failure, for example a null window, giving an empty name.
    if (count <= 0)
      return std::wstring();
    // A name that filled the buffer may have been cut: read it again with
    // more room.
    if (count < capacity - 1) {
      output.resize(count);
      return output;
    }
  }
  return std::wstring();
}

bool IsUacOn() {
  return IsUacOnAt(HKEY_LOCAL_MACHINE, kUacPolicyKey);
}

bool IsUacOnAt(HKEY root, const wchar_t* key_path) {
  const RegistryKey key(root, key_path, KEY_READ);
  DWORD uac_enabled = 0;
  // A missing key or value, or one that cannot be read as a DWORD, counts as UAC on; only a stored
  // zero turns it off.
  if (!key.ReadDword(L"EnableLUA", &uac_enabled))
    return true;
  return uac_enabled != 0;
}

std::wstring SystemErrorText(DWORD message_id) {
  wchar_t* string_buffer = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and writes its address into
  // string_buffer, hence the pointer-to-pointer cast; length counts characters without the
  // terminator.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, message_id, 0, reinterpret_cast<wchar_t*>(&string_buffer), 0,
      nullptr);
  // Owned before the check so the buffer is freed on both paths.
  const LocalMemory<wchar_t> owned(string_buffer);
  if (length > 0 && string_buffer)
    return std::wstring(string_buffer, length);
  std::wstring formatted_string;
  // %u prints the id unsigned, so 0xE0001234 gives 3758101044 rather than a negative number.
  FormatStringInto(&formatted_string, L"message number %u", message_id);
  return formatted_string;
}

std::wstring LastErrorText() {
  return SystemErrorText(GetLastError());
}

void TrackWindowCreated(const tracked_objects::Location& from_here,
                        HWND window) {
  WindowBirthMap& births = *Singleton<WindowBirthMap>::get();
  WindowDeathMap& deaths = *Singleton<WindowDeathMap>::get();
  const auto birth_iter = births.find(window);
  // Already born: if it also died, the handle is being reused and both entries are cleared; if it
  // never died, its destruction went unreported.
  if (birth_iter != births.end()) {
    births.erase(birth_iter);
    const auto death_iter = deaths.find(window);
    if (death_iter == deaths.end()) {
      NOTREACHED() << "Creation of HWND reported for already tracked HWND. "
                      "The HWND destruction is probably not tracked "
                      "properly. Fix it!";
    } else {
      deaths.erase(death_iter);
    }
  }
  // The erase above is needed because std::map::insert keeps an existing entry, which would leave
  // the old place.
  births.insert({window, from_here});
}

void TrackWindowDestroyed(const tracked_objects::Location& from_here,
                          HWND window) {
  WindowBirthMap& births = *Singleton<WindowBirthMap>::get();
  WindowDeathMap& deaths = *Singleton<WindowDeathMap>::get();
  const auto death_iter = deaths.find(window);
  const auto birth_iter = births.find(window);
  // Already dead: a double delete, logged fatally with the birth place (empty when unknown) and
  // both destruction places, then the old death is dropped so the new one can be stored.
  if (death_iter != deaths.end()) {
    const std::string allocation = birth_iter == births.end()
                                       ? std::string()
                                       : PlaceText(birth_iter->second);
    LOG(FATAL) << "Double delete of an HWND. Please file a bug with info on "
                  "how you got that assertion and the following "
                  "information:\nDouble delete of HWND 0x"
               << FormatString("%0*llX", static_cast<int>(2 * sizeof(HWND)),
                               static_cast<unsigned long long>(
                                   reinterpret_cast<uintptr_t>(window)))
               << "\nAllocated at " << allocation << "\nDeleted first at "
               << PlaceText(death_iter->second) << "\nDeleted again at "
               << PlaceText(from_here);
    deaths.erase(death_iter);
  }
  // Uses the lookup made before any change, so a handle destroyed without ever being created is
  // reported even after a double delete.
  if (birth_iter == births.end()) {
    NOTREACHED() << "Destruction of HWND reported for unknown HWND. The HWND "
                    "construction is probably not tracked properly. Fix it!";
  }
  // Every destruction is recorded, even a reported one, so a further destruction of the same
  // handle is reported as a double delete.
  deaths.insert({window, from_here});
}

}  // namespace base
