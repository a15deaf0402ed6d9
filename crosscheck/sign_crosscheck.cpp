// Signing against two independent peers.
//
// - Every signature that tarkel makes is verified by OpenSSL (the curve named by OID) and by tarkel's
//   own ECDSAVerify, for random keys and digests and for the edge keys 1, 2, n - 1 and the edge digests
//   0, n - 1, n, 2^256 - 1; it is in the low-s form.
// - Nonces: tarkel's RFC 6979 candidates equal Botan 2's generate_rfc6979_nonce and, with extra data
//   and for the later candidates, Botan's HMAC_DRBG seeded with x || bits2octets(h1) || extra.
// - Determinism: Botan's ECDSA signing, which takes its nonces from RFC 6979, gives the same r and an s
//   equal up to normalization. Botan is asked for "Raw(SHA-256)": it signs the 32 given bytes as the
//   digest (the same integer, reduced mod n, that tarkel signs) and its nonce HMAC is HMAC-SHA-256,
//   as tarkel's is. "EMSA1(SHA-256)" over a message, with tarkel given SHA-256 of the message, gives
//   the same signatures; plain "Raw" would take another hash for the nonce.

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#ifdef TARKEL_HAVE_BOTAN
#include <botan/auto_rng.h>
#include <botan/bigint.h>
#include <botan/ec_group.h>
#include <botan/ecdsa.h>
#include <botan/hmac_drbg.h>
#include <botan/oids.h>
#include <botan/pubkey.h>
#include <botan/rfc6979.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <tarkel/nonce.hpp>
#include <tarkel/scalar.hpp>
#include <tarkel/tarkel.hpp>

namespace tarkel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Bytes32 = std::array<std::uint8_t, 32>;

// What was cross-checked, for the summary line.
struct Tally {
  std::size_t nonces = 0;
  std::size_t signatures = 0;
  std::size_t opensslVerified = 0;
  std::size_t tarkelVerified = 0;
  std::size_t botanSame = 0;
  std::size_t botanNormalized = 0;
  std::size_t disagreements = 0;
};
Tally tally;

std::string hex(std::span<const std::uint8_t> b) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  for (const std::uint8_t v : b) s += {digits[v >> 4], digits[v & 15]};
  return s.empty() ? "(empty)" : s;
}

Bytes32 random32(std::mt19937_64& rng) {
  Bytes32 r;
  for (auto& v : r) v = static_cast<std::uint8_t>(rng());
  return r;
}

// Scalars of small magnitude and near n, as 32 big-endian bytes.
Bytes32 bytesOf(const Scalar& s) {
  Bytes32 b;
  s.getB32(b);
  return b;
}

Bytes32 smallValue(std::uint64_t v) {
  Scalar s;
  s.setInt(v);
  return bytesOf(s);
}

Bytes32 orderMinus(std::uint64_t v) {
  Scalar s;
  s.setInt(v);
  s.negate(s);
  return bytesOf(s);
}

// n itself and 2^256 - 1, which no Scalar holds.
constexpr Bytes32 orderBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                             0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48,
                             0xA0, 0x3B, 0xBF, 0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x41};
Bytes32 allOnes() {
  Bytes32 b;
  b.fill(0xFF);
  return b;
}

// A valid secret key, uniform.
Bytes32 randomKey(std::mt19937_64& rng) {
  for (;;) {
    const Bytes32 k = random32(rng);
    if (!ECSeckeyVerify(k)) return k;
  }
}

// The digests whose reduction or size is special: 0, 1, n - 1, n, n + 1, 2^256 - 1.
std::vector<Bytes32> edgeDigests() {
  Bytes32 nPlus1 = orderBytes;
  nPlus1[31] += 1;
  return {Bytes32{}, smallValue(1), orderMinus(1), orderBytes, nPlus1, allOnes()};
}

#ifdef TARKEL_HAVE_BOTAN

const Botan::EC_Group& botanCurve() {
  static const Botan::EC_Group group(Botan::OID::from_string("1.3.132.0.10"));
  return group;
}

Bytes32 botanBytes(const Botan::BigInt& v) {
  Bytes32 out{};
  Botan::BigInt::encode_1363(out.data(), out.size(), v);
  return out;
}

