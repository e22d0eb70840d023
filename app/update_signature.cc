/*
 * Parses and checks signature files against a base64 public key using libsodium's Ed25519 and
 * BLAKE2b. A signature file has four lines: an untrusted comment, a base64 line with the
 * algorithm, key id and signature, a trusted comment, and a base64 signature over the signature
 * and trusted comment. UpdateVerifier is used in order: Begin parses the file, matches the key id,
 * checks the trusted comment's signature and reads the version from it. Update takes the program
 * in pieces, and Finish checks the size and the program's signature. UpdateVersion handles
 * four-part dotted versions.
 */
#include "app/update_signature.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "base/core/number_conversions.h"

namespace app {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::string_view kVersionField = "version=";

// Key and signature lines: the algorithm, the key id, then the key or the
// signature.
constexpr size_t kAlgorithmBytes = 2;
// 42 bytes: two for the algorithm, eight for the key id and 32 for the Ed25519 public key.
constexpr size_t kKeyLineBytes = kAlgorithmBytes + 8 + 32;
// 74 bytes: the same two and eight, then the 64-byte signature.
constexpr size_t kSignatureLineBytes = kAlgorithmBytes + 8 + 64;

// Decodes `text` when it is the padded standard base64 of exactly
// `out_size` bytes, with no other characters and no stray bits.
bool DecodeBase64(std::string_view text, uint8_t* out, size_t out_size) {
  // libsodium's length counts a terminating null, hence the minus one. For 42 bytes this gives 57
  // - 1 = 56 characters; for 74 bytes, 101 - 1 = 100.
  const size_t encoded_size =
      sodium_base64_encoded_len(out_size, sodium_base64_VARIANT_ORIGINAL) - 1;
  size_t decoded_size = 0;
  // The text length must match exactly. No characters are ignored, and with no end pointer the
  // decode fails unless it consumes the whole text.
  return text.size() == encoded_size &&
         sodium_base642bin(out, out_size, text.data(), text.size(), nullptr,
                           &decoded_size, nullptr,
                           sodium_base64_VARIANT_ORIGINAL) == 0 &&
         decoded_size == out_size;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr clamps its length, so a text shorter than the prefix simply compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

// Cuts the four lines of a signature file, each without its line end.
bool SplitSignatureFile(std::string_view file,
                        std::array<std::string_view, 4>* lines,
                        std::string* reason) {
  // Only the fourth line may lack a final newline, and only if it is not empty. "a\nb\nc\nd"
  // splits into four lines, while "a\nb\nc\n" fails with "ends after 3 of its 4 lines".
  for (size_t i = 0; i < lines->size(); ++i) {
    const size_t end = file.find('\n');
    if (end == std::string_view::npos &&
        (i + 1 < lines->size() || file.empty())) {
      *reason = "the signature file ends after " + std::to_string(i) +
                " of its 4 lines";
      return false;
    }
    std::string_view line = file.substr(0, end);
    // One trailing CR is dropped, so CRLF files split the same way as LF files.
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    (*lines)[i] = line;
    file.remove_prefix(end == std::string_view::npos ? file.size() : end + 1);
  }
  if (!file.empty()) {
    *reason = "the signature file goes on after its 4 lines";
    return false;
  }
  return true;
}

bool ParseAlgorithm(const uint8_t* bytes,
                    UpdateSignature::Algorithm* algorithm,
                    std::string* reason) {
  // "Ed" marks a signature of the program itself, and "ED" a signature of its BLAKE2b hash.
  if (bytes[0] == 'E' && bytes[1] == 'd') {
    *algorithm = UpdateSignature::Algorithm::kEd25519;
    return true;
  }
  if (bytes[0] == 'E' && bytes[1] == 'D') {
    *algorithm = UpdateSignature::Algorithm::kEd25519OfBlake2b;
    return true;
  }
  *reason = "unknown signature algorithm 0x" +
            base::EncodeHex(bytes, kAlgorithmBytes);
  return false;
}

// Whether `message` is signed by `key` with `signature`.
bool SignatureMatches(const std::array<uint8_t, 64>& signature,
                      const uint8_t* message,
                      size_t size,
                      const UpdateKey& key) {
  // libsodium returns 0 only when the signature verifies for this message and key.
  return crypto_sign_verify_detached(signature.data(), message, size,
                                     key.key.data()) == 0;
}

}  // namespace

std::string KeyIdText(const KeyId& id) {
  // The id is a little-endian number, shown most significant byte first and
  // without leading zeros, as minisign shows it in its key files and
  // messages, so that a vendor can match our log line to their key.
  KeyId reversed;
  // Example: id bytes 34 12 00 00 00 00 00 00 reverse to "0000000000001234", which is shown as
  // "1234". An all-zero id is shown as "0".
  std::reverse_copy(id.begin(), id.end(), reversed.begin());
  const std::string hex = base::EncodeHex(reversed.data(), reversed.size());
  const size_t first = hex.find_first_not_of('0');
  return first == std::string::npos ? "0" : hex.substr(first);
}

bool UpdateKey::Parse(std::string_view line, UpdateKey* key) {
  // Spaces, tabs, CR and LF around the key are trimmed, and an all-blank line fails.
  const size_t first = line.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return false;
  line = line.substr(first, line.find_last_not_of(" \t\r\n") + 1 - first);
  uint8_t bytes[kKeyLineBytes];
  // Keys accept only the "Ed" tag; signatures of both kinds are checked with the same Ed25519 key.
  if (!DecodeBase64(line, bytes, sizeof(bytes)) || bytes[0] != 'E' ||
      bytes[1] != 'd') {
    return false;
  }
  // The decoded bytes are laid out as algorithm, id, key, the same order as on the signature line.
  memcpy(key->id.data(), bytes + kAlgorithmBytes, key->id.size());
  memcpy(key->key.data(), bytes + kAlgorithmBytes + key->id.size(),
         key->key.size());
  return true;
}

bool UpdateVersion::Parse(std::string_view text, UpdateVersion* version) {
  UpdateVersion parsed;
  for (size_t i = 0; i < parsed.parts.size(); ++i) {
    // The first three parts end at a dot, and the last part takes the rest of the text. "1.2.3"
    // fails at its third part because no dot follows it. "1.2.3.4.5" fails at its last part,
    // "4.5", because a dot is not a digit.
    const size_t end =
        i + 1 < parsed.parts.size() ? text.find('.') : text.size();
    // One to five digits: five digits fit a uint32_t with room to spare, and leading zeros pass,
    // so "01" reads as 1.
    if (end == std::string_view::npos || end == 0 || end > 5)
      return false;
    uint32_t value = 0;
    for (const char c : text.substr(0, end)) {
      if (c < '0' || c > '9')
        return false;
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value > 65535)
      return false;
    parsed.parts[i] = value;
    // Steps past the part and its dot; after the last part the text is left empty.
    text.remove_prefix(i + 1 < parsed.parts.size() ? end + 1 : end);
  }
  *version = parsed;
  return true;
}

bool UpdateVersion::FromTrustedComment(std::string_view comment,
                                       UpdateVersion* version) {
  bool found = false;
  UpdateVersion parsed;
  while (!comment.empty()) {
    // Fields are split on single spaces and tabs. Empty fields from repeated separators are
    // skipped because they do not start with "version=".
    const size_t end = comment.find_first_of(" \t");
    const std::string_view field = comment.substr(0, end);
    comment.remove_prefix(end == std::string_view::npos ? comment.size()
                                                        : end + 1);
    if (!StartsWith(field, kVersionField))
      continue;
    // Exactly one version field is allowed: a second one, or one that does not parse, fails the
    // whole comment.
    if (found || !Parse(field.substr(kVersionField.size()), &parsed))
      return false;
    found = true;
  }
  if (found)
    *version = parsed;
  return found;
}

std::string UpdateVersion::ToString() const {
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
         std::to_string(parts[2]) + "." + std::to_string(parts[3]);
}

bool UpdateSignature::Parse(std::string_view file,
                            UpdateSignature* signature,
                            std::string* reason) {
  // Checked before splitting, so an oversized file is refused however it is laid out.
  if (file.size() > kMaxFileBytes) {
    *reason = "the signature file is larger than " +
              std::to_string(kMaxFileBytes) + " bytes";
    return false;
  }
  std::array<std::string_view, 4> lines;
  if (!SplitSignatureFile(file, &lines, reason))
    return false;
  // The subtraction cannot wrap, because it runs only after StartsWith has passed.
  if (!StartsWith(lines[0], kUntrustedPrefix) ||
      lines[0].size() - kUntrustedPrefix.size() > kMaxCommentBytes) {
    *reason = "line 1 of the signature file is not an untrusted comment";
    return false;
  }
  uint8_t bytes[kSignatureLineBytes];
  if (!DecodeBase64(lines[1], bytes, sizeof(bytes))) {
    *reason = "line 2 of the signature file is not base64 of " +
              std::to_string(kSignatureLineBytes) + " bytes";
    return false;
  }
  UpdateSignature parsed;
  if (!ParseAlgorithm(bytes, &parsed.algorithm, reason))
    return false;
  memcpy(parsed.key_id.data(), bytes + kAlgorithmBytes, parsed.key_id.size());
  memcpy(parsed.signature.data(),
         bytes + kAlgorithmBytes + parsed.key_id.size(),
         parsed.signature.size());
  if (!StartsWith(lines[2], kTrustedPrefix) ||
      lines[2].size() - kTrustedPrefix.size() > kMaxCommentBytes) {
    *reason =
        "line 3 of the signature file is not a trusted comment of at "
        "most " +
        std::to_string(kMaxCommentBytes) + " bytes";
    return false;
  }
  // Stored without its prefix, which is the form the global signature covers.
  parsed.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  if (!DecodeBase64(lines[3], parsed.global_signature.data(),
                    parsed.global_signature.size())) {
    *reason = "line 4 of the signature file is not base64 of " +
              std::to_string(parsed.global_signature.size()) + " bytes";
    return false;
  }
  *signature = std::move(parsed);
  return true;
}

// Created only by Begin, for the hashed algorithm. Whether it exists decides whether Update and
// Finish hash the program or keep it whole.
struct UpdateVerifier::Hash {
  crypto_generichash_state state;
};

UpdateVerifier::UpdateVerifier(const UpdateKey& key) : key_(key) {}

UpdateVerifier::~UpdateVerifier() = default;

bool UpdateVerifier::Begin(std::string_view signature_file,
                           std::string* reason) {
  // Picks the fastest implementations for this processor; safe to call
  // again, and from any thread.
  if (sodium_init() < 0) {
    *reason = "the signature library could not start";
    return false;
  }
  if (!UpdateSignature::Parse(signature_file, &signature_, reason))
    return false;
  // Reports both ids so that the log can be matched against the signing key.
  if (signature_.key_id != key_.id) {
    *reason = "signed by key " + KeyIdText(signature_.key_id) +
              ", not by this build's key " + KeyIdText(key_.id);
    return false;
  }
  // The global signature covers the 64 signature bytes followed by the trusted comment, which ties
  // the version in the comment to this signature of the program.
  std::string signed_comment(signature_.signature.begin(),
                             signature_.signature.end());
  signed_comment += signature_.trusted_comment;
  if (!SignatureMatches(signature_.global_signature,
                        reinterpret_cast<const uint8_t*>(signed_comment.data()),
                        signed_comment.size(), key_)) {
    *reason = "the trusted comment does not match its signature";
    return false;
  }
  // The version is read only after the comment's signature has matched.
  if (!UpdateVersion::FromTrustedComment(signature_.trusted_comment,
                                         &version_)) {
    *reason = "the trusted comment names no version (version=a.b.c.d): \"" +
              signature_.trusted_comment + "\"";
    return false;
  }
  if (signature_.algorithm == UpdateSignature::Algorithm::kEd25519OfBlake2b) {
    hash_ = std::make_unique<Hash>();
    // Unkeyed, with the largest output of 64 bytes; Finish checks the signature over that digest.
    crypto_generichash_init(&hash_->state, nullptr, 0,
                            crypto_generichash_BYTES_MAX);
  }
  // Update and Finish refuse to work until this is set.
  begun_ = true;
  return true;
}

bool UpdateVerifier::Update(const uint8_t* data, size_t size) {
  // Once the count has passed kMaxProgramBytes, further calls return false without adding
  // anything, so Verify stops reading. The block that crossed the limit is still counted, which
  // keeps size_ over the limit for Finish.
  if (!begun_ || size_ > kMaxProgramBytes)
    return false;
  size_ += size;
  if (hash_) {
    crypto_generichash_update(&hash_->state, data, size);
  } else if (size_ <= kMaxWholeSignedBytes) {
    whole_.append(reinterpret_cast<const char*>(data), size);
  }
  return size_ <= kMaxProgramBytes;
}

bool UpdateVerifier::Finish(std::string* reason) {
  if (!begun_) {
    *reason = "the signature file was not accepted";
    return false;
  }
  // An empty program is refused before any signature check.
  if (size_ == 0) {
    *reason = "the program is empty";
    return false;
  }
  if (size_ > kMaxProgramBytes) {
    *reason = "the program is larger than " +
              std::to_string(kMaxProgramBytes >> 20) + " MiB";
    return false;
  }
  bool matches = false;
  // Hashed mode: the signature must cover the 64-byte digest of every byte fed in.
  if (hash_) {
    uint8_t digest[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&hash_->state, digest, sizeof(digest));
    matches =
        SignatureMatches(signature_.signature, digest, sizeof(digest), key_);
  } else if (size_ > kMaxWholeSignedBytes) {
    *reason =
        "a signature of the whole program (algorithm \"Ed\") covers "
        "programs of up to " +
        std::to_string(kMaxWholeSignedBytes >> 20) +
        " MiB; sign larger ones with the hashed algorithm";
    return false;
  } else {
    matches = SignatureMatches(signature_.signature,
                               reinterpret_cast<const uint8_t*>(whole_.data()),
                               whole_.size(), key_);
  }
  if (!matches) {
    *reason = "the program does not match its signature";
    return false;
  }
  return true;
}

}  // namespace app
