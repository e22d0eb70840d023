/*
 * Registry fixtures for tests. ScopedTestRegistryKey creates a per-process key under
 * HKEY_CURRENT_USER and deletes its tree on destruction. ScopedRegistryRestore records which keys
 * on a path existed and the raw data of chosen values, so its destructor can undo a test's
 * changes. It must therefore be made before the test touches the key.
 */
#include "test_support/test_registry.h"

namespace test_support {

ScopedTestRegistryKey::ScopedTestRegistryKey(const std::wstring& path_part)
    : path_(path_part + L"-" + std::to_wstring(GetCurrentProcessId())) {
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key_,
                      nullptr) != ERROR_SUCCESS) {
    // A null key marks failure: the destructor then deletes nothing, and SetValue returns false.
    key_ = nullptr;
  }
}

ScopedTestRegistryKey::~ScopedTestRegistryKey() {
  if (!key_)
    return;
  RegCloseKey(key_);
  RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
}

bool ScopedTestRegistryKey::SetValue(const wchar_t* name,
                                     DWORD type,
                                     const void* data,
                                     size_t bytes) {
  return key_ &&
         RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data),
                        static_cast<DWORD>(bytes)) == ERROR_SUCCESS;
}

namespace {

bool KeyExists(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

}  // namespace

ScopedRegistryRestore::ScopedRegistryRestore(
    HKEY root,
    const std::wstring& key,
    const std::vector<std::wstring>& values)
    : root_(root), key_(key) {
  // Tests each prefix of `key` from the outermost down. For L"Software\\A\\B" it checks
  // L"Software", then L"Software\\A", then the whole path, where find returns npos and the loop
  // ends.
  for (size_t end = 0; end != std::wstring::npos;) {
    end = key.find(L'\\', end + 1);
    const std::wstring path = key.substr(0, end);
    if (!KeyExists(root, path)) {
      // The first missing prefix is the highest missing key, so deleting its tree later removes
      // everything the test created below it.
      first_missing_ = path;
      break;
    }
  }
  for (const std::wstring& name : values) {
    SavedValue saved;
    saved.name = name;
    DWORD size = 0;
    // The first call only asks for the size. The second reads with RRF_NOEXPAND, so expandable
    // strings are kept unexpanded and restored exactly. The final resize trims to the size
    // actually read.
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_ANY, &saved.type,
                     nullptr, &size) == ERROR_SUCCESS) {
      saved.data.resize(size);
      saved.present = RegGetValueW(root, key.c_str(), name.c_str(),
                                   RRF_RT_ANY | RRF_NOEXPAND, &saved.type,
                                   saved.data.data(), &size) == ERROR_SUCCESS;
      saved.data.resize(size);
    }
    // Values that were absent stay marked not present, so the destructor deletes them.
    values_.push_back(saved);
  }
}

ScopedRegistryRestore::~ScopedRegistryRestore() {
  // Deleting the missing ancestor removes the key and all its values, so there is nothing left to
  // restore.
  if (!first_missing_.empty()) {
    RegDeleteTreeW(root_, first_missing_.c_str());
    return;
  }
  HKEY key = nullptr;
  // If the key can no longer be opened, no values are restored.
  if (RegOpenKeyExW(root_, key_.c_str(), 0, KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  for (const SavedValue& value : values_) {
    if (value.present) {
      RegSetValueExW(key, value.name.c_str(), 0, value.type, value.data.data(),
                     static_cast<DWORD>(value.data.size()));
    } else {
      RegDeleteValueW(key, value.name.c_str());
    }
  }
  RegCloseKey(key);
}

}  // namespace test_support
