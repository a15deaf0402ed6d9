// SPDX-License-Identifier: MIT
// Secret-key checks and signing against the GMP reference: which keys are valid, and the signatures'
// equation, low-s form, determinism, extra data and refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/error.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/seckey.hpp>

#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"

namespace tarkel {
namespace {

using test::invModN;
using test::mod;
using test::pow2;
using test::scalarN;
using test::secretKeyOf;
using test::sentinelSignature;
using Bytes = std::vector<std::uint8_t>;
using Bytes32 = std::array<std::uint8_t, 32>;

// Whether sig is a low-s signature by key x on digest, by the reference: r and s in [1, n-1],
// s <= (n-1)/2, and the nonce that the equation s = k^-1 (e + r x) fixes, k = s^-1 (e + r x), gives
// R = kG with x_R = r (mod n).
testing::AssertionResult signedBy(const ECDSASignature& sig, const mpz_class& x, const Bytes32& digest) {
  const mpz_class& n = scalarN();
  const mpz_class r = test::fromBytes(std::span(sig.data).first<32>());
  const mpz_class s = test::fromBytes(std::span(sig.data).last<32>());
  if (r < 1 || r >= n || s < 1 || s >= n) return testing::AssertionFailure() << "r or s out of range";
  if (s > (n - 1) / 2) return testing::AssertionFailure() << "s is not in the low form: " << test::hex(s);
  const mpz_class e = mod(test::fromBytes(digest), n);
  const mpz_class k = mod(invModN(s) * (e + r * x), n);
  const test::CurvePoint big = test::curveMul(k, test::curveG());
  if (big.infinity || mod(big.x, n) != r) {
    return testing::AssertionFailure() << "r = " << test::hex(r) << " is not the x of kG";
  }
  return testing::AssertionSuccess();
}

std::unique_ptr<Context> signingContext() { return ContextCreate(ContextSign); }

// Every value at the edges of [1, n - 1] and of the 32 bytes, with the reference's verdict, and the
// verdicts of SecretKey::fromBytes and ECPubkeyCreate, which decode keys by the same rule. The verdict
// reads the right way round: true for a valid key.
TEST(SeckeyVerify, AcceptsExactlyOneToNMinusOne) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0x5ec0001);
  std::vector<mpz_class> values = {
      0,           1,           2,         n - 2,     n - 1,       n, n + 1, pow2(256) - 1,
      (n - 1) / 2, (n + 1) / 2, pow2(255), pow2(128), pow2(64) - 1};
  for (int i = 0; i < 200; ++i) values.push_back(rng.value(256));
  for (int i = 0; i < 50; ++i) values.push_back(n + rng.below(pow2(256) - n));
  for (const mpz_class& v : values) {
    const auto key = test::toBytes32(v);
    const bool want = v >= 1 && v < n;
    const Verdict verdict = ECSeckeyVerify(key);
    const std::error_code ec = verdict.error();
    EXPECT_EQ(static_cast<bool>(verdict), want) << test::hex(v);
    EXPECT_EQ(verdict.valid(), want) << test::hex(v);
    if (want) {
      EXPECT_FALSE(ec) << ec.message() << " for " << test::hex(v);
    } else {
      EXPECT_EQ(ec, Errc::invalidPrivateKey) << test::hex(v);
      EXPECT_EQ(ec.message(), "invalid private key");
    }
    PublicKey pub;
    EXPECT_EQ(ec, ECPubkeyCreate(pub, std::span<const std::uint8_t>(key))) << test::hex(v);
    const Result<SecretKey> made = SecretKey::fromBytes(key);
    EXPECT_EQ(static_cast<bool>(made), want) << test::hex(v);
    EXPECT_EQ(made.error(), ec) << test::hex(v);
    if (made) {
      EXPECT_TRUE(std::ranges::equal(made->bytes(), key)) << test::hex(v);
      PublicKey typed;
      EXPECT_FALSE(ECPubkeyCreate(typed, *made));
      EXPECT_EQ(typed.data, pub.data) << test::hex(v);
    }
  }
}

TEST(SeckeyVerify, RefusesOtherLengths) {
  for (const std::size_t length : {0, 1, 31, 33, 64}) {
    const Bytes key(length, 0x01);
    const Verdict verdict = ECSeckeyVerify(key);
    EXPECT_FALSE(verdict) << length;
    EXPECT_EQ(verdict.error(), Errc::privateKeyLength) << length;
    EXPECT_EQ(verdict.error().message(), "private key must be 32 bytes");
    EXPECT_EQ(SecretKey::fromBytes(key).error(), Errc::privateKeyLength) << length;
  }
}

// Random keys and digests, the edge keys 1, 2, n - 1 and the digests 0, n - 1, n, 2^256 - 1, with and
// without extra entropy.
TEST(ECDSASign, SignaturesSatisfyTheEquationInLowForm) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0x5ec0002);
  std::vector<mpz_class> keys = {1, 2, n - 1};
  std::vector<mpz_class> digests = {0, n - 1, n, pow2(256) - 1};
  for (int i = 0; i < 12; ++i) keys.push_back(1 + rng.below(n - 1));
  for (int i = 0; i < 4; ++i) digests.push_back(rng.value(256));
  const auto ctx = signingContext();
  for (const mpz_class& x : keys) {
    for (const mpz_class& d : digests) {
      const SecretKey key = secretKeyOf(x);
      const Bytes32 digest = test::toBytes32(d);
      const Bytes32 extra = test::toBytes32(rng.value(256));
      for (const bool withExtra : {false, true}) {
        ECDSASignature sig;
        const std::error_code ec =
            withExtra ? ECDSASign(*ctx, sig, digest, key, extra) : ECDSASign(*ctx, sig, digest, key);
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_TRUE(signedBy(sig, x, digest)) << "key " << test::hex(x) << ", digest " << test::hex(d)
                                              << (withExtra ? ", with extra entropy" : "");
      }
    }
  }
}