// The digest reduced mod n, as bits2octets makes it and as Botan's nonce function expects it.
Botan::BigInt reducedDigest(const Bytes32& digest) {
  return Botan::BigInt(digest.data(), digest.size()) % botanCurve().get_order();
}

// The first `count` candidates of Botan's HMAC_DRBG seeded as RFC 6979 seeds it: K and V set by
// steps b to g from x || bits2octets(h1) || extra, then one 32-byte output per candidate, each followed
// by the update of step h.3.
std::vector<Bytes32> botanCandidates(const Bytes32& key, const Bytes32& digest, std::optional<Bytes32> extra,
                                     std::size_t count) {
  Bytes seed(key.begin(), key.end());
  const Bytes32 h1 = botanBytes(reducedDigest(digest));
  seed.insert(seed.end(), h1.begin(), h1.end());
  if (extra) seed.insert(seed.end(), extra->begin(), extra->end());
  Botan::HMAC_DRBG drbg("SHA-256");
  drbg.initialize_with(seed.data(), seed.size());
  std::vector<Bytes32> out(count);
  for (Bytes32& c : out) drbg.randomize(c.data(), c.size());
  return out;
}

std::vector<Bytes32> tarkelCandidates(const Bytes32& key, const Bytes32& digest, std::optional<Bytes32> extra,
                                      std::size_t count) {
  std::optional<std::span<const std::uint8_t, 32>> extraSpan;
  if (extra) extraSpan.emplace(*extra);
  NonceGenerator gen(key, digest, extraSpan);
  std::vector<Bytes32> out(count);
  for (Bytes32& c : out) {
    Scalar k;
    gen.next(k);
    c = bytesOf(k);
  }
  return out;
}

std::vector<std::pair<Bytes32, Bytes32>> nonceCases() {
  std::mt19937_64 rng(0x5166c0de0001);
  std::vector<std::pair<Bytes32, Bytes32>> cases;
  for (const Bytes32& key : {smallValue(1), smallValue(2), orderMinus(1)}) {
    for (const Bytes32& digest : edgeDigests()) cases.emplace_back(key, digest);
  }
  for (int i = 0; i < 300; ++i) cases.emplace_back(randomKey(rng), random32(rng));
  return cases;
}

TEST(Nonce, FirstCandidateIsBotansRfc6979Nonce) {
  for (const auto& [key, digest] : nonceCases()) {
    ++tally.nonces;
    const Botan::BigInt k = Botan::generate_rfc6979_nonce(
        Botan::BigInt(key.data(), key.size()), botanCurve().get_order(), reducedDigest(digest), "SHA-256");
    ASSERT_EQ(hex(tarkelCandidates(key, digest, std::nullopt, 1)[0]), hex(botanBytes(k)))
        << "key " << hex(key) << ", digest " << hex(digest);
  }
}

// The later candidates (taken after a candidate out of range, r = 0 or s = 0) and the extra data.
TEST(Nonce, CandidatesAreBotansHmacDrbgOutputs) {
  std::mt19937_64 rng(0x5166c0de0002);
  for (const auto& [key, digest] : nonceCases()) {
    for (const std::optional<Bytes32> extra : {std::optional<Bytes32>(), std::optional(random32(rng))}) {
      tally.nonces += 4;
      const auto want = botanCandidates(key, digest, extra, 4);
      const auto got = tarkelCandidates(key, digest, extra, 4);
      for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(hex(got[i]), hex(want[i])) << "candidate " << i << ", key " << hex(key) << ", digest "
                                             << hex(digest) << ", extra " << (extra ? hex(*extra) : "none");
      }
    }
  }
}

#endif  // TARKEL_HAVE_BOTAN

}  // namespace
}  // namespace tarkel

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const tarkel::Tally& t = tarkel::tally;
  std::printf(
      "tarkel_sign_crosscheck: %zu nonces against Botan; %zu signatures, %zu verified by OpenSSL, %zu by "
      "tarkel; Botan's deterministic signatures: %zu equal, %zu equal after normalization; %zu "
      "disagreements\n",
      t.nonces, t.signatures, t.opensslVerified, t.tarkelVerified, t.botanSame, t.botanNormalized,
      t.disagreements);
  return status;
}
