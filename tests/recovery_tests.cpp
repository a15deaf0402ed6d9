// SPDX-License-Identifier: MIT
// Recoverable signatures against the GMP reference: signing gives ECDSASign's r and s and the id of
// the R behind them, the compact encoding and its refusals, and recovery for every id of constructed
// signatures, Q = r^-1 (s*R - e*G) on the reference curve, with each impossible input refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/recovery.hpp>
#include <tarkel/seckey.hpp>

#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"

namespace tarkel {
namespace {

using test::Bytes;
using test::Bytes32;
using test::curveG;
using test::CurvePoint;
using test::fieldP;
using test::hex;
using test::invModN;
using test::keyOf;
using test::mod;
using test::pow2;
using test::scalarN;
using test::sentinelKey;
using test::toBytes32;

ECDSARecoverableSignature recoverable(const mpz_class& r, const mpz_class& s, std::uint8_t id) {
  ECDSARecoverableSignature sig;
  const ECDSASignature rs = test::signatureOf(r, s);
  std::copy(rs.data.begin(), rs.data.end(), sig.data.begin());
  sig.data[64] = id;
  return sig;
}

ECDSARecoverableSignature sentinelRecoverable() {
  ECDSARecoverableSignature sig;
  for (std::size_t i = 0; i < sig.data.size(); ++i) sig.data[i] = static_cast<std::uint8_t>(0x6B ^ (5 * i));
  sig.data[64] = 2;
  return sig;
}

// The reference's answer for recovery: the key, or the refusal, for r, s and e already in [1, n-1].
struct Recovered {
  std::optional<Errc> refusal;
  CurvePoint key;
};

Recovered referenceRecovery(const mpz_class& r, const mpz_class& s, const mpz_class& e, int id) {
  const mpz_class x = r + (id >> 1) * scalarN();
  if (x >= fieldP()) return {Errc::recoveryXRange, {}};
  if (!test::isSquareModP(test::curveRhs(x))) return {Errc::recoveryNotOnCurve, {}};
  const CurvePoint bigR = test::liftX(x, (id & 1) != 0);
  const CurvePoint sR = test::curveMul(s, bigR);
  const CurvePoint minusEG = test::curveNeg(test::curveMul(mod(e, scalarN()), curveG()));
  const CurvePoint q = test::curveMul(invModN(r), test::curveAdd(sR, minusEG));
  if (q.infinity) return {Errc::resultInfinity, {}};
  return {std::nullopt, q};
}

// Signing: the same r and s as ECDSASign, and an id whose R, found by the reference from the signature
// and the key as s^-1 (e*G + r*Q), has y of the id's parity and x = r (no R of these has x of n or
// more). The signer's key comes back.
TEST(RecoverableSign, GivesTheSignatureOfECDSASignAndTheIdOfItsR) {
  const auto ctx = ContextCreate(ContextSign | ContextVerify);
  test::TestRng rng(0x2EC0001);
  const mpz_class& n = scalarN();
  int parities[2] = {0, 0};
  for (int i = 0; i < 24; ++i) {
    const mpz_class x = i == 0 ? mpz_class(1) : i == 1 ? mpz_class(n - 1) : mpz_class(1 + rng.below(n - 1));
    const Bytes32 key = toBytes32(x), digest = toBytes32(i == 2 ? mpz_class(0) : rng.value(256));
    const SecretKey seckey = *SecretKey::fromBytes(key);
    const Bytes32 extra = toBytes32(rng.value(256));
    for (const bool withExtra : {false, true}) {
      SCOPED_TRACE("key " + hex(key) + " digest " + hex(digest) + (withExtra ? " with extra entropy" : ""));
      ECDSASignature plain;
      ECDSARecoverableSignature sig;
      const auto extraArg =
          withExtra ? std::optional<std::span<const std::uint8_t, 32>>(extra) : std::nullopt;
      ASSERT_FALSE(ECDSASign(*ctx, plain, digest, seckey, extraArg));
      ASSERT_FALSE(ECDSASignRecoverable(*ctx, sig, digest, seckey, extraArg));
      ECDSASignature converted = test::sentinelSignature();
      ECDSARecoverableSignatureConvert(converted, sig);
      EXPECT_EQ(converted.data, plain.data);

      const mpz_class r = test::fromBytes(std::span(sig.data).first<32>());
      const mpz_class s = test::fromBytes(std::span(sig.data).subspan<32, 32>());
      const mpz_class e = mod(test::fromBytes(digest), n);
      const CurvePoint q = test::curveMul(x, curveG());
      const CurvePoint bigR =
          test::curveMul(invModN(s), test::curveAdd(test::curveMul(e, curveG()), test::curveMul(r, q)));
      ASSERT_EQ(bigR.x, r);
      EXPECT_EQ(sig.data[64], mpz_odd_p(bigR.y.get_mpz_t()) != 0 ? 1 : 0);
      ++parities[sig.data[64] & 1];

      PublicKey recovered = sentinelKey();
      ASSERT_FALSE(ECDSARecover(*ctx, recovered, sig, digest));
      EXPECT_EQ(recovered.data, test::encode64(q));
    }
  }
  // Both parities were met, so the id is no constant.
  EXPECT_GT(parities[0], 0);
  EXPECT_GT(parities[1], 0);
}

// What the types leave to refuse: a context that cannot sign and a moved-from key.
TEST(RecoverableSign, RefusesAsECDSASignDoes) {
  const auto ctx = ContextCreate(ContextSign);
  const auto verifyOnly = ContextCreate(ContextVerify);
  const Bytes32 digest = toBytes32(7);
  SecretKey key = *SecretKey::fromBytes(toBytes32(3));
  ECDSARecoverableSignature sig = sentinelRecoverable();
  EXPECT_EQ(ECDSASignRecoverable(*verifyOnly, sig, digest, key), Errc::contextCannotSign);
  EXPECT_EQ(sig.data, sentinelRecoverable().data);
  const SecretKey taken = std::move(key);
  EXPECT_EQ(ECDSASignRecoverable(*ctx, sig, digest, key),
            Errc::invalidPrivateKey);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(sig.data, sentinelRecoverable().data);
  EXPECT_FALSE(ECDSASignRecoverable(*ctx, sig, digest, taken));
}

TEST(RecoverableCompact, RoundTripsAndRefusesOtherLengthsAndIds) {
  Bytes in(65);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 13 + 5);
  for (const std::uint8_t id : {0, 1, 2, 3}) {
    in[64] = id;
    ECDSARecoverableSignature sig = sentinelRecoverable();
    ASSERT_FALSE(ECDSARecoverableSignatureParseCompact(sig, in));
    EXPECT_TRUE(std::equal(in.begin(), in.end(), sig.data.begin()));
    std::array<std::uint8_t, 70> out{};
    EXPECT_EQ(ECDSARecoverableSignatureSerializeCompact(out, sig), 65u);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + 65, out.end(), [](std::uint8_t b) { return b == 0; }));
    ECDSASignature plain;
    ECDSARecoverableSignatureConvert(plain, sig);
    EXPECT_TRUE(std::equal(plain.data.begin(), plain.data.end(), in.begin()));
  }

  std::array<std::uint8_t, 64> shortOut{};
  EXPECT_EQ(
      ECDSARecoverableSignatureSerializeCompact(std::span<std::uint8_t>(shortOut), sentinelRecoverable()),
      0u);
  EXPECT_TRUE(std::all_of(shortOut.begin(), shortOut.end(), [](std::uint8_t b) { return b == 0; }));

  for (const std::size_t length : {0, 1, 64, 66, 72}) {
    ECDSARecoverableSignature sig = sentinelRecoverable();
    EXPECT_EQ(ECDSARecoverableSignatureParseCompact(sig, Bytes(length, 1)),
              make_error_code(Errc::recoverableSignatureLength))
        << length;
    EXPECT_EQ(sig.data, sentinelRecoverable().data) << length;
  }
  for (const std::uint8_t id : {4, 5, 0x80, 0xFF}) {
    in[64] = id;
    ECDSARecoverableSignature sig = sentinelRecoverable();
    EXPECT_EQ(ECDSARecoverableSignatureParseCompact(sig, in), make_error_code(Errc::recoveryIdRange))
        << int{id};
    EXPECT_EQ(sig.data, sentinelRecoverable().data);
    // A record with such an id, made by hand, is not written either.
    std::copy(in.begin(), in.end(), sig.data.begin());
    std::array<std::uint8_t, 65> out{};
    EXPECT_EQ(ECDSARecoverableSignatureSerializeCompact(out, sig), 0u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

// Recovery of constructed signatures for all four ids: x = r + j*n at the edges of where R exists,
// and random r, s and digests; every answer, key or refusal, is the reference's.
TEST(Recover, MatchesTheReferenceForEveryId) {
  const auto ctx = ContextCreate(ContextVerify);
  const mpz_class& n = scalarN();
  const mpz_class pMinusN = fieldP() - n;
  test::TestRng rng(0x2EC0002);
  std::vector<mpz_class> rs = {1, 2, 3, pMinusN - 1, pMinusN, pMinusN + 1, n - 1, n - 2};
  for (int i = 0; i < 6; ++i) rs.push_back(1 + rng.below(n - 1));
  for (int i = 0; i < 6; ++i) rs.push_back(1 + rng.below(pMinusN - 1));  // all four ids possible
  // Keys with x = r and with x = r + n, and refusals by kind: each must be met.
  int keysWithR = 0, keysWithRPlusN = 0;
  std::map<Errc, int> refusals;
  for (const mpz_class& r : rs) {
    const mpz_class s = 1 + rng.below(n - 1);
    const Bytes32 digest = toBytes32(rng.value(256));
    const mpz_class e = test::fromBytes(digest);
    for (std::uint8_t id = 0; id < 4; ++id) {
      SCOPED_TRACE("r " + hex(r) + " id " + std::to_string(id));
      const Recovered want = referenceRecovery(r, s, e, id);
      PublicKey got = sentinelKey();
      const std::error_code ec = ECDSARecover(*ctx, got, recoverable(r, s, id), digest);
      if (want.refusal) {
        ++refusals[*want.refusal];
        EXPECT_EQ(ec, *want.refusal);
        EXPECT_EQ(got.data, sentinelKey().data);
        continue;
      }
      ++(id < 2 ? keysWithR : keysWithRPlusN);
      ASSERT_FALSE(ec) << ec.message();
      EXPECT_EQ(got.data, test::encode64(want.key));
      // The recovered key verifies the signature, whether its R had x = r or x = r + n.
      ECDSASignature plain;
      ECDSARecoverableSignatureConvert(plain, recoverable(r, s, id));
      EXPECT_TRUE(ECDSAVerify(*ctx, plain, digest, got));
      // (r, n - s) with the other parity recovers the same key.
      PublicKey other;
      ASSERT_FALSE(ECDSARecover(*ctx, other, recoverable(r, n - s, id ^ 1), digest));
      EXPECT_EQ(other, got);
    }
  }
  EXPECT_GT(keysWithR, 0);
  EXPECT_GT(keysWithRPlusN, 0);
  EXPECT_GT(refusals[Errc::recoveryXRange], 0);
  EXPECT_GT(refusals[Errc::recoveryNotOnCurve], 0);
}

// Each impossible input, with its own refusal and the key left alone.
TEST(Recover, RefusesImpossibleInputs) {
  const auto ctx = ContextCreate(ContextVerify);
  const auto signOnly = ContextCreate(ContextSign);
  const mpz_class& n = scalarN();
  // k*G = R with r = x(R), and e = s*k: then s*R = e*G, and the key would be the point at infinity.
  const mpz_class k = 0x5EED, s = 0x77;
  const CurvePoint bigR = test::curveMul(k, curveG());
  const Bytes32 cancelling = toBytes32(mod(s * k, n));
  // An r whose x has no point: the least x of the curve's field with x^3 + 7 no square.
  mpz_class noPoint = 1;
  while (test::isSquareModP(test::curveRhs(noPoint))) ++noPoint;

  const struct {
    const char* name;
    const Context& ctx;
    ECDSARecoverableSignature sig;
    Bytes32 digest;
    Errc error;
  } cases[] = {
      {"sign-only context", *signOnly, recoverable(1, 1, 0), toBytes32(1), Errc::contextCannotVerify},
      {"id 4", *ctx, recoverable(1, 1, 4), toBytes32(1), Errc::recoveryIdRange},
      {"r = 0", *ctx, recoverable(0, 1, 0), toBytes32(1), Errc::invalidSignature},
      {"r = n", *ctx, recoverable(n, 1, 0), toBytes32(1), Errc::invalidSignature},
      {"r = 2^256 - 1", *ctx, recoverable(pow2(256) - 1, 1, 0), toBytes32(1), Errc::invalidSignature},
      {"s = 0", *ctx, recoverable(1, 0, 0), toBytes32(1), Errc::invalidSignature},
      {"s = n", *ctx, recoverable(1, n, 0), toBytes32(1), Errc::invalidSignature},
      {"r + n = p", *ctx, recoverable(fieldP() - n, 1, 2), toBytes32(1), Errc::recoveryXRange},
      {"r = n - 1, j = 1", *ctx, recoverable(n - 1, 1, 3), toBytes32(1), Errc::recoveryXRange},
      {"no point with x = r", *ctx, recoverable(noPoint, 1, 0), toBytes32(1), Errc::recoveryNotOnCurve},
      {"key at infinity", *ctx, recoverable(bigR.x, s, mpz_odd_p(bigR.y.get_mpz_t()) != 0 ? 1 : 0),
       cancelling, Errc::resultInfinity},
  };
  for (const auto& c : cases) {
    PublicKey key = sentinelKey();
    EXPECT_EQ(ECDSARecover(c.ctx, key, c.sig, c.digest), c.error) << c.name;
    EXPECT_EQ(key.data, sentinelKey().data) << c.name;
  }
  // The same R with the other parity gives a key: the refusal above is for the cancellation alone.
  PublicKey key;
  EXPECT_FALSE(ECDSARecover(*ctx, key, recoverable(bigR.x, s, mpz_odd_p(bigR.y.get_mpz_t()) != 0 ? 0 : 1),
                            cancelling));
}

}  // namespace
}  // namespace tarkel