// Without extra entropy the same inputs give the same signature, through any signing context; each
// input changed, and extra entropy (each bit of it) added, gives another one.
TEST(ECDSASign, DeterministicUnlessExtraEntropyIsGiven) {
  test::TestRng rng(0x5ec0003);
  const auto ctx = signingContext();
  const auto both = ContextCreate(ContextSign | ContextVerify);
  const mpz_class x = 2 + rng.below(scalarN() - 3);  // x ^ 1 is a key too
  const SecretKey key = secretKeyOf(x), otherKey = secretKeyOf(x ^ 1);
  const Bytes32 digest = test::toBytes32(rng.bits(256));
  ECDSASignature first, again, other;
  ASSERT_FALSE(ECDSASign(*ctx, first, digest, key));
  ASSERT_FALSE(ECDSASign(*both, again, digest, key));
  EXPECT_EQ(first.data, again.data);

  std::vector<ECDSASignature> seen = {first};
  Bytes32 otherDigest = digest;
  otherDigest[0] ^= 0x80;
  ASSERT_FALSE(ECDSASign(*ctx, other, digest, otherKey));
  seen.push_back(other);
  ASSERT_FALSE(ECDSASign(*ctx, other, otherDigest, key));
  seen.push_back(other);
  Bytes32 extra{};
  for (int bit = -1; bit < 256; bit += 15) {
    if (bit >= 0) extra[static_cast<std::size_t>(31 - bit / 8)] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    ASSERT_FALSE(ECDSASign(*ctx, other, digest, key, extra));
    EXPECT_TRUE(signedBy(other, x, digest));
    ECDSASignature repeat;
    ASSERT_FALSE(ECDSASign(*ctx, repeat, digest, key, extra));
    EXPECT_EQ(repeat.data, other.data) << "the same extra entropy must give the same signature";
    seen.push_back(other);
  }
  for (std::size_t i = 0; i < seen.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(seen[i].data, seen[j].data) << i << " and " << j;
  }
}

// The digest enters as an integer mod n, in the equation and in the nonce: d and d + n sign alike.
TEST(ECDSASign, DigestsOfNOrMoreSignAsTheirResidues) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0x5ec0004);
  const auto ctx = signingContext();
  const SecretKey key = secretKeyOf(1 + rng.below(n - 1));
  for (const mpz_class& d : std::vector<mpz_class>{0, 1, pow2(256) - 1 - n, rng.below(pow2(256) - n)}) {
    ECDSASignature low, high;
    ASSERT_FALSE(ECDSASign(*ctx, low, test::toBytes32(d), key));
    ASSERT_FALSE(ECDSASign(*ctx, high, test::toBytes32(d + n), key));
    EXPECT_EQ(low.data, high.data) << test::hex(d);
  }
}

// Lengths no longer reach signing: a digest or a key of another size does not compile, and bytes of a
// run-time length enter through the checked conversions, which the tests of those types cover. What
// remains is the context and the one SecretKey that is not a key, a moved-from one.
TEST(ECDSASign, RefusalsLeaveTheSignatureUnchanged) {
  const auto ctx = signingContext();
  const auto verifyOnly = ContextCreate(ContextVerify);
  const auto none = ContextCreate(ContextNone);
  const auto destroyed = signingContext();
  ContextDestroy(destroyed.get());
  const SecretKey good = secretKeyOf(0x11);
  SecretKey movedFrom = secretKeyOf(0x22);
  const SecretKey taker = std::move(movedFrom);
  const Bytes32 digest{0x11};
  const struct {
    const char* name;
    const Context& ctx;
    const SecretKey& key;
    Errc want;
    const char* message;
  } cases[] = {
      {"static context", *ContextStatic, good, Errc::contextCannotSign, "context cannot sign"},
      {"verify-only context", *verifyOnly, good, Errc::contextCannotSign, "context cannot sign"},
      {"context without flags", *none, good, Errc::contextCannotSign, "context cannot sign"},
      {"destroyed context", *destroyed, good, Errc::contextCannotSign, "context cannot sign"},
      {"moved-from key", *ctx, movedFrom, Errc::invalidPrivateKey, "invalid private key"},
  };
  for (const auto& c : cases) {
    for (const bool withExtra : {false, true}) {
      ECDSASignature sig = sentinelSignature();
      const std::error_code ec =
          withExtra ? ECDSASign(c.ctx, sig, digest, c.key, digest) : ECDSASign(c.ctx, sig, digest, c.key);
      EXPECT_EQ(ec, c.want) << c.name << ": " << ec.message();
      EXPECT_EQ(ec.message(), c.message) << c.name;
      EXPECT_EQ(sig.data, sentinelSignature().data) << c.name << ": the signature was written";
    }
  }
  ECDSASignature sig;
  EXPECT_FALSE(ECDSASign(*ctx, sig, digest, taker)) << "the key moved to";
}

}  // namespace
}  // namespace tarkel
