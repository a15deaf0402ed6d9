// SPDX-License-Identifier: MIT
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
//   the same signatures; plain "Raw" would take another hash for the nonce. Digests of n or more are
//   the one difference (Botan's nonce is taken over the unreduced digest), asserted as such below.

// The EC_KEY form of a key and ECDSA_do_verify are deprecated in OpenSSL 3 but are still the direct
// form of "verify this signature on this digest".
#define OPENSSL_SUPPRESS_DEPRECATED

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
#include <tarkel/sha256.hpp>
#include <tarkel/tarkel.hpp>

#include "openssl_support.hpp"

namespace tarkel {
namespace {

using crosscheck::bnBytes;
using crosscheck::Bytes;
using crosscheck::Bytes32;
using crosscheck::curveNid;
using crosscheck::hex;
using crosscheck::Owned;
using crosscheck::require;

// What was cross-checked, for the summary line.
struct Tally {
  std::size_t nonces = 0;
  std::size_t signatures = 0;
  std::size_t opensslVerified = 0;
  std::size_t tarkelVerified = 0;
  std::size_t botanSame = 0;
  std::size_t botanNormalized = 0;
  std::size_t botanUnreducedDigest = 0;
  std::size_t disagreements = 0;
};
Tally tally;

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

// OpenSSL's key for a secret, its public point derived by OpenSSL itself.
Owned<EC_KEY> opensslKey(const Bytes32& secret) {
  Owned<EC_KEY> key(EC_KEY_new_by_curve_name(curveNid()));
  require(key != nullptr, "the curve is not available");
  const EC_GROUP* group = EC_KEY_get0_group(key.get());
  const Owned<BIGNUM> k = bnBytes(secret);
  const Owned<EC_POINT> pub(EC_POINT_new(group));
  require(pub && EC_POINT_mul(group, pub.get(), k.get(), nullptr, nullptr, nullptr) == 1, "EC_POINT_mul");
  require(EC_KEY_set_private_key(key.get(), k.get()) == 1 && EC_KEY_set_public_key(key.get(), pub.get()) == 1,
          "EC_KEY_set");
  return key;
}

// OpenSSL's verdict on sig over digest, the digest passed as it is.
bool opensslVerifies(const EC_KEY* key, const ECDSASignature& sig, const Bytes32& digest) {
  Owned<ECDSA_SIG> s(ECDSA_SIG_new());
  require(s != nullptr, "ECDSA_SIG_new");
  Owned<BIGNUM> r = bnBytes(std::span(sig.data).first<32>()), sv = bnBytes(std::span(sig.data).last<32>());
  require(ECDSA_SIG_set0(s.get(), r.get(), sv.get()) == 1, "ECDSA_SIG_set0");
  (void)r.release(), (void)sv.release();
  const int verdict =
      ECDSA_do_verify(digest.data(), static_cast<int>(digest.size()), s.get(), const_cast<EC_KEY*>(key));
  ERR_clear_error();
  return verdict == 1;
}

// Whether s <= (n-1)/2, by OpenSSL's integers.
bool isLowS(const ECDSASignature& sig) {
  const Owned<BIGNUM> s = bnBytes(std::span(sig.data).last<32>()), n = bnBytes(orderBytes);
  require(BN_rshift1(n.get(), n.get()) == 1, "BN_rshift1");
  return BN_cmp(s.get(), n.get()) <= 0;
}

const Context* signingContext() {
  static const std::unique_ptr<Context> ctx = ContextCreate(ContextSign);
  return ctx.get();
}

// Signs with tarkel and puts the signature to OpenSSL and to ECDSAVerify; returns it.
ECDSASignature signAndCheck(const Bytes32& secret, const Bytes32& digest, std::optional<Bytes32> extra) {
  ECDSASignature sig;
  const std::error_code ec = extra ? ECDSASign(signingContext(), sig, digest, secret, *extra)
                                   : ECDSASign(signingContext(), sig, digest, secret);
  const std::string what = "key " + hex(secret) + ", digest " + hex(digest) + ", extra " +
                           (extra ? hex(*extra) : std::string("none"));
  if (ec) {
    ADD_FAILURE() << ec.message() << " for " << what;
    return sig;
  }
  ++tally.signatures;
  EXPECT_TRUE(isLowS(sig)) << what;
  if (opensslVerifies(opensslKey(secret).get(), sig, digest)) {
    ++tally.opensslVerified;
  } else {
    ++tally.disagreements;
    ADD_FAILURE() << "OpenSSL refuses " << hex(sig.data) << " by " << what;
  }
  PublicKey pub;
  EXPECT_FALSE(ECPubkeyCreate(pub, secret));
  if (const std::error_code vec = ECDSAVerify(ContextStatic, sig, digest, pub); !vec) {
    ++tally.tarkelVerified;
  } else {
    ++tally.disagreements;
    ADD_FAILURE() << "ECDSAVerify: " << vec.message() << " for " << hex(sig.data) << " by " << what;
  }
  return sig;
}

std::vector<Bytes32> edgeKeys() { return {smallValue(1), smallValue(2), orderMinus(1)}; }

TEST(Sign, SignaturesVerifyWithOpensslAndTarkel) {
  std::mt19937_64 rng(0x5166c0de0003);
  for (const Bytes32& key : edgeKeys()) {
    for (const Bytes32& digest : edgeDigests()) {
      (void)signAndCheck(key, digest, std::nullopt);
      (void)signAndCheck(key, digest, random32(rng));
    }
  }
  for (int i = 0; i < 1000; ++i) {
    const Bytes32 key = randomKey(rng), digest = random32(rng);
    (void)signAndCheck(key, digest, i % 2 == 0 ? std::nullopt : std::optional(random32(rng)));
    if (HasFailure()) return;
  }
}

// Extra entropy gives another signature, each verifying, and the same extra entropy the same one.
TEST(Sign, ExtraEntropyChangesTheSignature) {
  std::mt19937_64 rng(0x5166c0de0004);
  for (int i = 0; i < 100; ++i) {
    const Bytes32 key = i < 3 ? edgeKeys()[static_cast<std::size_t>(i)] : randomKey(rng);
    const Bytes32 digest = random32(rng), extra1 = random32(rng);
    Bytes32 extra2 = extra1;
    extra2[static_cast<std::size_t>(i) % 32] ^= static_cast<std::uint8_t>(1u << (i % 8));
    const ECDSASignature plain = signAndCheck(key, digest, std::nullopt);
    const ECDSASignature with1 = signAndCheck(key, digest, extra1);
    const ECDSASignature with2 = signAndCheck(key, digest, extra2);
    EXPECT_NE(plain.data, with1.data);
    EXPECT_NE(plain.data, with2.data);
    EXPECT_NE(with1.data, with2.data);
    EXPECT_EQ(signAndCheck(key, digest, extra1).data, with1.data);
    EXPECT_EQ(signAndCheck(key, digest, std::nullopt).data, plain.data);
  }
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
  for (int i = 0; i < 300; ++i) {
    const Bytes32 key = randomKey(rng);  // drawn in this order whatever the compiler
    cases.emplace_back(key, random32(rng));
  }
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

// Botan's deterministic signature against tarkel's: the same r, and s equal or n - s (Botan keeps the
// s it computes; tarkel returns the low one).
void expectSameAsBotan(const Bytes32& secret, const Bytes32& digest, const Bytes& botanSig,
                       const std::string& what) {
  const ECDSASignature ours = signAndCheck(secret, digest, std::nullopt);
  ASSERT_EQ(botanSig.size(), 64u) << what;
  ECDSASignature theirs, normalized;
  std::copy(botanSig.begin(), botanSig.end(), theirs.data.begin());
  const bool flipped = ECDSASignatureNormalize(normalized, theirs);
  EXPECT_EQ(hex(std::span(theirs.data).first<32>()), hex(std::span(ours.data).first<32>())) << "r, " << what;
  if (normalized.data == ours.data) {
    ++(flipped ? tally.botanNormalized : tally.botanSame);
  } else {
    ++tally.disagreements;
    ADD_FAILURE() << "Botan " << hex(theirs.data) << ", tarkel " << hex(ours.data) << ", " << what;
  }
}

// r of the signature whose nonce is Botan's generate_rfc6979_nonce over h as given: x(kG) mod n.
Bytes32 botanR(const Bytes32& secret, const Botan::BigInt& h) {
  Botan::AutoSeeded_RNG rng;
  std::vector<Botan::BigInt> ws;
  const Botan::BigInt& n = botanCurve().get_order();
  const Botan::BigInt k =
      Botan::generate_rfc6979_nonce(Botan::BigInt(secret.data(), secret.size()), n, h, "SHA-256");
  return botanBytes(botanCurve().blinded_base_point_multiply(k, rng, ws).get_affine_x() % n);
}

bool atLeastN(const Bytes32& digest) {
  return !std::lexicographical_compare(digest.begin(), digest.end(), orderBytes.begin(), orderBytes.end());
}

// The digest given as it is: "Raw(SHA-256)" signs the 32 bytes and takes HMAC-SHA-256 for the nonce.
// A digest of n or more is the one known difference: Botan's signer hands its nonce function the digest
// unreduced, where RFC 6979's bits2octets(h1) reduces it mod n first, as tarkel does. Both sides of
// that difference are asserted, and that tarkel signs such a digest exactly as it signs digest - n.
TEST(Sign, DeterministicSignaturesEqualBotans) {
  Botan::AutoSeeded_RNG botanRng;
  std::mt19937_64 rng(0x5166c0de0005);
  std::vector<std::pair<Bytes32, Bytes32>> cases;
  for (const Bytes32& key : edgeKeys()) {
    for (const Bytes32& digest : edgeDigests()) cases.emplace_back(key, digest);
  }
  for (int i = 0; i < 300; ++i) {
    const Bytes32 key = randomKey(rng);  // drawn in this order whatever the compiler
    cases.emplace_back(key, random32(rng));
  }
  for (const auto& [secret, digest] : cases) {
    const std::string what = "key " + hex(secret) + ", digest " + hex(digest);
    const Botan::ECDSA_PrivateKey key(botanRng, botanCurve(), Botan::BigInt(secret.data(), secret.size()));
    Botan::PK_Signer signer(key, botanRng, "Raw(SHA-256)");
    const Bytes sig = signer.sign_message(digest.data(), digest.size(), botanRng);
    if (!atLeastN(digest)) {
      expectSameAsBotan(secret, digest, sig, what);
    } else {
      ++tally.botanUnreducedDigest;
      ASSERT_EQ(sig.size(), 64u);
      const Botan::BigInt h(digest.data(), digest.size());
      EXPECT_EQ(hex(std::span(sig).first(32)), hex(botanR(secret, h))) << "Botan's r, " << what;
      const ECDSASignature ours = signAndCheck(secret, digest, std::nullopt);
      EXPECT_EQ(hex(std::span(ours.data).first<32>()), hex(botanR(secret, h % botanCurve().get_order())))
          << "tarkel's r, " << what;
      const Bytes32 reduced = botanBytes(h - botanCurve().get_order());
      EXPECT_EQ(hex(ours.data), hex(signAndCheck(secret, reduced, std::nullopt).data)) << what;
    }
    if (HasFailure()) return;
  }
}

// A message hashed by Botan ("EMSA1(SHA-256)") and by tarkel's SHA-256, messages of every length to 300.
TEST(Sign, SignaturesOfHashedMessagesEqualBotans) {
  Botan::AutoSeeded_RNG botanRng;
  std::mt19937_64 rng(0x5166c0de0006);
  for (std::size_t length = 0; length <= 300; ++length) {
    const Bytes32 secret = randomKey(rng);
    Bytes message(length);
    for (auto& v : message) v = static_cast<std::uint8_t>(rng());
    Bytes32 digest;
    sha256(digest, message);
    const Botan::ECDSA_PrivateKey key(botanRng, botanCurve(), Botan::BigInt(secret.data(), secret.size()));
    Botan::PK_Signer signer(key, botanRng, "EMSA1(SHA-256)");
    const Bytes sig = signer.sign_message(message, botanRng);
    expectSameAsBotan(secret, digest, sig, "message of " + std::to_string(length) + " bytes " + hex(message));
    if (HasFailure()) return;
  }
}

#else  // TARKEL_HAVE_BOTAN

// Without Botan the nonce and determinism checks cannot run; they show as skipped, not as passed.
TEST(Nonce, FirstCandidateIsBotansRfc6979Nonce) { GTEST_SKIP() << "Botan 2 was not found"; }
TEST(Nonce, CandidatesAreBotansHmacDrbgOutputs) { GTEST_SKIP() << "Botan 2 was not found"; }
TEST(Sign, DeterministicSignaturesEqualBotans) { GTEST_SKIP() << "Botan 2 was not found"; }
TEST(Sign, SignaturesOfHashedMessagesEqualBotans) { GTEST_SKIP() << "Botan 2 was not found"; }

#endif  // TARKEL_HAVE_BOTAN

}  // namespace
}  // namespace tarkel

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const tarkel::Tally& t = tarkel::tally;
  std::printf(
      "tarkel_sign_crosscheck: %zu nonces against Botan; %zu signatures, %zu verified by OpenSSL, %zu by "
      "tarkel; Botan's deterministic signatures: %zu equal, %zu equal after normalization, %zu digests of n "
      "or more (Botan's nonce over the unreduced digest); %zu disagreements\n",
      t.nonces, t.signatures, t.opensslVerified, t.tarkelVerified, t.botanSame, t.botanNormalized,
      t.botanUnreducedDigest, t.disagreements);
  return status;
}
