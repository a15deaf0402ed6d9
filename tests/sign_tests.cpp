// SPDX-License-Identifier: MIT
// Secret-key checks and signing against the GMP reference: which keys are valid, and the signatures'
// equation, low-s form, determinism, extra data and refusals.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/error.hpp>
#include <tarkel/pubkey.hpp>

#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"

namespace tarkel {
namespace {

using test::invModN;
using test::mod;
using test::pow2;
using test::scalarN;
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
// verdict of ECPubkeyCreate, which decodes keys by the same rule.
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
    const std::error_code ec = ECSeckeyVerify(key);
    if (want) {
      EXPECT_FALSE(ec) << ec.message() << " for " << test::hex(v);
    } else {
      EXPECT_EQ(ec, Errc::invalidPrivateKey) << test::hex(v);
      EXPECT_EQ(ec.message(), "invalid private key");
    }
    PublicKey pub;
    EXPECT_EQ(ec, ECPubkeyCreate(pub, key)) << test::hex(v);
  }
}

TEST(SeckeyVerify, RefusesOtherLengths) {
  for (const std::size_t length : {0, 1, 31, 33, 64}) {
    const Bytes key(length, 0x01);
    const std::error_code ec = ECSeckeyVerify(key);
    EXPECT_EQ(ec, Errc::privateKeyLength) << length;
    EXPECT_EQ(ec.message(), "private key must be 32 bytes");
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
      const Bytes32 key = test::toBytes32(x), digest = test::toBytes32(d);
      const Bytes32 extra = test::toBytes32(rng.value(256));
      for (const bool withExtra : {false, true}) {
        ECDSASignature sig;
        const std::error_code ec = withExtra ? ECDSASign(ctx.get(), sig, digest, key, extra)
                                             : ECDSASign(ctx.get(), sig, digest, key);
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
  const Bytes32 key = test::toBytes32(1 + rng.below(scalarN() - 1)), digest = test::toBytes32(rng.bits(256));
  ECDSASignature first, again, other;
  ASSERT_FALSE(ECDSASign(ctx.get(), first, digest, key));
  ASSERT_FALSE(ECDSASign(both.get(), again, digest, key));
  EXPECT_EQ(first.data, again.data);

  std::vector<ECDSASignature> seen = {first};
  Bytes32 otherKey = key, otherDigest = digest;
  otherKey[31] ^= 1;
  otherDigest[0] ^= 0x80;
  ASSERT_FALSE(ECDSASign(ctx.get(), other, digest, otherKey));
  seen.push_back(other);
  ASSERT_FALSE(ECDSASign(ctx.get(), other, otherDigest, key));
  seen.push_back(other);
  Bytes32 extra{};
  for (int bit = -1; bit < 256; bit += 15) {
    if (bit >= 0) extra[static_cast<std::size_t>(31 - bit / 8)] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    ASSERT_FALSE(ECDSASign(ctx.get(), other, digest, key, extra));
    EXPECT_TRUE(signedBy(other, test::fromBytes(key), digest));
    ECDSASignature repeat;
    ASSERT_FALSE(ECDSASign(ctx.get(), repeat, digest, key, extra));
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
  const Bytes32 key = test::toBytes32(1 + rng.below(n - 1));
  for (const mpz_class& d : std::vector<mpz_class>{0, 1, pow2(256) - 1 - n, rng.below(pow2(256) - n)}) {
    ECDSASignature low, high;
    ASSERT_FALSE(ECDSASign(ctx.get(), low, test::toBytes32(d), key));
    ASSERT_FALSE(ECDSASign(ctx.get(), high, test::toBytes32(d + n), key));
    EXPECT_EQ(low.data, high.data) << test::hex(d);
  }
}

TEST(ECDSASign, RefusalsLeaveTheSignatureUnchanged) {
  const auto ctx = signingContext();
  const auto verifyOnly = ContextCreate(ContextVerify);
  const auto none = ContextCreate(ContextNone);
  const auto destroyed = signingContext();
  ContextDestroy(destroyed.get());
  const Bytes good(32, 0x11), zero(32, 0x00), ones(32, 0xFF);
  const Bytes order = [] {
    const auto b = test::toBytes32(scalarN());
    return Bytes(b.begin(), b.end());
  }();
  const Bytes shortBytes(31, 0x11), longBytes(33, 0x11), empty;
  const struct {
    const char* name;
    const Context* ctx;
    const Bytes& digest;
    const Bytes& key;
    std::optional<std::span<const std::uint8_t>> extra;
    Errc want;
    const char* message;
  } cases[] = {
      {"no context", nullptr, good, good, std::nullopt, Errc::nullContext, "context cannot be nil"},
      {"static context", ContextStatic, good, good, std::nullopt, Errc::contextCannotSign,
       "context cannot sign"},
      {"verify-only context", verifyOnly.get(), good, good, std::nullopt, Errc::contextCannotSign,
       "context cannot sign"},
      {"context without flags", none.get(), good, good, std::nullopt, Errc::contextCannotSign,
       "context cannot sign"},
      {"destroyed context", destroyed.get(), good, good, std::nullopt, Errc::contextCannotSign,
       "context cannot sign"},
      {"31-byte digest", ctx.get(), shortBytes, good, std::nullopt, Errc::digestLength,
       "digest must be 32 bytes"},
      {"33-byte digest", ctx.get(), longBytes, good, std::nullopt, Errc::digestLength,
       "digest must be 32 bytes"},
      {"31-byte key", ctx.get(), good, shortBytes, std::nullopt, Errc::privateKeyLength,
       "private key must be 32 bytes"},
      {"33-byte key", ctx.get(), good, longBytes, std::nullopt, Errc::privateKeyLength,
       "private key must be 32 bytes"},
      {"key 0", ctx.get(), good, zero, std::nullopt, Errc::invalidPrivateKey, "invalid private key"},
      {"key n", ctx.get(), good, order, std::nullopt, Errc::invalidPrivateKey, "invalid private key"},
      {"key 2^256 - 1", ctx.get(), good, ones, std::nullopt, Errc::invalidPrivateKey, "invalid private key"},
      {"empty extra entropy", ctx.get(), good, good, std::span<const std::uint8_t>(empty),
       Errc::extraEntropyLength, "extra entropy must be 32 bytes"},
      {"31 bytes of extra entropy", ctx.get(), good, good, std::span<const std::uint8_t>(shortBytes),
       Errc::extraEntropyLength, "extra entropy must be 32 bytes"},
      {"33 bytes of extra entropy", ctx.get(), good, good, std::span<const std::uint8_t>(longBytes),
       Errc::extraEntropyLength, "extra entropy must be 32 bytes"},
  };
  for (const auto& c : cases) {
    ECDSASignature sig = sentinelSignature();
    const std::error_code ec = ECDSASign(c.ctx, sig, c.digest, c.key, c.extra);
    EXPECT_EQ(ec, c.want) << c.name << ": " << ec.message();
    EXPECT_EQ(ec.message(), c.message) << c.name;
    EXPECT_EQ(sig.data, sentinelSignature().data) << c.name << ": the signature was written";
  }
}

}  // namespace
}  // namespace tarkel
