// SPDX-License-Identifier: MIT
// Constant-time variable-base multiplication and key agreement against the affine GMP reference
// (plain double-and-add): scalars at the ends of the range and around the recoding's edges, random
// scalars on random points, both sides of an exchange, and the refusals that leave the output alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <tarkel/ecdh.hpp>
#include <tarkel/ecmult_const.hpp>
#include <tarkel/pubkey.hpp>

#include "support/assertions.hpp"
#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"
#include "support/scalar_cases.hpp"

namespace tarkel {
namespace {

using test::curveG;
using test::CurvePoint;
using test::edgeScalars;
using test::hex;
using test::keyOf;
using test::mod;
using test::pow2;
using test::scalarFromMpz;
using test::scalarN;
using test::secretKeyOf;
using test::valueOf;

TEST(EcmultConst, MatchesDoubleAndAddOnEdgeScalars) {
  test::TestRng rng(0xEC01);
  const std::vector<CurvePoint> points = {curveG(), test::curveNeg(curveG()), test::randomCurvePoint(rng),
                                          test::randomCurvePoint(rng)};
  for (const CurvePoint& p : points) {
    const GroupElementAffine a = test::affineRecord(p);
    for (const mpz_class& k : edgeScalars()) {
      SCOPED_TRACE("k " + hex(k) + ", P " + hex(p.x));
      GroupElementJacobian r = test::junkInfinity(rng);
      ecmultConst(r, a, scalarFromMpz(k));
      EXPECT_EQ(valueOf(r), test::curveMul(k, p));
      EXPECT_TRUE(test::keepsPromises(r.x) && test::keepsPromises(r.y) && test::keepsPromises(r.z));
    }
  }
}

// k = +-j and k = +-j*lambda for small j: one half of the split is 0 or tiny, so the corrections of an
// even half run, and k = 0 ends in the sum of a point and its negation.
TEST(EcmultConst, SmallMultiplesOfOneAndOfLambda) {
  const mpz_class& n = scalarN();
  for (unsigned j = 0; j <= 64; ++j) {
    for (const mpz_class& k : {mpz_class(j), mod(-mpz_class(j), n), mod(test::scalarLambdaValue() * j, n),
                               mod(-test::scalarLambdaValue() * j, n)}) {
      SCOPED_TRACE("k " + hex(k));
      GroupElementJacobian r;
      ecmultConst(r, Generator, scalarFromMpz(k));
      EXPECT_EQ(valueOf(r), test::curveMul(k, curveG()));
    }
  }
}

TEST(EcmultConst, MatchesDoubleAndAddOnRandomScalarsAndPoints) {
  test::TestRng rng(0xEC02);
  for (int i = 0; i < 64; ++i) {
    const CurvePoint p = test::randomCurvePoint(rng);
    const mpz_class k = i % 8 == 7 ? rng.value(130) : rng.below(scalarN());
    SCOPED_TRACE("k " + hex(k) + ", P " + hex(p.x));
    // Coordinates with extra multiples of p must not change the product.
    GroupElementJacobian r;
    ecmultConst(r, test::affineRecord(p, static_cast<unsigned>(i % 3)), scalarFromMpz(k));
    EXPECT_EQ(valueOf(r), test::curveMul(k, p));
  }
}

TEST(EcmultConst, PointAtInfinityGivesInfinity) {
  GroupElementAffine inf;
  inf.setInfinity();
  GroupElementJacobian r;
  ecmultConst(r, inf, scalarFromMpz(12345));
  EXPECT_TRUE(r.infinity);
}

TEST(Ecdh, IsTheXOfTheReferenceProduct) {
  test::TestRng rng(0xEC03);
  std::vector<mpz_class> ks = {1, 2, 3, scalarN() - 1, scalarN() - 2, (scalarN() - 1) / 2};
  for (int i = 0; i < 24; ++i) ks.push_back(1 + rng.below(scalarN() - 1));
  for (const mpz_class& k : ks) {
    const CurvePoint p = test::randomCurvePoint(rng);
    SCOPED_TRACE("k " + hex(k) + ", P " + hex(p.x));
    SharedSecret out;
    ASSERT_FALSE(ECDH(out, keyOf(p), secretKeyOf(k)));
    const CurvePoint want = test::curveMul(k, p);
    EXPECT_EQ(hex(test::fromBytes(out.bytes())), hex(want.x));
  }
}

TEST(Ecdh, BothSidesOfAnExchangeAgree) {
  test::TestRng rng(0xEC04);
  for (int i = 0; i < 16; ++i) {
    const SecretKey a = secretKeyOf(1 + rng.below(scalarN() - 1));
    const SecretKey b = secretKeyOf(1 + rng.below(scalarN() - 1));
    PublicKey pubA, pubB;
    ASSERT_FALSE(ECPubkeyCreate(pubA, a));
    ASSERT_FALSE(ECPubkeyCreate(pubB, b));
    SharedSecret sharedA, sharedB;
    ASSERT_FALSE(ECDH(sharedA, pubB, a));
    ASSERT_FALSE(ECDH(sharedB, pubA, b));
    EXPECT_TRUE(std::ranges::equal(sharedA.bytes(), sharedB.bytes()));
    EXPECT_TRUE(sharedA == sharedB);
    // With G as the other side the secret is the x of the own public key.
    SharedSecret withG;
    ASSERT_FALSE(ECDH(withG, keyOf(curveG()), a));
    EXPECT_TRUE(std::equal(withG.bytes().begin(), withG.bytes().end(), pubA.data.begin()));
    EXPECT_FALSE(withG == sharedA);
  }
}

// Lengths and out-of-range keys no longer reach ECDH: the output and the key are types of their own.
// What remains is the public key and the one SecretKey that is not a key, a moved-from one.
TEST(Ecdh, RefusalsLeaveTheOutputUnchanged) {
  const PublicKey g = keyOf(curveG());
  PublicKey offCurve = g;
  offCurve.data[63] ^= 1;
  const PublicKey infinity;
  const SecretKey one = secretKeyOf(1);
  SecretKey movedFrom = secretKeyOf(2);
  const SecretKey taker = std::move(movedFrom);

  struct Case {
    const char* name;
    const PublicKey& pubkey;
    const SecretKey& seckey;
    const char* message;
  };
  const Case cases[] = {
      {"key at infinity", infinity, one, "public key at infinity"},
      {"key off the curve", offCurve, one, "public key not on curve"},
      {"moved-from secret key", g, movedFrom, "invalid private key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedSecret out;
    ASSERT_FALSE(ECDH(out, g, taker));  // 2G, which a refusal must leave
    const std::error_code ec = ECDH(out, c.pubkey, c.seckey);
    EXPECT_EQ(ec.category(), errorCategory());
    EXPECT_EQ(ec.message(), c.message);
    EXPECT_EQ(hex(test::fromBytes(out.bytes())), hex(test::curveMul(2, curveG()).x));
  }
}

}  // namespace
}  // namespace tarkel
