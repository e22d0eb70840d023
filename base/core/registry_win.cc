/*
 * Wraps the Windows registry API. RegistryKey owns one open key handle and can move it down to
 * subkeys, read and write typed values, and watch the subtree for changes through an event handle.
 * The two walkers open a key for reading and enumerate its values or subkeys from the highest
 * index down. Text reads go through ReadTerminatedText, which zero-fills the caller's buffer and
 * refuses data that fills it without a terminator, so every string handed on ends inside its
 * buffer. The free functions build on these to read one string and to register or remove an
 * in-process COM server's CLSID entries.
 */
#include "base/core/registry.h"

#include <shlwapi.h>

#include <cstring>
#include <cwchar>
#include <limits>

#include "base/core/base_paths.h"
#include "base/core/logging.h"

namespace base {
namespace {

// The access bits that make the key's constructor create rather than open.
constexpr REGSAM kCreatingAccess =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

// ReadString's buffers, in wide units.
constexpr DWORD kStringUnits = 1024;

// Reads the value `name` of `key` into `out`, a buffer of `capacity` wide
// units, and terminates it right after the returned data (an odd last byte
// counts as a unit of its own). `*type` and `*bytes` receive the stored type
// and size. False, with `out` empty, when the value cannot be read or
// needs all of the buffer without ending in a terminator.
bool ReadTerminatedText(HKEY key,
                        const wchar_t* name,
                        wchar_t* out,
                        size_t capacity,
                        DWORD* type,
                        DWORD* bytes) {
  // A zero capacity leaves no room for a terminator. A capacity whose byte count overflows a DWORD
  // cannot be passed as the byte size the registry takes.
  if (capacity == 0 ||
      capacity > std::numeric_limits<DWORD>::max() / sizeof(wchar_t)) {
    return false;
  }
  // Zeroed first, so that whatever the registry returns is followed by
  // zeros and never by what the buffer held before.
  std::wmemset(out, L'\0', capacity);
  *bytes = static_cast<DWORD>(capacity * sizeof(wchar_t));
  // A null key, such as one from a RegistryKey that did not open, fails the same way as a failed
  // query. On return `*bytes` holds the size the registry reported rather than the buffer's size.
  if (!key ||
      RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(out),
                       bytes) != ERROR_SUCCESS) {
    // The registry may have written part of the data before failing, so the first unit is cleared
    // to leave an empty string.
    out[0] = L'\0';
    return false;
  }
  // Rounds the byte count up to whole units. For example, 7 bytes make 4 units, so the odd byte
  // stays in unit 3 and the terminator goes at index 4.
  const size_t units = (size_t{*bytes} + 1) / sizeof(wchar_t);
  // When the data reaches the end of the buffer there is no room to add a terminator, so it is
  // accepted only if it already ends in one. With capacity 4 and 8 bytes, unit 3 must be zero.
  if (units >= capacity && out[capacity - 1] != L'\0') {
    out[0] = L'\0';
    return false;
  }
  if (units < capacity)
    out[units] = L'\0';
  return true;
}

// Counts the subkeys and values of `key` (either pointer may be null).
bool CountEntries(HKEY key, DWORD* subkeys, DWORD* values) {
  // Only the subkey and value counts are requested; every other output of RegQueryInfoKeyW is
  // passed as null.
  return key && RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, subkeys,
                                 nullptr, nullptr, values, nullptr, nullptr,
                                 nullptr, nullptr) == ERROR_SUCCESS;
}

// True when `subkey` of `root` does not exist (as opposed to existing but
// being out of reach).
bool KeyIsMissing(HKEY root, const wchar_t* subkey) {
  HKEY key = nullptr;
  const LONG result = RegOpenKeyExW(root, subkey, 0, KEY_QUERY_VALUE, &key);
  if (result == ERROR_SUCCESS)
    RegCloseKey(key);
  // Only ERROR_FILE_NOT_FOUND counts as missing. A refused open, for instance for lack of rights,
  // returns false, so an unreachable key is not mistaken for an absent one.
  return result == ERROR_FILE_NOT_FOUND;
}

