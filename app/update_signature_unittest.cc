// The signature check against keys and signatures that the real minisign
// tool made at build time (tools/make_test_signatures.sh), and against
// damaged copies of them.

#include "app/update_signature.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "test_support/base64.h"
#include "test_support/test_files.h"

namespace app {
namespace {

using test_support::Base64;
using test_support::FixturePath;
using test_support::ReadTextFile;
using test_support::Unbase64;

std::string Signed(const wchar_t* name) {
  return ReadTextFile(FixturePath(std::wstring(L"signed_updates\\") + name));
}

// Line `index` (from 0) of a text with "\n" line ends.
std::string Line(const std::string& text, int index) {
  // Skips `index` line ends, starting one past each. The last line needs no "\n": find then gives
  // npos, and substr takes the rest.
  size_t start = 0;
  for (int i = 0; i < index; ++i)
    start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

UpdateKey KeyFromFile(const wchar_t* name) {
  UpdateKey key;
  EXPECT_TRUE(UpdateKey::Parse(Line(Signed(name), 1), &key)) << name;
  return key;
}

// `file` with line `index` replaced by `line`.
std::string WithLine(const std::string& file,
                     int index,
                     const std::string& line) {
  // Rebuilds exactly four lines, each ended by "\n". Anything after the fourth line is dropped,
  // and the result always ends with a line end.
  std::string result;
  for (int i = 0; i < 4; ++i)
    result += (i == index ? line : Line(file, i)) + "\n";
  return result;
}

// `file` with the bytes of its signature line changed at `offset`.
std::string WithSignatureBytes(const std::string& file,
                               size_t offset,
                               const std::string& bytes) {
  // The signature line decodes to 74 bytes: 2 of algorithm, 8 of key id, 64 of signature. Offset 0
  // therefore hits the algorithm, 2 the key id and 10 the signature. The replacement keeps the
  // length, so the line stays base64 of 74 bytes and only the chosen field changes.
  std::string decoded = Unbase64(Line(file, 1));
  decoded.replace(offset, bytes.size(), bytes);
  return WithLine(file, 1, Base64(decoded));
}

std::string Program() {
  return ReadTextFile(FixturePath(L"updater_complete.exe"));
}

// Begin, the whole program in one piece, Finish; the first failure's reason,
// or "" when the program is accepted.
std::string Check(const UpdateKey& key,
                  const std::string& signature_file,
                  const std::string& program) {
  UpdateVerifier verifier(key);
  std::string reason;
  if (!verifier.Begin(signature_file, &reason))
    return reason;
  // Update's answer is ignored: a size limit that is passed is reported by Finish, which this
  // still calls.
  verifier.Update(reinterpret_cast<const uint8_t*>(program.data()),
                  program.size());
  if (!verifier.Finish(&reason))
    return reason;
  return "";
}

TEST(UpdateKeyTest, ParsesTheKeyLineOfMinisignKeysOnly) {
  const std::string file = Signed(L"test.pub");
  UpdateKey key;
  ASSERT_TRUE(UpdateKey::Parse(Line(file, 1), &key));
  // minisign names the key in the public key file's comment.
  EXPECT_EQ(Line(file, 0),
            "untrusted comment: minisign public key " + KeyIdText(key.id));
  // Blanks before the line and a CR LF after it are accepted.
  EXPECT_TRUE(UpdateKey::Parse("  " + Line(file, 1) + "\r\n", &key));

  const std::string line = Line(file, 1);
  std::string not_ed = Unbase64(line);
  // The key line starts with "Ed". Changing byte 1 gives "ED", which names the hashed signature
  // algorithm, not a key type, so Parse must refuse it.
  not_ed[1] = 'D';
  // The case with a blank replaces character 20, so the length stays 56 and only the blank inside
  // makes it invalid.
  const std::string kBad[] = {
      "",
      file,                             // The whole file.
      line.substr(0, line.size() - 4),  // Cut.
      line + "AAAA",                    // Longer.
      "!" + line.substr(1),             // Not base64.
      line.substr(0, 20) + " " + line.substr(21),
      Base64(not_ed),  // Not an Ed25519 key.
  };
  for (const std::string& text : kBad)
    EXPECT_FALSE(UpdateKey::Parse(text, &key)) << text;
}

// The test keys are made anew at every build, so the comparison with
// minisign's own comment above meets a key id with leading zeros only now and
// then; these ids always do.
TEST(UpdateKeyTest, KeyIdTextMatchesMinisignForEveryLeadingByte) {
  struct Case {
    KeyId id;  // Little-endian, as stored in keys and signatures.
    const char* text;
  };
  // Bytes are printed last first. For example, 97 86 CD AB 19 D8 66 F0 reads as F066D819ABCD8697.
  // A trailing 00 byte drops out entirely, and a trailing 06 loses its leading zero digit, giving
  // "6D819ABCD8697".
  const Case kCases[] = {
      {{0x97, 0x86, 0xCD, 0xAB, 0x19, 0xD8, 0x66, 0xF0}, "F066D819ABCD8697"},
      {{0x97, 0x86, 0xCD, 0xAB, 0x19, 0xD8, 0x66, 0x00}, "66D819ABCD8697"},
      {{0x97, 0x86, 0xCD, 0xAB, 0x19, 0xD8, 0x06, 0x00}, "6D819ABCD8697"},
      {{0x01, 0, 0, 0, 0, 0, 0, 0}, "1"},
      {{0, 0, 0, 0, 0, 0, 0, 0}, "0"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(KeyIdText(c.id), c.text);
}

TEST(UpdateVersionTest, FourNumbersComparedInOrder) {
  struct Case {
    const char* text;
    bool valid;
  };
  // The digit limit counts characters, not value. "00001" (five digits) passes, but "000001" fails
  // although it is also 1; 65536 is one over the range.
  const Case kCases[] = {
      {"1.2.3.4", true},
      {"0.0.0.0", true},
      {"65535.0.0.65535", true},
      {"00001.2.3.4", true},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"1..3.4", false},
      {"1.2.3.", false},
      {".1.2.3", false},
      {"65536.0.0.0", false},
      {"000001.2.3.4", false},
      {"1.2.3.4 ", false},
      {"+1.2.3.4", false},
      {"-1.2.3.4", false},
      {"", false},
      {"a.b.c.d", false},
  };
  for (const Case& c : kCases) {
    UpdateVersion version;
    EXPECT_EQ(UpdateVersion::Parse(c.text, &version), c.valid) << c.text;
  }

  UpdateVersion nine, ten, other;
  ASSERT_TRUE(UpdateVersion::Parse("1.0.0.9", &nine));
  ASSERT_TRUE(UpdateVersion::Parse("1.0.0.10", &ten));
  ASSERT_TRUE(UpdateVersion::Parse("0.9.99.99", &other));
  EXPECT_LT(nine, ten);
  EXPECT_LT(other, nine);
  EXPECT_FALSE(ten < ten);
  EXPECT_EQ(ten.ToString(), "1.0.0.10");
}

TEST(UpdateVersionTest, OneVersionFieldInTheTrustedComment) {
  struct Case {
    const char* comment;
    const char* version;  // Null: none accepted.
  };
  const Case kCases[] = {
      {"version=1.2.3.4", "1.2.3.4"},
      {"timestamp:1797175032\tversion=1.2.3.4 file:updatePkg.exe", "1.2.3.4"},
      {"version=1.2.3.4 version=1.2.3.5", nullptr},
      {"version=1.2.3", nullptr},
      {"versions=1.2.3.4", nullptr},
      {"version= 1.2.3.4", nullptr},
      {"timestamp:1797175032\tfile:empty\thashed", nullptr},
      {"", nullptr},
  };
  for (const Case& c : kCases) {
    UpdateVersion version;
    const bool found = UpdateVersion::FromTrustedComment(c.comment, &version);
    EXPECT_EQ(found, c.version != nullptr) << c.comment;
    if (found && c.version) {
      EXPECT_EQ(version.ToString(), c.version);
    }
  }
}

TEST(UpdateSignatureTest, ParsesMinisignFilesAndRefusesDamagedOnes) {
  const std::string file = Signed(L"complete.minisig");
  UpdateSignature signature;
  std::string reason;
  ASSERT_TRUE(UpdateSignature::Parse(file, &signature, &reason)) << reason;
  EXPECT_EQ(signature.algorithm, UpdateSignature::Algorithm::kEd25519OfBlake2b);
  EXPECT_EQ(signature.trusted_comment, "version=1.0.0.2");
  ASSERT_TRUE(UpdateSignature::Parse(Signed(L"complete.legacy.minisig"),
                                     &signature, &reason));
  EXPECT_EQ(signature.algorithm, UpdateSignature::Algorithm::kEd25519);

  // The same four lines with Windows line ends, which Parse must accept too.
  std::string crlf;
  for (int i = 0; i < 4; ++i)
    crlf += Line(file, i) + "\r\n";
  const std::string signature_line = Line(file, 1);
  const std::string global_line = Line(file, 3);
  // The last data character before "==" carries four bits of padding.
  std::string stray_bits = global_line;
  stray_bits[stray_bits.size() - 3] ^= 1;

  struct Case {
    const char* what;
    std::string file;
    const char* reason;  // Null: accepted.
  };
  // Reasons are checked as prefixes (rfind at 0), so Parse may add detail after them.
  const Case kCases[] = {
      {"as made", file, nullptr},
      {"CR LF line ends", crlf, nullptr},
      {"no last line end", file.substr(0, file.size() - 1), nullptr},
      {"empty", "", "the signature file ends after 0 of its 4 lines"},
      {"cut in line 2", file.substr(0, Line(file, 0).size() + 30),
       "the signature file ends after 1 of its 4 lines"},
      {"cut in line 4", file.substr(0, file.size() - 10),
       "line 4 of the signature file is not base64 of 64 bytes"},
      {"a fifth line", file + "more\n",
       "the signature file goes on after its 4 lines"},
      {"a blank line after", file + "\n",
       "the signature file goes on after its 4 lines"},
      {"no untrusted comment", WithLine(file, 0, "a comment"),
       "line 1 of the signature file is not an untrusted comment"},
      {"a character outside base64",
       WithLine(file, 1, "*" + signature_line.substr(1)),
       "line 2 of the signature file is not base64 of 74 bytes"},
      {"a blank inside base64",
       WithLine(file, 1,
                signature_line.substr(0, 50) + " " + signature_line.substr(51)),
       "line 2 of the signature file is not base64 of 74 bytes"},
      {"stray padding bits", WithLine(file, 3, stray_bits),
       "line 4 of the signature file is not base64 of 64 bytes"},
      {"unknown algorithm", WithSignatureBytes(file, 0, "EX"),
       "unknown signature algorithm 0x4558"},
      {"no trusted comment", WithLine(file, 2, "version=1.0.0.2"),
       "line 3 of the signature file is not a trusted comment"},
      {"a trusted comment too long",
       WithLine(file, 2, "trusted comment: " + std::string(2049, 'v')),
       "line 3 of the signature file is not a trusted comment"},
      {"too large",
       WithLine(file, 0, "untrusted comment: " + std::string(8200, 'u')),
       "the signature file is larger than 8192 bytes"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    reason.clear();
    EXPECT_EQ(UpdateSignature::Parse(c.file, &signature, &reason),
              c.reason == nullptr);
    if (c.reason) {
      EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    }
  }
}

TEST(UpdateVerifierTest, AcceptsOnlyTheProgramAsSignedByTheKey) {
  const UpdateKey key = KeyFromFile(L"test.pub");
  const UpdateKey other_key = KeyFromFile(L"other.pub");
  const std::string program = Program();
  ASSERT_FALSE(program.empty());
  const std::string file = Signed(L"complete.minisig");
  std::string changed_program = program;
  changed_program[changed_program.size() / 2] ^= 0x20;
  // Bytes 2 to 9 of the decoded signature line are the key id; byte 10 is the first byte of the
  // signature.
  std::string flipped_key_id = Unbase64(Line(file, 1)).substr(2, 8);
  flipped_key_id[0] ^= 1;
  std::string flipped_signature = Unbase64(Line(file, 1)).substr(10, 1);
  flipped_signature[0] ^= 1;
  const std::string other_key_text = KeyIdText(other_key.id);
  const std::string key_text = KeyIdText(key.id);

  struct Case {
    const char* what;
    const UpdateKey* key;
    std::string signature_file;
    std::string program;
    std::string reason;  // Empty: accepted.
  };
  // A changed signature byte fails at the trusted comment, in Begin, because the global signature
  // covers the signature bytes followed by the comment. The flipped key id is checked only up to
  // "signed by key ".
  const Case kCases[] = {
      {"hashed", &key, file, program, ""},
      {"legacy", &key, Signed(L"complete.legacy.minisig"), program, ""},
      {"another key", &key, Signed(L"complete.other_key.minisig"), program,
       "signed by key " + other_key_text + ", not by this build's key " +
           key_text},
      {"trusting another key", &other_key, file, program,
       "signed by key " + key_text + ", not by this build's key " +
           other_key_text},
      {"a changed key id", &key, WithSignatureBytes(file, 2, flipped_key_id),
       program, "signed by key "},
      {"a changed byte of the program", &key, file, changed_program,
       "the program does not match its signature"},
      {"a changed byte of the legacy-signed program", &key,
       Signed(L"complete.legacy.minisig"), changed_program,
       "the program does not match its signature"},
      {"a cut program", &key, file, program.substr(0, program.size() - 1),
       "the program does not match its signature"},
      {"a changed signature", &key,
       WithSignatureBytes(file, 10, flipped_signature), program,
       "the trusted comment does not match its signature"},
      {"a changed trusted comment", &key,
       WithLine(file, 2, "trusted comment: version=1.0.0.9"), program,
       "the trusted comment does not match its signature"},
      {"no version", &key, Signed(L"complete.no_version.minisig"), program,
       "the trusted comment names no version (version=a.b.c.d): \"built for "
       "the tests\""},
      {"an empty program", &key, Signed(L"empty.minisig"), "",
       "the program is empty"},
      {"an empty program, the signature of another", &key, file, "",
       "the program is empty"},
      {"a legacy-signed program over 64 MiB", &key,
       Signed(L"complete.legacy.minisig"), std::string((64 << 20) + 1, 'x'),
       "a signature of the whole program (algorithm \"Ed\") covers programs "
       "of up to 64 MiB"},
      {"a malformed file", &key, "untrusted comment: x\n", program,
       "the signature file ends after 1 of its 4 lines"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string reason = Check(*c.key, c.signature_file, c.program);
    if (c.reason.empty()) {
      EXPECT_EQ(reason, "");
    } else {
      // Compares the start of the reason, so expected texts may end early.
      EXPECT_EQ(reason.substr(0, c.reason.size()), c.reason) << reason;
    }
  }
}

TEST(UpdateVerifierTest, ReadsTheVersionAndTakesTheProgramInAnyPieces) {
  const UpdateKey key = KeyFromFile(L"test.pub");
  const std::string program = Program();
  struct Case {
    const wchar_t* signature;
    const char* version;
  };
  // Both files sign the same program but carry different versions; the version comes only from the
  // trusted comment.
  const Case kCases[] = {{L"complete.minisig", "1.0.0.2"},
                         {L"complete.legacy.minisig", "1.0.0.3"}};
  for (const Case& c : kCases) {
    // Pieces of 1, of 4095 bytes and of the whole program. 4095 is not a power of two, so piece
    // boundaries fall at varying offsets.
    for (const size_t piece : {size_t{1}, size_t{4095}, program.size()}) {
      SCOPED_TRACE(testing::Message()
                   << c.version << " in pieces of " << piece);
      UpdateVerifier verifier(key);
      std::string reason;
      ASSERT_TRUE(verifier.Begin(Signed(c.signature), &reason)) << reason;
      EXPECT_EQ(verifier.version().ToString(), c.version);
      // The last piece takes what remains. For example, 10000 bytes in pieces of 4095 are fed as
      // 4095, 4095 and 1810.
      for (size_t at = 0; at < program.size(); at += piece) {
        verifier.Update(reinterpret_cast<const uint8_t*>(program.data()) + at,
                        std::min(piece, program.size() - at));
      }
      EXPECT_TRUE(verifier.Finish(&reason)) << reason;
    }
  }
}

// Every byte of the lines that carry the signature matters: changed, it
// makes the file refused. Only the untrusted comment is free.
TEST(UpdateVerifierTest, EveryChangedByteAfterTheUntrustedCommentIsRefused) {
  const UpdateKey key = KeyFromFile(L"test.pub");
  const std::string program = Program();
  for (const wchar_t* name :
       {L"complete.minisig", L"complete.legacy.minisig"}) {
    const std::string file = Signed(name);
    // Bytes from the first "\n" on must all matter, including that line end, since flipping it
    // splits or joins lines.
    const size_t first_line_end = file.find('\n');
    for (size_t at = 0; at < file.size(); ++at) {
      // 0x01 changes the lowest bit; 0x20 toggles the case of ASCII letters and turns blanks into
      // NUL bytes.
      for (const char change : {'\x01', '\x20'}) {
        std::string damaged = file;
        damaged[at] ^= change;
        const std::string reason = Check(key, damaged, program);
        if (at >= first_line_end) {
          EXPECT_NE(reason, "") << "byte " << at << " ^ " << int{change};
        } else if (at >= sizeof("untrusted comment: ") - 1) {
          EXPECT_EQ(reason, "") << "byte " << at << " ^ " << int{change};
        }
      }
    }
  }
}

}  // namespace
}  // namespace app
