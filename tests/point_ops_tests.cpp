// SPDX-License-Identifier: MIT
// The point layer's operations for the protocols, against the affine GMP reference: the lift of many x
// at once (setXOAllVar) beside the single setXOVar, the test x/z^2 = v of a Jacobian point
// (xEqualsVar) with the values of r around p - n that ECDSA compares, and the Jacobian sum of valid
// points (addJacobianVar).

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include <tarkel/ecdsa.hpp>
#include <tarkel/field.hpp>
#include <tarkel/group.hpp>

#include "support/assertions.hpp"
#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"

namespace tarkel {
namespace {

using test::CurvePoint;
using test::fieldP;
using test::hex;
using test::identical;
using test::mod;
using test::sameRecord;
using test::scalarN;
using test::valueOf;

// A z that is not 0 mod p: 1 now and then, else random.
mpz_class randomZ(test::TestRng& rng) {
  return (rng.word() % 4 == 0) ? mpz_class(1) : 1 + rng.below(fieldP() - 1);
}

// An affine record no lift makes, to show what a lift left alone.
GroupElementAffine sentinelPoint() {
  GroupElementAffine s;
  s.setXY(test::fieldFromMpz(12345), test::fieldFromMpz(67890));
  return s;
}

// Lengths around the groups of liftXLanes: empty, short, whole, one over, several with a short last.
TEST(PointLiftMany, AgreesWithTheReferenceAndWithSetXOVarForEveryLength) {
  test::TestRng rng(0x9071);
  const std::vector<std::size_t> lengths = {
      0, 1, liftXLanes - 1, liftXLanes, liftXLanes + 1, 3 * liftXLanes + 2};
  for (const std::size_t length : lengths) {
    for (const bool odd : {false, true}) {
      SCOPED_TRACE("length " + std::to_string(length) + (odd ? ", odd y" : ", even y"));
      // Random x, squares and non-squares alike, each in an unreduced form now and then.
      std::vector<mpz_class> values(length);
      std::vector<FieldElement> xs(length);
      for (std::size_t i = 0; i < length; ++i) {
        values[i] = rng.below(fieldP());
        xs[i] = test::represent(values[i], static_cast<unsigned>(rng.word() % 4));
      }
      std::vector<GroupElementAffine> r(length, sentinelPoint());
      std::array<bool, 64> found{};
      setXOAllVar(r, std::span(found).first(length), xs, odd);
      for (std::size_t i = 0; i < length; ++i) {
        SCOPED_TRACE("x " + hex(values[i]));
        const bool square = test::isSquareModP(test::curveRhs(values[i]));
        EXPECT_EQ(found[i], square);
        GroupElementAffine single = sentinelPoint();
        EXPECT_EQ(single.setXOVar(xs[i], odd), square);
        EXPECT_TRUE(sameRecord(r[i], single));
        if (square) {
          EXPECT_EQ(valueOf(r[i]), test::liftX(values[i], odd));
          EXPECT_TRUE(identical(r[i].x, xs[i]));  // x as given
        } else {
          EXPECT_TRUE(sameRecord(r[i], sentinelPoint()));
        }
      }
    }
  }
}

TEST(PointLiftMany, SpansOfUnequalLengthsAreABrokenPrecondition) {
  std::vector<FieldElement> xs(5, FieldElementOne);
  std::vector<GroupElementAffine> r(5), shortR(4);
  bool found[5], shortFound[4];
  EXPECT_TRUE(
      test::raisesFatal([&] { setXOAllVar(shortR, found, xs, false); }, "lift spans of unequal lengths"));
  EXPECT_TRUE(
      test::raisesFatal([&] { setXOAllVar(r, shortFound, xs, false); }, "lift spans of unequal lengths"));
}

// The Jacobian record of a point of affine x x0 (and any y), at z, in an unreduced form of extra p.
GroupElementJacobian recordWithX(const mpz_class& x0, const mpz_class& z, unsigned extra) {
  return test::jacobianRecord(test::finitePoint(mod(x0, fieldP()), 1), z, extra);
}

TEST(PointXEquals, ComparesTheAffineXOfRandomPointsAtRandomZ) {
  test::TestRng rng(0x9072);
  for (int i = 0; i < 64; ++i) {
    const CurvePoint p = test::randomCurvePoint(rng);
    const mpz_class z = randomZ(rng);
    const GroupElementJacobian a = test::jacobianRecord(p, z, static_cast<unsigned>(rng.word() % 6));
    SCOPED_TRACE("x " + hex(p.x) + ", z " + hex(z));
    // The affine x in any form, and its neighbours, which differ mod p.
    EXPECT_TRUE(a.xEqualsVar(test::represent(p.x, static_cast<unsigned>(rng.word() % 6))));
    EXPECT_FALSE(a.xEqualsVar(test::represent(p.x + 1)));
    EXPECT_FALSE(a.xEqualsVar(test::represent(p.x - 1)));
    // The Jacobian X itself is the affine x only where z^2 = 1.
    EXPECT_EQ(a.xEqualsVar(a.x), mod(z * z, fieldP()) == 1);
    GroupElementJacobian infinity = a;
    infinity.infinity = true;
    EXPECT_FALSE(infinity.xEqualsVar(test::represent(p.x)));
  }
}

// ECDSA takes x(R) = r, and x(R) = r + n only for r < p - n, where r + n is below p. xEqualsVar compares
// mod p, so the guard is ECDSA's: for r >= p - n, r + n wraps to r + n - p.
TEST(PointXEquals, ValuesOfRAroundPMinusNCompareModP) {
  const mpz_class& p = fieldP();
  const mpz_class& n = scalarN();
  struct Case {
    std::string name;
    mpz_class x;  // the affine x of R
    mpz_class r;
    bool rMatches, rPlusNMatches;  // as xEqualsVar(r) and xEqualsVar(r + n) must answer
  };
  const std::vector<Case> cases = {
      {"x = n, r = 0", n, 0, false, true},
      {"x = p - 1, r = p - n - 1, the largest r of the second comparison", p - 1, p - n - 1, false, true},
      {"x = n + 12345", n + 12345, 12345, false, true},
      {"x = r = p - n - 1, below n", p - n - 1, p - n - 1, true, false},
      {"x = r = p - n, the first r without the second comparison", p - n, p - n, true, false},
      {"x = 0, r = p - n: r + n is p, 0 mod p", 0, p - n, false, true},
      {"x = 2n - p - 1, r = n - 1: r + n wraps to x", 2 * n - p - 1, n - 1, false, true},
  };
  test::TestRng rng(0x9073);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GroupElementJacobian a = recordWithX(c.x, randomZ(rng), static_cast<unsigned>(rng.word() % 4));
    // r as ECDSA reads it, and r + n as it forms it: a sum of magnitude 2, not reduced.
    FieldElement r, rPlusN;
    ASSERT_FALSE(r.setB32(test::toBytes32(c.r)));
    rPlusN = r;
    rPlusN.add(test::fieldFromMpz(n));
    EXPECT_EQ(a.xEqualsVar(r), c.rMatches);
    EXPECT_EQ(a.xEqualsVar(rPlusN), c.rPlusNMatches);
  }
}

// The same wrap at the level of ECDSA: for r in [p - n, n) and R of x r + n - p, a verifier comparing r + n
// mod p without the guard would accept. The key is made to fit, Q = (R - u1*G)/u2, u1 = e/s, u2 = r/s.
TEST(PointXEquals, EcdsaRefusesTheWrappedSecondComparison) {
  const mpz_class& p = fieldP();
  const mpz_class& n = scalarN();
  test::TestRng rng(0x9074);
  int made = 0;
  for (mpz_class x = 1 + rng.below(2 * n - p - 1000); made < 6; x += 1) {
    if (!test::isSquareModP(test::curveRhs(x))) continue;
    ++made;
    const CurvePoint bigR = test::liftX(x, (rng.word() & 1) != 0);
    const mpz_class r = x + p - n;  // in [p - n, n): x(R) mod n is x, not r
    const mpz_class s = 1 + rng.below(n - 1);
    const mpz_class e = rng.bits(256);
    const mpz_class sInv = test::invModN(s);
    const mpz_class u1 = mod(mod(e, n) * sInv, n), u2 = mod(r * sInv, n);
    const CurvePoint q = test::curveMul(
        test::invModN(u2), test::curveAdd(bigR, test::curveNeg(test::curveMul(u1, test::curveG()))));
    SCOPED_TRACE("x " + hex(x) + ", r " + hex(r));
    const Verdict wrapped =
        ECDSAVerify(*ContextStatic, test::signatureOf(r, s), test::toBytes32(e), test::keyOf(q));
    EXPECT_FALSE(wrapped);
    EXPECT_EQ(wrapped.error(), make_error_code(Errc::invalidSignature));
    // With r = x itself the same R is a valid signature's, as the key fits it too: Q' = (R - u1*G)/u2'.
    const mpz_class u2Own = mod(x * sInv, n);
    const CurvePoint qOwn = test::curveMul(
        test::invModN(u2Own), test::curveAdd(bigR, test::curveNeg(test::curveMul(u1, test::curveG()))));
    EXPECT_TRUE(ECDSAVerify(*ContextStatic, test::signatureOf(x, s), test::toBytes32(e), test::keyOf(qOwn)));
  }
}

// Valid points only: the general sum against the reference with its magnitudes, and the cases that
// branch (either operand at infinity, a = b, a = -b), in place too.
TEST(PointAddJacobian, SumsValidPointsAsTheReference) {
  test::TestRng rng(0x9075);
  struct Pair {
    std::string name;
    CurvePoint a, b;
  };
  for (int i = 0; i < 24; ++i) {
    const CurvePoint p = test::randomCurvePoint(rng), q = test::randomCurvePoint(rng);
    const std::vector<Pair> pairs = {
        {"p + q", p, q},         {"p + p", p, p},         {"p + -p", p, test::curveNeg(p)},
        {"infinity + q", {}, q}, {"p + infinity", p, {}}, {"infinity + infinity", {}, {}}};
    for (const Pair& c : pairs) {
      SCOPED_TRACE(c.name + ", p " + hex(p.x) + ", q " + hex(q.x));
      const auto record = [&](const CurvePoint& v) {
        return v.infinity ? test::junkInfinity(rng)
                          : test::jacobianRecord(v, randomZ(rng), static_cast<unsigned>(rng.word() % 3));
      };
      const GroupElementJacobian a = record(c.a), b = record(c.b), aCopy = a, bCopy = b;
      GroupElementJacobian r = test::junkRecord(rng);
      r.addJacobianVar(a, b);
      const CurvePoint want = test::curveAdd(c.a, c.b);
      EXPECT_EQ(r.infinity, want.infinity);
      EXPECT_EQ(valueOf(r), want);
      EXPECT_TRUE(sameRecord(a, aCopy));
      EXPECT_TRUE(sameRecord(b, bCopy));
      if (c.name == "p + q") {
        EXPECT_EQ(r.x.magnitude, 6);
        EXPECT_EQ(r.y.magnitude, 3);
        EXPECT_EQ(r.z.magnitude, 1);
        EXPECT_TRUE(test::keepsPromises(r.x) && test::keepsPromises(r.y) && test::keepsPromises(r.z));
      }
      // An operand at infinity gives the other record as it is.
      if (c.a.infinity) {
        EXPECT_TRUE(sameRecord(r, b));
      } else if (c.b.infinity) {
        EXPECT_TRUE(sameRecord(r, a));
      }
      GroupElementJacobian intoA = a, intoB = b;
      intoA.addJacobianVar(intoA, b);
      intoB.addJacobianVar(a, intoB);
      EXPECT_TRUE(sameRecord(intoA, r));
      EXPECT_TRUE(sameRecord(intoB, r));
    }
  }
}

}  // namespace
}  // namespace tarkel
