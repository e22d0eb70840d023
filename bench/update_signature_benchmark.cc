// What checking an update program's signature costs beside the work that
// no check of its bytes can avoid: libsodium's BLAKE2b-512 over the same 50
// MB, in the same run. The program is fed to the verifier in the blocks the
// launcher reads (1 MiB). Both of minisign's algorithms are measured; the
// legacy one signs the bytes themselves, which Ed25519 hashes with SHA-512
// after the verifier has gathered them.
//
// The key and the signature files are made here, with libsodium, in
// minisign's format: a 50 MB signature fixture has no place in the tree.

#include <sodium.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/update_signature.h"
#include "bench/bench_report.h"
#include "benchmark/benchmark.h"
#include "test_support/base64.h"

namespace {

using test_support::Base64;

constexpr size_t kProgramBytes = 50 * 1000 * 1000;
constexpr size_t kBlockBytes = 1 << 20;

std::string Sign(const std::string& message, const unsigned char* secret) {
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()),
                       nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secret);
  return signature;
}

// A program of pseudo-random bytes, a key, and the program's signature
// files for both algorithms.
struct Fixture {
  Fixture() {
    if (sodium_init() < 0)
      std::abort();
    program.resize(kProgramBytes);
    randombytes_buf(program.data(), program.size());
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(public_key, secret_key);
    std::string key_id(8, '\0');
    randombytes_buf(key_id.data(), key_id.size());
    const std::string key_line = Base64(
        "Ed" + key_id +
        std::string(reinterpret_cast<char*>(public_key), sizeof(public_key)));
    if (!app::UpdateKey::Parse(key_line, &key))
      std::abort();

    std::string hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()),
                       hash.size(),
                       reinterpret_cast<const unsigned char*>(program.data()),
                       program.size(), nullptr, 0);
    hashed = SignatureFile("ED", key_id, Sign(hash, secret_key), secret_key);
    legacy = SignatureFile("Ed", key_id, Sign(program, secret_key), secret_key);
  }

  static std::string SignatureFile(const std::string& algorithm,
                                   const std::string& key_id,
                                   const std::string& signature,
                                   const unsigned char* secret_key) {
    const std::string comment = "version=1.0.0.1";
    return "untrusted comment: benchmark\n" +
           Base64(algorithm + key_id + signature) +
           "\ntrusted comment: " + comment + "\n" +
           Base64(Sign(signature + comment, secret_key)) + "\n";
  }

  std::string program;
  app::UpdateKey key;
  std::string hashed;
  std::string legacy;
};

const Fixture& TheFixture() {
  static const Fixture* const fixture = new Fixture;
  return *fixture;
}

void Verify(benchmark::State& state, const std::string& signature_file) {
  const Fixture& fixture = TheFixture();
  const auto* bytes = reinterpret_cast<const uint8_t*>(fixture.program.data());
  for (auto _ : state) {
    app::UpdateVerifier verifier(fixture.key);
    std::string reason;
    bool valid = verifier.Begin(signature_file, &reason);
    for (size_t at = 0; at < kProgramBytes; at += kBlockBytes)
      verifier.Update(bytes + at, std::min(kBlockBytes, kProgramBytes - at));
    valid = valid && verifier.Finish(&reason);
    if (!valid) {
      state.SkipWithError(reason.c_str());
      return;
    }
  }
}

void VerifyHashed(benchmark::State& state) {
  Verify(state, TheFixture().hashed);
}

void VerifyLegacy(benchmark::State& state) {
  Verify(state, TheFixture().legacy);
}

void Blake2b(benchmark::State& state) {
  const Fixture& fixture = TheFixture();
  unsigned char hash[crypto_generichash_BYTES_MAX];
  for (auto _ : state) {
    crypto_generichash(
        hash, sizeof(hash),
        reinterpret_cast<const unsigned char*>(fixture.program.data()),
        fixture.program.size(), nullptr, 0);
    benchmark::DoNotOptimize(hash);
  }
}

BENCHMARK(VerifyHashed)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VerifyLegacy)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Blake2b)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  using bench::Comparison;
  using bench::Figure;
  const std::vector<Comparison> rows = {
      {"verifying a 50 MB program (minisign's hashed signature)",
       "VerifyHashed/real_time", "libsodium's BLAKE2b-512 of the same bytes",
       "Blake2b/real_time", Figure::kMilliseconds, 1, "ratio<=1.2"},
      {"verifying a 50 MB program (minisign's legacy signature)",
       "VerifyLegacy/real_time", "libsodium's BLAKE2b-512 of the same bytes",
       "Blake2b/real_time", Figure::kMilliseconds, 1, "-"},
  };
  return bench::RunAndCompare(argc, argv, rows);
}