// Opens `folder_key` of `rootkey` for reading and counts its subkeys and
// values (either pointer may be null). On any failure `*key` is null.
bool OpenForWalk(HKEY rootkey,
                 const wchar_t* folder_key,
                 HKEY* key,
                 DWORD* subkeys,
                 DWORD* values) {
  // KEY_READ covers both the count query here and the enumeration the walkers do later.
  if (RegOpenKeyExW(rootkey, folder_key, 0, KEY_READ, key) != ERROR_SUCCESS) {
    *key = nullptr;
    return false;
  }
  // The key is closed again if its counts cannot be read, so a failed walk holds no handle.
  if (!CountEntries(*key, subkeys, values)) {
    RegCloseKey(*key);
    *key = nullptr;
    return false;
  }
  return true;
}

}  // namespace

// `*length` is the capacity of `out` in wide units on entry and, on success, the string's length
// without its terminator. The key is open only for this call and closes when `key` goes out of
// scope.
bool ReadRegistryText(HKEY root,
                      const wchar_t* sub_key,
                      const wchar_t* value_name,
                      wchar_t* out,
                      size_t* length) {
  const RegistryKey key(root, sub_key, KEY_READ);
  DWORD type = REG_NONE;
  DWORD bytes = 0;
  if (!ReadTerminatedText(key.handle(), value_name, out, *length, &type,
                          &bytes)) {
    return false;
  }
  // An empty value, or any type other than REG_SZ (REG_EXPAND_SZ included), is refused, and `out`
  // is emptied so the bytes that were read are not handed on.
  if (bytes == 0 || type != REG_SZ) {
    out[0] = L'\0';
    return false;
  }
  *length = std::wcslen(out);
  return true;
}

