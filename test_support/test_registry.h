#ifndef TEST_SUPPORT_TEST_REGISTRY_H_
#define TEST_SUPPORT_TEST_REGISTRY_H_

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace test_support {

// A registry key of one test under HKEY_CURRENT_USER: created when the
// holder is made, deleted with everything in it when the holder goes away.
// Its path is the given one followed by "-" and the process id: test
// programs run side by side (both architectures share one registry), and
// no two of them may write into one key. Used from one thread.
class ScopedTestRegistryKey {
 public:
  // `path_part` is relative to HKEY_CURRENT_USER; `path()` is the key made.
  explicit ScopedTestRegistryKey(const std::wstring& path_part);
  ScopedTestRegistryKey(const ScopedTestRegistryKey&) = delete;
  ScopedTestRegistryKey& operator=(const ScopedTestRegistryKey&) = delete;
  ~ScopedTestRegistryKey();

  // The open key, or null when it could not be created.
  HKEY get() const { return key_; }
  const std::wstring& path() const { return path_; }

  // Stores the first `bytes` bytes of `data` as the value `name`, of
  // registry type `type`: callers choose whether a string carries its
  // terminator.
  bool SetValue(const wchar_t* name,
                DWORD type,
                const void* data,
                size_t bytes);

 private:
  const std::wstring path_;
  HKEY key_ = nullptr;
};

// Puts a key of the product back as the test found it: the key `key`
// (below `root`) and its values `values`. Keys the test made on the way
// to it are deleted with everything in them, values it changed or added
// are restored or removed. Tests that change the product's own keys hold
// one for each. Used from one thread.
class ScopedRegistryRestore {
 public:
  ScopedRegistryRestore(HKEY root,
                        const std::wstring& key,
                        const std::vector<std::wstring>& values);
  ScopedRegistryRestore(const ScopedRegistryRestore&) = delete;
  ScopedRegistryRestore& operator=(const ScopedRegistryRestore&) = delete;
  ~ScopedRegistryRestore();

 private:
  struct SavedValue {
    std::wstring name;
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> data;
  };

  const HKEY root_;
  const std::wstring key_;
  // The highest key on the way to `key_` that was missing; empty when
  // `key_` existed.
  std::wstring first_missing_;
  std::vector<SavedValue> values_;
};

}  // namespace test_support

#endif  // TEST_SUPPORT_TEST_REGISTRY_H_
