#ifndef APP_UPDATE_SIGNATURE_H_
#define APP_UPDATE_SIGNATURE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The signature check of update programs, in minisign's formats, so that a
// vendor signs with the `minisign` tool:
//
//   public key      one line: base64 of "Ed" + 8-byte key id + 32-byte
//                   Ed25519 public key ("RW...");
//   signature file  "untrusted comment: <text>"
//                   base64 of the 2-byte algorithm + 8-byte key id +
//                   64-byte signature
//                   "trusted comment: <text>"
//                   base64 of the 64-byte global signature.
//
// Algorithm "Ed" signs the program's bytes; "ED" signs their BLAKE2b-512
// hash. The global signature signs the 64 signature bytes followed by the
// trusted comment's text, so the comment cannot change without the key.
// Our trusted comment carries the program's version as "version=a.b.c.d".
//
// Everything read from a file is untrusted: the parsers keep to fixed size
// limits and answer false with a reason for anything they do not accept,
// never more. Ed25519 and BLAKE2b are libsodium's. Plain values and a
// verifier used by one thread at a time; nothing here touches files.

namespace app {

using KeyId = std::array<uint8_t, 8>;

// The key id as minisign prints it: upper-case hex, the last byte first,
// without leading zeros (up to 16 digits).
std::string KeyIdText(const KeyId& id);

// A vendor's public key, from the line of its public key file.
struct UpdateKey {
  KeyId id{};
  std::array<uint8_t, 32> key{};

  // Parses the base64 key line ("RW..." with 56 characters); blanks and a
  // line end around it are allowed, nothing else.
  static bool Parse(std::string_view line, UpdateKey* key);
};

// An update program's version: four numbers of 0 to 65535, compared in
// order.
struct UpdateVersion {
  std::array<uint32_t, 4> parts{};

  // Parses "a.b.c.d" (decimal, 1 to 5 digits each).
  static bool Parse(std::string_view text, UpdateVersion* version);
  // The version found as a field "version=a.b.c.d" of a trusted comment,
  // whose fields are separated by blanks or tabs. False when there is no
  // such field, it is malformed, or there are two.
  static bool FromTrustedComment(std::string_view comment,
                                 UpdateVersion* version);

  std::string ToString() const;
  bool operator<(const UpdateVersion& other) const {
    return parts < other.parts;
  }
  bool operator==(const UpdateVersion& other) const {
    return parts == other.parts;
  }
};

// A parsed signature file.
struct UpdateSignature {
  enum class Algorithm {
    kEd25519,           // "Ed": the program's bytes are signed.
    kEd25519OfBlake2b,  // "ED": their BLAKE2b-512 hash is signed.
  };

  Algorithm algorithm = Algorithm::kEd25519OfBlake2b;
  KeyId key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<uint8_t, 64> global_signature{};

  // Size limits of the signature file.
  static constexpr size_t kMaxFileBytes = 8192;
  static constexpr size_t kMaxCommentBytes = 2048;

  // Parses the contents of a signature file: its four lines, each ended by
  // "\n" or "\r\n" (the last one's end may be missing), and nothing after
  // them. On failure `reason` says what is wrong.
  static bool Parse(std::string_view file,
                    UpdateSignature* signature,
                    std::string* reason);
};

// Checks one program against its signature file and a key. Feed it the
// signature file (Begin), then the program's bytes in order (Update), then
// ask for the verdict (Finish); each answers false with a reason once
// anything is wrong, and the program must then not run. A verifier checks
// one program; it is not copyable.
class UpdateVerifier {
 public:
  // Programs above this size are refused: the limit keeps a check within
  // bounded time and memory.
  static constexpr uint64_t kMaxProgramBytes = uint64_t{1} << 30;
  // An "Ed" signature covers the bytes themselves, which must then all be
  // held at once; "ED" needs no more than the hash.
  static constexpr uint64_t kMaxWholeSignedBytes = uint64_t{64} << 20;

  explicit UpdateVerifier(const UpdateKey& key);
  UpdateVerifier(const UpdateVerifier&) = delete;
  UpdateVerifier& operator=(const UpdateVerifier&) = delete;
  ~UpdateVerifier();

  // Parses the signature file and checks what needs no program bytes: the
  // key id, the global signature over the trusted comment, and the
  // version in it.
  bool Begin(std::string_view signature_file, std::string* reason);
  // The next bytes of the program. Answers whether more are wanted: false
  // after Begin has failed, and once the program has passed the size limit
  // (Finish then says so).
  bool Update(const uint8_t* data, size_t size);
  // The verdict on the program's bytes as fed: not empty, within the
  // limits, and signed by the key.
  bool Finish(std::string* reason);

  // The version from the trusted comment; valid once Begin succeeded.
  const UpdateVersion& version() const { return version_; }

 private:
  struct Hash;  // BLAKE2b state, kept out of this header.

  const UpdateKey key_;
  UpdateSignature signature_;
  UpdateVersion version_;
  bool begun_ = false;
  uint64_t size_ = 0;
  std::unique_ptr<Hash> hash_;  // "ED" signatures.
  std::string whole_;           // The bytes of "Ed"-signed programs.
};

}  // namespace app

#endif  // APP_UPDATE_SIGNATURE_H_