// Asks for the value's byte size first, then allocates a buffer to match. `out` is replaced only
// on success.
bool ReadRegistryString(HKEY key,
                        const wchar_t* value_name,
                        std::unique_ptr<wchar_t[]>* out) {
  DWORD size = 0;
  if (RegQueryValueExW(key, value_name, nullptr, nullptr, nullptr, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  // Whole characters for every byte of the value, plus one zero character
  // that survives whatever the value holds.
  const size_t characters = size / sizeof(wchar_t) + size % sizeof(wchar_t) + 1;
  // For example, a value of 7 bytes gives 3 + 1 + 1 = 5 units (10 bytes): room for all 7 bytes
  // plus a zero unit after them. The check keeps the byte size given to the registry within a
  // DWORD.
  if (characters > std::numeric_limits<DWORD>::max() / sizeof(wchar_t))
    return false;
  std::unique_ptr<wchar_t[]> buffer(new wchar_t[characters]);
  DWORD type = REG_NONE;
  DWORD bytes = 0;
  // The value's type is not checked, so data of any type comes back as wide text.
  if (!ReadTerminatedText(key, value_name, buffer.get(), characters, &type,
                          &bytes)) {
    return false;
  }
  *out = std::move(buffer);
  return true;
}

RegistryKey::RegistryKey() = default;

// With no root the key stays empty, and `subkey` must then be null as well.
RegistryKey::RegistryKey(HKEY rootkey, const wchar_t* subkey, REGSAM access) {
  if (!rootkey) {
    CHECK(!subkey);
    return;
  }
  // The answer shows in Valid(): every operation on a key that did not
  // open fails.
  if (access & kCreatingAccess)
    Create(rootkey, subkey, access);
  else
    Open(rootkey, subkey, access);
}

RegistryKey::~RegistryKey() {
  Close();
}

// The disposition, which says whether the key was new or already existed, is discarded.
bool RegistryKey::Create(HKEY rootkey, const wchar_t* subkey, REGSAM access) {
  DWORD disposition = 0;
  return CreateWithDisposition(rootkey, subkey, &disposition, access);
}

// Any key held before is closed first, even when creating fails, so afterwards the object holds
// either the new key or nothing.
bool RegistryKey::CreateWithDisposition(HKEY rootkey,
                                        const wchar_t* subkey,
                                        DWORD* disposition,
                                        REGSAM access) {
  CHECK_OR_RETURN(rootkey && subkey && access && disposition, false);
  Close();
  // REG_OPTION_NON_VOLATILE keeps the key across restarts. `*disposition` receives
  // REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
  if (RegCreateKeyExW(rootkey, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      access, nullptr, &key_, disposition) != ERROR_SUCCESS) {
    key_ = nullptr;
    return false;
  }
  return true;
}

// Unlike Create, this fails when `subkey` does not exist. The previous key is closed first, as in
// CreateWithDisposition.
bool RegistryKey::Open(HKEY rootkey, const wchar_t* subkey, REGSAM access) {
  CHECK_OR_RETURN(rootkey && subkey && access, false);
  Close();
  if (RegOpenKeyExW(rootkey, subkey, 0, access, &key_) != ERROR_SUCCESS) {
    key_ = nullptr;
    return false;
  }
  return true;
}

// Moves this object down to `name`, creating that subkey when absent. The new handle is taken from
// the still-open parent, then the parent is closed and replaced. On failure the parent is closed
// too and the object is left empty, so a chain of these calls stops at the first failure.
bool RegistryKey::CreateSubkey(const wchar_t* name, REGSAM access) {
  CHECK_OR_RETURN(name && access, false);
  HKEY subkey = nullptr;
  const bool created =
      key_ &&
      RegCreateKeyExW(key_, name, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                      nullptr, &subkey, nullptr) == ERROR_SUCCESS;
  // The parent has to stay open until RegCreateKeyExW returns, which is why Close comes only after
  // the call.
  Close();
  key_ = created ? subkey : nullptr;
  return created;
}

// Works like CreateSubkey, but the subkey must already exist.
bool RegistryKey::OpenSubkey(const wchar_t* name, REGSAM access) {
  CHECK_OR_RETURN(name && access, false);
  HKEY subkey = nullptr;
  const bool opened =
      key_ && RegOpenKeyExW(key_, name, 0, access, &subkey) == ERROR_SUCCESS;
  Close();
  key_ = opened ? subkey : nullptr;
  return opened;
}

// Ends any watch first, so the watch event does not outlive the key it was registered on.
void RegistryKey::Close() {
  EndWatch();
  if (key_) {
    RegCloseKey(key_);
    key_ = nullptr;
  }
}

// Returns zero both for an empty key and for a key that is not open or cannot be queried.
DWORD RegistryKey::ValueCount() const {
  DWORD count = 0;
  return CountEntries(key_, nullptr, &count) ? count : 0;
}

// A name of up to 255 units fits the buffer; a longer name makes the call fail. On success `units`
// holds the name's length without its terminator, so exactly the name is copied. `name` may be
// null, which only tests that the index exists.
bool RegistryKey::ValueNameAt(int index, std::wstring* name) const {
  wchar_t buffer[256];
  DWORD units = 256;
  if (!key_ || index < 0 ||
      RegEnumValueW(key_, static_cast<DWORD>(index), buffer, &units, nullptr,
                    nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  if (name)
    name->assign(buffer, units);
  return true;
}

bool RegistryKey::HasValue(const wchar_t* name) const {
  // Passing null data and a null size asks only whether the value exists. A null `name` refers to
  // the key's default value.
  return key_ && RegQueryValueExW(key_, name, nullptr, nullptr, nullptr,
                                  nullptr) == ERROR_SUCCESS;
}

// `*size` is the buffer's byte size on entry and the value's byte size on return; `data` and
// `type` may be null.
bool RegistryKey::ReadRaw(const wchar_t* name,
                          void* data,
                          DWORD* size,
                          DWORD* type) const {
  return key_ &&
         RegQueryValueExW(key_, name, nullptr, type, static_cast<BYTE*>(data),
                          size) == ERROR_SUCCESS;
}

// Reads at most kStringUnits units, terminator included, and longer values fail. REG_EXPAND_SZ
// values have their environment variables expanded, and the expanded result must also fit in
// kStringUnits units.
bool RegistryKey::ReadString(const wchar_t* name, std::wstring* value) const {
  CHECK_OR_RETURN(value, false);
  wchar_t raw[kStringUnits];
  DWORD type = REG_SZ;
  DWORD bytes = 0;
  if (!ReadTerminatedText(key_, name, raw, kStringUnits, &type, &bytes))
    return false;
  if (type == REG_SZ) {
    value->assign(raw);
    return true;
  }
  if (type != REG_EXPAND_SZ)
    return false;
  wchar_t expanded[kStringUnits];
  const DWORD units = ExpandEnvironmentStringsW(raw, expanded, kStringUnits);
  // ExpandEnvironmentStringsW returns the size it needs, terminator included. A result larger than
  // the buffer therefore means the text was cut short, and zero means failure.
  if (units == 0 || units > kStringUnits)
    return false;
  value->assign(expanded);
  return true;
}

// Besides REG_DWORD, this accepts REG_BINARY data of exactly four bytes. A larger value does not
// fit `number` and the read fails; a smaller one fails the size check.
bool RegistryKey::ReadDword(const wchar_t* name, DWORD* value) const {
  CHECK_OR_RETURN(value, false);
  DWORD number = 0;
  DWORD size = sizeof(number);
  DWORD type = REG_DWORD;
  if (!ReadRaw(name, &number, &size, &type) ||
      (type != REG_DWORD && type != REG_BINARY) || size != sizeof(number)) {
    return false;
  }
  *value = number;
  return true;
}

// `data` must not be null, even for a zero size. A null `name` writes the key's default value.
bool RegistryKey::WriteRaw(const wchar_t* name,
                           const void* data,
                           DWORD size,
                           DWORD type) {
  CHECK_OR_RETURN(data, false);
  return key_ &&
         RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data),
                        size) == ERROR_SUCCESS;
}

bool RegistryKey::WriteString(const wchar_t* name, const wchar_t* value) {
  CHECK_OR_RETURN(value, false);
  // The stored size includes the terminator, so "ab" is written as 6 bytes.
  const size_t units = std::wcslen(value) + 1;
  if (units > std::numeric_limits<DWORD>::max() / sizeof(wchar_t))
    return false;
  return WriteRaw(name, value, static_cast<DWORD>(units * sizeof(wchar_t)),
                  REG_SZ);
}

bool RegistryKey::WriteDword(const wchar_t* name, DWORD value) {
  return WriteRaw(name, &value, sizeof(value), REG_DWORD);
}

bool RegistryKey::DeleteSubtree(const wchar_t* name) {
  // SHDeleteKeyW removes `name` together with all its subkeys and values, which RegDeleteKeyW
  // refuses to do for a key that has subkeys.
  return key_ && SHDeleteKeyW(key_, name) == ERROR_SUCCESS;
}

bool RegistryKey::RemoveValue(const wchar_t* value_name) {
  CHECK_OR_RETURN(value_name, false);
  return key_ && RegDeleteValueW(key_, value_name) == ERROR_SUCCESS;
}

// Only one watch may run at a time. The event is manual-reset and starts unsignalled. The
// notification covers the whole subtree (the first TRUE) and is asynchronous (the last TRUE), so
// the call returns at once and the event is set on the first matching change.
bool RegistryKey::BeginWatch() {
  CHECK_OR_RETURN(!watch_event_.is_valid(), false);
  if (!key_)
    return false;
  watch_event_.Set(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!watch_event_.is_valid())
    return false;
  const DWORD filter = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES |
                       REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY;
  if (RegNotifyChangeKeyValue(key_, TRUE, filter, watch_event_.get(), TRUE) !=
      ERROR_SUCCESS) {
    watch_event_.Close();
    return false;
  }
  return true;
}

bool RegistryKey::EndWatch() {
  if (!watch_event_.is_valid())
    return false;
  watch_event_.Close();
  return true;
}

// Polls the event without waiting. Once it has fired the notification is spent, so the event is
// replaced and a new watch is armed; later changes are then reported by the next call.
bool RegistryKey::ChangedSinceWatch() {
  if (!watch_event_.is_valid() ||
      WaitForSingleObject(watch_event_.get(), 0) != WAIT_OBJECT_0) {
    return false;
  }
  watch_event_.Close();
  BeginWatch();
  return true;
}

// Starts at the last value and walks down to index 0. If the key cannot be opened or has no
// values, Valid() is false from the start. Read() loads the first entry at once.
RegistryValueWalker::RegistryValueWalker(HKEY rootkey,
                                         const wchar_t* folder_key) {
  DWORD count = 0;
  if (OpenForWalk(rootkey, folder_key, &key_, nullptr, &count))
    index_ = static_cast<int>(count) - 1;
  Read();
}

RegistryValueWalker::~RegistryValueWalker() {
  if (key_)
    RegCloseKey(key_);
}

bool RegistryValueWalker::Valid() const {
  return key_ && index_ >= 0;
}

void RegistryValueWalker::Advance() {
  // Walking from the highest index down means that deleting the entry just visited leaves the
  // indexes still to come unchanged.
  --index_;
  Read();
}

DWORD RegistryValueWalker::ValueCount() const {
  DWORD count = 0;
  return CountEntries(key_, nullptr, &count) ? count : 0;
}

// Clears the name, data, size and type first, so once the walk has ended they hold nothing from
// the previous entry. An entry whose name or data does not fit the buffers fails to read.
bool RegistryValueWalker::Read() {
  std::memset(name_, 0, sizeof(name_));
  std::memset(value_, 0, sizeof(value_));
  value_size_ = 0;
  type_ = REG_NONE;
  if (!Valid())
    return false;
  DWORD name_units = kNameUnits;
  DWORD value_bytes = kValueBytes;
  if (RegEnumValueW(key_, static_cast<DWORD>(index_), name_, &name_units,
                    nullptr, &type_, reinterpret_cast<BYTE*>(value_),
                    &value_bytes) != ERROR_SUCCESS) {
    // The platform may have written part of the entry before it failed.
    std::memset(name_, 0, sizeof(name_));
    std::memset(value_, 0, sizeof(value_));
    type_ = REG_NONE;
    return false;
  }
  // `value_bytes` now holds the number of bytes written into `value_`.
  value_size_ = value_bytes;
  return true;
}

// Follows the same scheme as RegistryValueWalker, counting and reading subkeys instead of values.
RegistrySubkeyWalker::RegistrySubkeyWalker(HKEY rootkey,
                                           const wchar_t* folder_key) {
  DWORD count = 0;
  if (OpenForWalk(rootkey, folder_key, &key_, &count, nullptr))
    index_ = static_cast<int>(count) - 1;
  Read();
}

RegistrySubkeyWalker::~RegistrySubkeyWalker() {
  if (key_)
    RegCloseKey(key_);
}

bool RegistrySubkeyWalker::Valid() const {
  return key_ && index_ >= 0;
}

void RegistrySubkeyWalker::Advance() {
  --index_;
  Read();
}

DWORD RegistrySubkeyWalker::SubkeyCount() const {
  DWORD count = 0;
  return CountEntries(key_, &count, nullptr) ? count : 0;
}

bool RegistrySubkeyWalker::Read() {
  std::memset(name_, 0, sizeof(name_));
  if (!Valid())
    return false;
  DWORD name_units = kNameUnits;
  // Only the subkey's name is read; a name that does not fit `name_` makes the read fail.
  if (RegEnumKeyExW(key_, static_cast<DWORD>(index_), name_, &name_units,
                    nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    std::memset(name_, 0, sizeof(name_));
    return false;
  }
  return true;
}

// Builds CLSID\{clsid} with the description as its default value, then InprocServer32 beneath it
// with the server path as its default value and Apartment threading. Each CreateSubkey moves `key`
// one level down and closes the level above, so each write lands on the key just made. The chain
// stops at the first failure, which can leave the keys made so far in place.
bool RegisterInprocServer(const wchar_t* clsid,
                          const wchar_t* description,
                          const wchar_t* server_path,
                          HKEY classes_root) {
  CHECK_OR_RETURN(clsid && description && server_path, false);
  RegistryKey key(classes_root, L"CLSID", KEY_WRITE);
  return key.CreateSubkey(clsid, KEY_WRITE) &&
         key.WriteString(nullptr, description) &&
         key.CreateSubkey(L"InprocServer32", KEY_WRITE) &&
         key.WriteString(nullptr, server_path) &&
         key.WriteString(L"ThreadingModel", L"Apartment");
}

// Registers the file path of `module`, lower-cased in place by CharLowerBuffW. An empty path
// fails.
bool RegisterInprocServerModule(const wchar_t* clsid,
                                const wchar_t* description,
                                HMODULE module,
                                HKEY classes_root) {
  std::wstring path = ModuleFilePath(module);
  if (path.empty())
    return false;
  CharLowerBuffW(path.data(), static_cast<DWORD>(path.size()));
  return RegisterInprocServer(clsid, description, path.c_str(), classes_root);
}

// Treats a CLSID that is already absent as success: either the CLSID key itself is missing, or
// deleting the entry fails because it does not exist. Any other failure, such as refused access,
// returns false.
bool UnregisterInprocServer(const wchar_t* clsid, HKEY classes_root) {
  CHECK_OR_RETURN(clsid, false);
  RegistryKey classes;
  if (!classes.Open(classes_root, L"CLSID", KEY_WRITE))
    return KeyIsMissing(classes_root, L"CLSID");
  return classes.DeleteSubtree(clsid) || KeyIsMissing(classes.handle(), clsid);
}

}  // namespace base
