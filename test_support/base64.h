#ifndef TEST_SUPPORT_BASE64_H_
#define TEST_SUPPORT_BASE64_H_

#include <sodium.h>

#include <string>

// Standard padded base64 through libsodium, for tests and benchmarks that
// make or take apart minisign keys and signatures. Header-only: its users
// link libsodium already.

namespace test_support {

inline std::string Base64(const std::string& bytes) {
  std::string text(
      sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL),
      '\0');
  sodium_bin2base64(text.data(), text.size(),
                    reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // The terminator.
  return text;
}

// The bytes of `text`, or an empty string when it is not base64.
inline std::string Unbase64(const std::string& text) {
  std::string bytes(text.size(), '\0');
  size_t size = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()),
                        bytes.size(), text.data(), text.size(), nullptr, &size,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::string();
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace test_support

#endif  // TEST_SUPPORT_BASE64_H_
