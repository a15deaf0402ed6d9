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

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <tarkel/nonce.hpp>
#include <tarkel/scalar.hpp>
#include <tarkel/sha256.hpp>
#include <tarkel/tarkel.hpp>

#include "support/bytes.hpp"
#include "support/openssl_peer.hpp"
#include "tally.hpp"
#ifdef TARKEL_HAVE_BOTAN
#include "support/botan_peer.hpp"
#endif

namespace tarkel {
namespace {

using crosscheck::tally;
using test::Bytes;
using test::Bytes32;
using test::groupOrderBytes;
using test::hex;
using test::random32;
namespace openssl = test::openssl;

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

// 2^256 - 1, which no Scalar holds; nor does n (groupOrderBytes).
Bytes32 allOnes() {
  Bytes32 b;
  b.fill(0xFF);
  return b;
}

// A valid secret key, uniform.
Bytes32 randomKey(std::mt19937_64& rng) {
  for (;;) {
    const Bytes32 k = random32(rng);
    if (ECSeckeyVerify(k)) return k;
  }
}

// The digests whose reduction or size is special: 0, 1, n - 1, n, n + 1, 2^256 - 1.
std::vector<Bytes32> edgeDigests() {
  Bytes32 nPlus1 = groupOrderBytes;
  nPlus1[31] += 1;
  return {Bytes32{}, smallValue(1), orderMinus(1), groupOrderBytes, nPlus1, allOnes()};
}

// Whether s <= (n-1)/2, by OpenSSL's integers.
bool isLowS(const ECDSASignature& sig) {
  const openssl::Bn s = openssl::bnBytes(std::span(sig.data).last<32>()),
                    n = openssl::bnBytes(groupOrderBytes);
  openssl::require(BN_rshift1(n.get(), n.get()) == 1, "BN_rshift1");
  return BN_cmp(s.get(), n.get()) <= 0;
}

const Context& signingContext() {
  static const std::unique_ptr<Context> ctx = ContextCreate(ContextSign);
  return *ctx;
}

// Signs with tarkel and puts the signature to OpenSSL and to ECDSAVerify; returns it.
ECDSASignature signAndCheck(const Bytes32& secret, const Bytes32& digest, std::optional<Bytes32> extra) {
  ECDSASignature sig;
  const SecretKey key = *SecretKey::fromBytes(secret);
  const std::error_code ec = extra ? ECDSASign(signingContext(), sig, digest, key, *extra)
                                   : ECDSASign(signingContext(), sig, digest, key);
  const std::string what = "key " + hex(secret) + ", digest " + hex(digest) + ", extra " +
                           (extra ? hex(*extra) : std::string("none"));
  if (ec) {
    ADD_FAILURE() << ec.message() << " for " << what;
    return sig;
  }
  ++tally.signatures;
  EXPECT_TRUE(isLowS(sig)) << what;
  if (openssl::curve().verify(openssl::curve().key(secret).get(), digest, sig.data)) {
    ++tally.opensslVerified;
  } else {
    ++tally.signingDisagreements;
    ADD_FAILURE() << "OpenSSL refuses " << hex(sig.data) << " by " << what;
  }
  PublicKey pub;
  EXPECT_FALSE(ECPubkeyCreate(pub, key));
  if (const Verdict verdict = ECDSAVerify(*ContextStatic, sig, digest, pub)) {
    ++tally.tarkelVerified;
  } else {
    ++tally.signingDisagreements;
    ADD_FAILURE() << "ECDSAVerify: " << verdict.error().message() << " for " << hex(sig.data) << " by "
                  << what;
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

namespace botan = test::botan;

// The first `count` candidates of Botan's HMAC_DRBG seeded as RFC 6979 seeds it: K and V set by
// steps b to g from x || bits2octets(h1) || extra, then one 32-byte output per candidate, each followed
// by the update of step h.3.
std::vector<Bytes32> botanCandidates(const Bytes32& key, const Bytes32& digest, std::optional<Bytes32> extra,
                                     std::size_t count) {
  Bytes seed(key.begin(), key.end());
  const Bytes32 h1 = botan::bytes32(botan::reducedDigest(digest));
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
    const Botan::BigInt k = Botan::generate_rfc6979_nonce(botan::bigInt(key), botan::curve().get_order(),
                                                          botan::reducedDigest(digest), "SHA-256");
    ASSERT_EQ(hex(tarkelCandidates(key, digest, std::nullopt, 1)[0]), hex(botan::bytes32(k)))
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
    ++tally.signingDisagreements;
    ADD_FAILURE() << "Botan " << hex(theirs.data) << ", tarkel " << hex(ours.data) << ", " << what;
  }
}

// r of the signature whose nonce is Botan's generate_rfc6979_nonce over h as given: x(kG) mod n.
Bytes32 botanR(const Bytes32& secret, const Botan::BigInt& h) {
  Botan::AutoSeeded_RNG rng;
  std::vector<Botan::BigInt> ws;
  const Botan::BigInt& n = botan::curve().get_order();
  const Botan::BigInt k = Botan::generate_rfc6979_nonce(botan::bigInt(secret), n, h, "SHA-256");
  return botan::bytes32(botan::curve().blinded_base_point_multiply(k, rng, ws).get_affine_x() % n);
}

bool atLeastN(const Bytes32& digest) {
  return !std::lexicographical_compare(digest.begin(), digest.end(), groupOrderBytes.begin(),
                                       groupOrderBytes.end());
}

// The digest given as it is: "Raw(SHA-256)" signs the 32 bytes and takes HMAC-SHA-256 for the nonce.
// A digest of n or more is the one known difference: Botan's signer hands its nonce function the digest
// unreduced, where RFC 6979's bits2octets(h1) reduces it mod n first, as tarkel does. Both sides of
// that difference are asserted, and that tarkel signs such a digest exactly as it signs digest - n.
TEST(Sign, DeterministicSignaturesEqualBotans) {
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
    const Bytes sig = botan::sign(secret, digest, "Raw(SHA-256)");
    if (!atLeastN(digest)) {
      expectSameAsBotan(secret, digest, sig, what);
    } else {
      ++tally.botanUnreducedDigest;
      ASSERT_EQ(sig.size(), 64u);
      const Botan::BigInt h = botan::bigInt(digest);
      EXPECT_EQ(hex(std::span(sig).first(32)), hex(botanR(secret, h))) << "Botan's r, " << what;
      const ECDSASignature ours = signAndCheck(secret, digest, std::nullopt);
      EXPECT_EQ(hex(std::span(ours.data).first<32>()), hex(botanR(secret, h % botan::curve().get_order())))
          << "tarkel's r, " << what;
      const Bytes32 reduced = botan::bytes32(h - botan::curve().get_order());
      EXPECT_EQ(hex(ours.data), hex(signAndCheck(secret, reduced, std::nullopt).data)) << what;
    }
    if (HasFailure()) return;
  }
}

// A message hashed by Botan ("EMSA1(SHA-256)") and by tarkel's SHA-256, messages of every length to 300.
TEST(Sign, SignaturesOfHashedMessagesEqualBotans) {
  std::mt19937_64 rng(0x5166c0de0006);
  for (std::size_t length = 0; length <= 300; ++length) {
    const Bytes32 secret = randomKey(rng);
    Bytes message(length);
    for (auto& v : message) v = static_cast<std::uint8_t>(rng());
    Bytes32 digest;
    sha256(digest, message);
    const Bytes sig = botan::sign(secret, message, "EMSA1(SHA-256)");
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
