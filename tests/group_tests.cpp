// SPDX-License-Identifier: MIT
// Points against the affine GMP reference: doubling and the additions on multiples of G and random
// points in many Jacobian forms, the special cases and result forms, aliasing, decompression, validation
// and the 64-byte encodings.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <tarkel/group.hpp>
#include <tarkel/group_formulas.hpp>

#include "support/assertions.hpp"
#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"

namespace tarkel {
namespace {

using test::curveAdd;
using test::curveDouble;
using test::curveG;
using test::curveNeg;
using test::CurvePoint;
using test::fieldP;
using test::fieldValue;
using test::finitePoint;
using test::hex;
using test::identical;
using test::junkRecord;
using test::keepsPromises;
using test::limbValue;
using test::mod;
using test::pow2;
using test::sameRecord;
using test::valueOf;

// Checks point doubling, additions, conversion, decompression, validation and byte encoding by
// running them next to a GMP model and comparing affine values. A shared, lazily built pool of
// named points feeds many of the tests; they turn a pool point into a record with a chosen z and
// added multiples of p, run the operation into a junk-filled receiver, then check value,
// magnitudes and flags. Repeating the call with the receiver as operand must give the same record.
// Random choices come from generators seeded with constants inside each test or the pool, so tests
// do not depend on one another's order.
struct Sample {
  std::string name;
  CurvePoint point;
};

// k*G for k = 1..50, random multiples, and random points decompressed by setXOVar.
const std::vector<Sample>& samples() {
  // Built once, on the first call, and then shared by reference. Indices 0 to 49 hold 1G to 50G,
  // 50 to 59 the random multiples and 60 to 79 the decompressed points, so index 3 is 4G. Tests
  // that walk to the next index rely on this order to get neighbouring multiples.
  static const std::vector<Sample> pool = [] {
    std::vector<Sample> s;
    CurvePoint kG = curveG();
    for (int k = 1; k <= 50; ++k, kG = curveAdd(kG, curveG())) s.push_back({std::to_string(k) + "G", kG});
    test::TestRng rng(0x6701);
    for (int i = 0; i < 10; ++i) {
      const mpz_class k = rng.below(test::scalarN());
      s.push_back({std::string("(") + hex(k) + ")G", test::curveMul(k, curveG())});
    }
    // Counts successes, not attempts: an x with no point on the curve makes setXOVar return false
    // and is skipped, so the pool still ends with 20 decompressed points.
    for (int found = 0; found < 20;) {
      const mpz_class x = rng.below(fieldP());
      GroupElementAffine a;
      if (!a.setXOVar(test::fieldFromMpz(x), (rng.word() & 1) != 0)) continue;
      const CurvePoint p = valueOf(a);
      // These points come from the code under test, so the model confirms them before they serve
      // as reference values. Throwing leaves the static pool uninitialised, and the next call to
      // samples() would build it again.
      if (!test::onCurve(p))
        throw std::logic_error(std::string("setXOVar gave a point off the curve: x ") + hex(x));
      s.push_back({std::string("decompressed x ") + hex(x), p});
      ++found;
    }
    return s;
  }();
  return pool;
}

// A z that is not 0 mod p: 1 now and then, else random.
mpz_class randomZ(test::TestRng& rng) {
  // The offset of 1 keeps zero out of the random branch. The share of ones matters because z = 1
  // is the form a freshly converted affine point has, and random draws would practically never
  // produce it.
  return (rng.word() % 4 == 0) ? mpz_class(1) : 1 + rng.below(fieldP() - 1);
}

// Compares the whole record and not just the flag: x = 0, y = 1, z = 0, bookkeeping included. A
// result that is only flagged as infinity over leftover coordinates fails here.
void expectJacobianInfinityRecord(const GroupElementJacobian& r) {
  GroupElementJacobian want;
  want.x = FieldElementZero;
  want.y = FieldElementOne;
  want.z = FieldElementZero;
  want.infinity = true;
  EXPECT_TRUE(sameRecord(r, want));
}

TEST(GroupDouble, MatchesTheReferenceInAnyJacobianForm) {
  test::TestRng rng(0x6702);
  for (const auto& [name, p] : samples()) {
    // The extra multiples of p change the limbs and the magnitude but not the value, so the four
    // rounds ask for the same point from operands of growing width.
    for (unsigned extra : {0u, 1u, 4u, 9u}) {
      const mpz_class z = randomZ(rng);
      SCOPED_TRACE(name + ", z " + hex(z) + ", extra multiples of p " + std::to_string(extra));
      const GroupElementJacobian a = test::jacobianRecord(p, z, extra);
      // The receiver starts out with unrelated contents, so a field that the operation forgets to
      // write shows up as a wrong value or wrong bookkeeping. The other tests use junkRecord for
      // the same reason.
      GroupElementJacobian r = junkRecord(rng);
      r.double_(a);

      EXPECT_EQ(valueOf(r), curveDouble(p));
      EXPECT_FALSE(r.infinity);
      // Comparing affine values cannot tell two scalings of the same point apart: 2*Y*Z with
      // matching x and y would pass the check above. This line pins the exact scaling.
      EXPECT_EQ(hex(fieldValue(r.z)), hex(mod(fieldValue(a.y) * fieldValue(a.z), fieldP())));  // Z3 = Y*Z
      // The output magnitudes are constants, whatever the width of the operand. That lets callers
      // chain doublings without normalising in between.
      EXPECT_EQ(r.x.magnitude, 3);
      EXPECT_EQ(r.y.magnitude, 3);
      EXPECT_EQ(r.z.magnitude, 1);
      EXPECT_FALSE(r.x.normalized || r.y.normalized || r.z.normalized);
      EXPECT_TRUE(keepsPromises(r.x));
      EXPECT_TRUE(keepsPromises(r.y));
      EXPECT_TRUE(keepsPromises(r.z));
      // Rebuilding the operand from the same inputs shows that double_ did not touch it.
      EXPECT_TRUE(sameRecord(a, test::jacobianRecord(p, z, extra)));

      GroupElementJacobian inPlace = a;
      // In place, a coordinate written too early would be read back as input. Asking for the same
      // record, not merely the same point, means aliasing may not change even the limbs.
      inPlace.double_(inPlace);
      EXPECT_TRUE(sameRecord(inPlace, r));
    }
  }
}

TEST(GroupDouble, RepeatedInPlaceKeepsItsMagnitudesAndTheFlagOfInfinity) {
  test::TestRng rng(0x6703);
  GroupElementJacobian acc = test::jacobianRecord(curveG(), randomZ(rng), 3);
  CurvePoint want = curveG();
  // Each result is the next operand, so magnitudes that crept up by one per round would break long
  // before round 300. Only the final point, 2^300 times G, is compared.
  for (int i = 0; i < 300; ++i) {
    acc.double_(acc);
    want = curveDouble(want);
  }
  EXPECT_EQ(valueOf(acc), want);
  EXPECT_EQ(acc.x.magnitude, 3);
  EXPECT_TRUE(keepsPromises(acc.x) && keepsPromises(acc.y) && keepsPromises(acc.z));

  // The flag is copied, whatever the coordinates hold.
  GroupElementJacobian inf = test::junkInfinity(rng), r;
  r.double_(inf);
  EXPECT_TRUE(r.infinity);
  inf.setInfinity();
  inf.double_(inf);
  EXPECT_TRUE(inf.infinity);
}

TEST(GroupAddVar, GeneralCaseMatchesTheReferenceWithZOneAndFixedMagnitudes) {
  test::TestRng rng(0x6704);
  const auto& pool = samples();
  for (std::size_t i = 0; i < pool.size(); ++i) {
    // Neighbours (kG + (k+1)G) and a random partner.
    for (const std::size_t j : {(i + 1) % pool.size(), static_cast<std::size_t>(rng.word() % pool.size())}) {
      const CurvePoint& p = pool[i].point;
      const CurvePoint& q = pool[j].point;
      if (p.x == q.x) continue;  // the special cases are tested below
      const mpz_class za = randomZ(rng), zb = randomZ(rng);
      const unsigned ea = static_cast<unsigned>(rng.word() % 8), eb = static_cast<unsigned>(rng.word() % 8);
      SCOPED_TRACE(pool[i].name + " + " + pool[j].name + ", za " + hex(za) + ", zb " + hex(zb));
      const GroupElementJacobian a = test::jacobianRecord(p, za, ea), b = test::jacobianRecord(q, zb, eb);
      GroupElementJacobian r = junkRecord(rng);
      r.addVar(a, b);

      EXPECT_EQ(valueOf(r), curveAdd(p, q));
      EXPECT_FALSE(r.infinity);
      // The general case returns its sum already scaled to z = 1, with exactly the record of
      // FieldElementOne, whatever za and zb were. x and y stay unnormalised, at magnitudes 5 and
      // 3.
      EXPECT_TRUE(identical(r.z, FieldElementOne)) << test::describe(r.z);
      EXPECT_EQ(r.x.magnitude, 5);
      EXPECT_EQ(r.y.magnitude, 3);
      EXPECT_FALSE(r.x.normalized || r.y.normalized);
      EXPECT_TRUE(keepsPromises(r.x));
      EXPECT_TRUE(keepsPromises(r.y));
      EXPECT_TRUE(sameRecord(a, test::jacobianRecord(p, za, ea)));
      EXPECT_TRUE(sameRecord(b, test::jacobianRecord(q, zb, eb)));

      // Aliasing is tried on each side separately, because a receiver that is also b fails in
      // different places than one that is also a: the first coordinate written may still be needed
      // from either operand.
      GroupElementJacobian intoA = a, intoB = b;
      intoA.addVar(intoA, b);
      intoB.addVar(a, intoB);
      EXPECT_TRUE(sameRecord(intoA, r));
      EXPECT_TRUE(sameRecord(intoB, r));
    }
  }
}

TEST(GroupAddVar, SumsOfSumsStayExact) {
  // Results of addVar fed back in: the bookkeeping it leaves must be good input for itself.
  GroupElementJacobian g;
  g.setGE(Generator);
  GroupElementJacobian acc = g;
  CurvePoint want = curveG();
  for (int k = 2; k <= 120; ++k) {
    // The first round adds G to G and so takes the doubling path, whose z is Y*Z and not 1. From
    // 3G on, the general path takes over and returns z = 1. The chain therefore feeds both kinds
    // of result back in. ASSERT stops at the first wrong sum, as later ones build on it.
    acc.addVar(acc, g);
    want = curveAdd(want, curveG());
    ASSERT_EQ(valueOf(acc), want) << k << "G";
  }
}

TEST(GroupAddVar, SpecialCasesGiveExactRecords) {
  test::TestRng rng(0x6705);
  const auto& pool = samples();
  for (std::size_t i = 0; i < pool.size(); i += 3) {
    const auto& [name, p] = pool[i];
    SCOPED_TRACE(name);
    const GroupElementJacobian a = test::jacobianRecord(p, randomZ(rng), static_cast<unsigned>(i % 5));
    const GroupElementJacobian sameValue = test::jacobianRecord(p, randomZ(rng), 2);
    const GroupElementJacobian opposite = test::jacobianRecord(curveNeg(p), randomZ(rng), 1);
    const GroupElementJacobian infA = test::junkInfinity(rng), infB = test::junkInfinity(rng);
    GroupElementJacobian r;

    r = junkRecord(rng);
    // With an operand at infinity, the other record is returned as it stands, its z, limbs and
    // magnitudes included. No rescaling to z = 1 takes place here, so callers may rely on z = 1
    // only after the general case.
    r.addVar(infA, a);
    EXPECT_TRUE(sameRecord(r, a)) << "infinity + a";
    r = junkRecord(rng);
    r.addVar(infA, infB);
    // The two infinities carry separately drawn junk, so the match shows which one is copied: the
    // flag of a is looked at first and b is handed over, junk coordinates and all.
    EXPECT_TRUE(sameRecord(r, infB)) << "infinity + infinity";
    r = junkRecord(rng);
    r.addVar(a, infB);
    EXPECT_TRUE(sameRecord(r, a)) << "a + infinity";

    GroupElementJacobian doubled;
    doubled.double_(a);
    r = junkRecord(rng);
    // The operands are the same point under separately drawn z values, so equality has to be found
    // by value and not by comparing limbs. The expected record is the double of a; doubling b
    // instead would give the same point but in general another z.
    r.addVar(a, sameValue);
    EXPECT_TRUE(sameRecord(r, doubled)) << "a + a in another form";
    r = junkRecord(rng);
    r.addVar(a, a);
    EXPECT_TRUE(sameRecord(r, doubled)) << "a + a";
    GroupElementJacobian self = a;
    self.addVar(self, self);
    EXPECT_TRUE(sameRecord(self, doubled)) << "a + a in place";

    r = junkRecord(rng);
    // Opposite points must produce the full infinity record, also when the receiver is b and its
    // old coordinates are at hand.
    r.addVar(a, opposite);
    expectJacobianInfinityRecord(r);
    GroupElementJacobian intoB = opposite;
    intoB.addVar(a, intoB);
    expectJacobianInfinityRecord(intoB);
  }
}

// A finite record with z = 0 stands for (0, 0), the inverse of 0 being 0, and is added as that point.
TEST(GroupAddVar, ZeroZWithTheFlagClearIsAddedAsTheAffinePointZeroZero) {
  test::TestRng rng(0x670E);
  const CurvePoint origin = finitePoint(0, 0);
  // Keeps the scaled x and y of a real point and replaces only z, by zero limbs or by the limbs of
  // p. A zero test that looked at the limbs alone would miss the second form. The flag of infinity
  // stays clear, so addVar cannot take its shortcut.
  const auto zeroZ = [&](const CurvePoint& p, bool zAsP) {
    GroupElementJacobian r = test::jacobianRecord(p, randomZ(rng), static_cast<unsigned>(rng.word() % 4));
    r.z = zAsP ? test::represent(0, 1) : FieldElementZero;  // the limbs of p are 0 mod p too
    return r;
  };
  GroupElementJacobian g;
  g.setGE(Generator);
  GroupElementJacobian gZeroZ = g;
  gZeroZ.z.setInt(0);

  struct Case {
    std::string name;
    GroupElementJacobian a, b;
    CurvePoint want;
  };
  // The expected values come from the ordinary chord through (0, 0), although that point is not on
  // the curve. For (0, 0) + (x, y) the slope is y/x, x3 is slope^2 - x and y3 is -slope*x3.
  std::vector<Case> cases = {
      {"G with z = 0, plus G", gZeroZ, g, curveAdd(origin, curveG())},
      {"G plus G with z = 0", g, gZeroZ, curveAdd(curveG(), origin)},
  };
  const auto& pool = samples();
  // The partner sits 11 places further on in a pool of 80, so it is a different sample each time.
  // Three cases per step cover z = 0 on the left in both forms and on the right in one.
  for (std::size_t i = 0; i < pool.size(); i += 4) {
    const CurvePoint& p = pool[i].point;
    const CurvePoint& q = pool[(i + 11) % pool.size()].point;
    const GroupElementJacobian b = test::jacobianRecord(q, randomZ(rng), 2);
    cases.push_back({pool[i].name + " with z = 0, plus " + pool[(i + 11) % pool.size()].name, zeroZ(p, false),
                     b, curveAdd(origin, q)});
    cases.push_back({pool[i].name + " with z the limbs of p, plus " + pool[(i + 11) % pool.size()].name,
                     zeroZ(p, true), b, curveAdd(origin, q)});
    cases.push_back({pool[(i + 11) % pool.size()].name + " plus " + pool[i].name + " with z = 0", b,
                     zeroZ(p, false), curveAdd(q, origin)});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupElementJacobian r = junkRecord(rng);
    r.addVar(c.a, c.b);
    EXPECT_EQ(valueOf(r), c.want);
    EXPECT_TRUE(identical(r.z, FieldElementOne)) << test::describe(r.z);
    EXPECT_EQ(r.x.magnitude, 5);
    EXPECT_EQ(r.y.magnitude, 3);
    EXPECT_TRUE(keepsPromises(r.x) && keepsPromises(r.y));

    GroupElementJacobian intoA = c.a, intoB = c.b;
    intoA.addVar(intoA, c.b);
    intoB.addVar(c.a, intoB);
    EXPECT_TRUE(sameRecord(intoA, r));
    EXPECT_TRUE(sameRecord(intoB, r));
  }

  // The worked example: (0, 0) + G.
  GroupElementJacobian r;
  r.addVar(gZeroZ, g);
  // These leading digits are literals, so this check does not lean on curveAdd, which supplied the
  // expected values in the loop above.
  EXPECT_EQ(hex(fieldValue(r.x)).substr(0, 16), "cf88213f5e0b5b2d");
  EXPECT_EQ(hex(fieldValue(r.y)).substr(0, 16), "7aebd776b5104405");

  // Both stand for (0, 0): equal affine forms, so a is doubled; its z stays 0.
  const GroupElementJacobian a = zeroZ(pool[3].point, false), b = zeroZ(pool[5].point, true);
  GroupElementJacobian doubled;
  doubled.double_(a);
  r = junkRecord(rng);
  r.addVar(a, b);
  EXPECT_TRUE(sameRecord(r, doubled));
  EXPECT_TRUE(r.z.n == FieldElementZero.n && !r.infinity);

  // The flag of infinity still comes first.
  GroupElementJacobian inf = test::junkInfinity(rng);
  r.addVar(a, inf);
  EXPECT_TRUE(sameRecord(r, a));
  r.addVar(inf, a);
  EXPECT_TRUE(sameRecord(r, a));
}

// The general mixed addition on every kind of pair: the exceptional ones (either operand at infinity,
// a = b, a = -b, and a = -beta(b) or -beta^2(b), where both the numerator and the denominator of the
// unified slope vanish), random partners, and operands of several magnitudes.
TEST(GroupAddGeComplete, MatchesTheReferenceForEveryPair) {
  test::TestRng rng(0x670A);
  const mpz_class& beta = test::cubeRootOfUnity();
  const mpz_class beta2 = mod(beta * beta, fieldP());
  const auto& pool = samples();
  for (std::size_t i = 0; i < pool.size(); ++i) {
    const CurvePoint& q = pool[i].point;
    const CurvePoint& other = pool[static_cast<std::size_t>(rng.word() % pool.size())].point;
    const unsigned eb = static_cast<unsigned>(i % 3);
    const GroupElementAffine b = test::affineRecord(q, eb);
    GroupElementAffine bInfinity = test::affineRecord(other, eb);
    bInfinity.infinity = true;  // junk coordinates under the flag
    GroupElementAffine bInfinityOpposite = test::affineRecord(curveNeg(other), eb);
    bInfinityOpposite.infinity = true;  // coordinates whose sum with a would be infinity
    // Multiplying x by beta keeps y. Since 1 + beta + beta^2 = 0, x1 = beta*x2 gives x1^2 + x1*x2
    // + x2^2 = 0, and negating y gives y1 + y2 = 0. A slope formed as that quotient is then 0/0,
    // although the points are neither equal nor opposite and their sum is finite.
    const CurvePoint endo = finitePoint(mod(beta * q.x, fieldP()), q.y);
    const CurvePoint endo2 = finitePoint(mod(beta2 * q.x, fieldP()), q.y);

    GroupElementJacobian zOne;
    zOne.setGE(b);
    GroupElementJacobian infinityRecord;
    infinityRecord.setInfinity();
    // The coordinates are those of -b, so a formula that ignored the flag would find opposite
    // points and return infinity. The expected sum is b itself.
    GroupElementJacobian aInfinityOpposite = test::jacobianRecord(curveNeg(q), randomZ(rng), 0);
    aInfinityOpposite.infinity = true;

    struct Case {
      std::string name;
      GroupElementJacobian a;
      // A reference, so it must name a local declared earlier in the same round, which outlives
      // the list of cases. A temporary put here would be gone by the time the loop below reads it.
      const GroupElementAffine& b;
      CurvePoint want;
    };
    const auto ea = [&] { return static_cast<unsigned>(rng.word() % 9); };
    // The random partner needs no filter, unlike in the addVar tests: if it happens to be q or its
    // negation, the addition has to cope and curveAdd gives the matching answer.
    const std::vector<Case> cases = {
        {"random partner", test::jacobianRecord(other, randomZ(rng), ea()), b, curveAdd(other, q)},
        {"a at infinity, junk coordinates", test::junkInfinity(rng), b, q},
        {"a the infinity record", infinityRecord, b, q},
        {"a at infinity over -b", aInfinityOpposite, b, q},
        {"b at infinity", test::jacobianRecord(other, randomZ(rng), ea()), bInfinity, other},
        {"b at infinity over -a", test::jacobianRecord(other, randomZ(rng), ea()), bInfinityOpposite, other},
        {"both at infinity", test::junkInfinity(rng), bInfinity, CurvePoint{}},
        {"a = b with z = 1", zOne, b, curveDouble(q)},
        {"a = b scaled by z", test::jacobianRecord(q, randomZ(rng), ea()), b, curveDouble(q)},
        {"a = -b with z = 1", test::jacobianRecord(curveNeg(q), 1, 0), b, CurvePoint{}},
        {"a = -b scaled by z", test::jacobianRecord(curveNeg(q), randomZ(rng), ea()), b, CurvePoint{}},
        {"a = beta(b)", test::jacobianRecord(endo, randomZ(rng), ea()), b, curveAdd(endo, q)},
        {"a = -beta(b) with z = 1", test::jacobianRecord(curveNeg(endo), 1, 0), b,
         curveAdd(curveNeg(endo), q)},
        {"a = -beta(b) scaled by z", test::jacobianRecord(curveNeg(endo), randomZ(rng), ea()), b,
         curveAdd(curveNeg(endo), q)},
        {"a = -beta^2(b) scaled by z", test::jacobianRecord(curveNeg(endo2), randomZ(rng), ea()), b,
         curveAdd(curveNeg(endo2), q)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(pool[i].name + ": " + c.name);
      const GroupElementJacobian before = c.a;
      GroupElementJacobian r = junkRecord(rng);
      r.addGeComplete(c.a, c.b);

      EXPECT_EQ(r.infinity, c.want.infinity);
      // When infinity is expected, only the flag speaks for the value, and the coordinates beneath
      // it are not compared. The bookkeeping checks below still run, since callers go on using
      // those fields.
      if (!c.want.infinity) {
        EXPECT_EQ(valueOf(r), c.want);
      }
      // The expected magnitude is one expression for every case, so the bookkeeping must not
      // depend on which case occurred. It covers the computed sum, at 3, 2 and 1, as well as the
      // coordinates of either operand, and so the wider of them wins. For z only a counts beside
      // the sum.
      EXPECT_EQ(r.x.magnitude, std::max({std::int64_t{3}, c.a.x.magnitude, c.b.x.magnitude}));
      EXPECT_EQ(r.y.magnitude, std::max({std::int64_t{2}, c.a.y.magnitude, c.b.y.magnitude}));
      EXPECT_EQ(r.z.magnitude, std::max(std::int64_t{1}, c.a.z.magnitude));
      EXPECT_TRUE(keepsPromises(r.x));
      EXPECT_TRUE(keepsPromises(r.y));
      EXPECT_TRUE(keepsPromises(r.z));
      EXPECT_TRUE(sameRecord(c.a, before));

      GroupElementJacobian inPlace = c.a;
      inPlace.addGeComplete(inPlace, c.b);
      EXPECT_TRUE(sameRecord(inPlace, r));
    }
  }
}

// The case of the sum read twice: sound operands never disagree, with the same record as the plain
// addition; an a = -beta(b) whose x lost one bit (M = 0, R != 0, U1 != U2) is reported, where the plain
// addition would have taken it for a = -b and dropped both operands.
TEST(GroupAddGeComplete, ReportsACaseThatItsTwoReadingsDisagreeOn) {
  test::TestRng rng(0x670C);
  const mpz_class& beta = test::cubeRootOfUnity();
  const auto& pool = samples();
  for (std::size_t i = 0; i < pool.size(); ++i) {
    SCOPED_TRACE(pool[i].name);
    const CurvePoint& q = pool[i].point;
    const GroupElementAffine b = test::affineRecord(q);
    const CurvePoint endo = finitePoint(mod(beta * q.x, fieldP()), q.y);
    // This operand hides a degenerate pair under its flag. With a = q = (x, y) and coordinates
    // (beta*x, -y), the ratio of the x values is beta^2 and the y values cancel, so both parts of
    // the slope vanish. The flag must win, and no disagreement may be reported.
    GroupElementAffine bInfinity = test::affineRecord(curveNeg(endo));
    bInfinity.infinity = true;
    // Six sound pairs: a general sum 2q + q, a doubling, an opposite pair, the degenerate slope,
    // and infinity on either side. They show that the check raises no false alarm on the
    // exceptional paths.
    const std::vector<std::pair<GroupElementJacobian, const GroupElementAffine*>> sound = {
        {test::jacobianRecord(curveDouble(q), randomZ(rng), 0), &b},
        {test::jacobianRecord(q, randomZ(rng), 0), &b},
        {test::jacobianRecord(curveNeg(q), randomZ(rng), 0), &b},
        {test::jacobianRecord(curveNeg(endo), randomZ(rng), 0), &b},
        {test::junkInfinity(rng), &b},
        {test::jacobianRecord(q, randomZ(rng), 0), &bInfinity},
    };
    for (const auto& [a, pb] : sound) {
      std::uint64_t faulty = 0;
      GroupElementJacobian r, plain;
      points::addGeComplete(r, a, *pb, faulty);
      points::addGeComplete(plain, a, *pb);
      EXPECT_EQ(faulty, 0U);
      EXPECT_TRUE(sameRecord(r, plain));
    }

    GroupElementJacobian faulted = test::jacobianRecord(curveNeg(endo), randomZ(rng), 0);
    // Flipping a bit of X alone leaves Y and Z as they were, so y1 + y2 is still 0 while the
    // numerator no longer vanishes. For a sound pair that pattern means a = -b, yet the x values
    // differ.
    faulted.x.n[0] ^= 1;
    std::uint64_t faulty = 0;
    GroupElementJacobian r;
    points::addGeComplete(r, faulted, b, faulty);
    // The faulted sum still comes back as infinity. The report travels only in the separate word,
    // so a caller has to look at that word and cannot tell from the point.
    EXPECT_TRUE(r.infinity);
    EXPECT_EQ(faulty, 1U);
  }
}

// Sums fed back in place, from infinity: the walk passes through every exceptional case the
// accumulator of a multiplication can reach (infinity + b, a = b, a = -b back to infinity).
TEST(GroupAddGeComplete, WalksInPlaceThroughInfinityAndDoubling) {
  test::TestRng rng(0x670B);
  const auto& pool = samples();
  GroupElementJacobian acc;
  acc.setInfinity();
  CurvePoint want;
  for (int step = 0; step < 400; ++step) {
    // Mostly G, then now and then the accumulator itself or its negation, or a random sample.
    CurvePoint add = curveG();
    const std::uint64_t pick = rng.word() % 8;
    // While the sum is at infinity, picks 0 and 1 fall back to G, because there is no finite point
    // to repeat or negate. A possible stretch is infinity + G = G, then G + G as a doubling, then
    // pick 1 adding -2G, which leads back to infinity.
    if (pick == 0 && !want.infinity) add = want;
    if (pick == 1 && !want.infinity) add = curveNeg(want);
    if (pick == 2) add = pool[static_cast<std::size_t>(rng.word() % pool.size())].point;
    acc.addGeComplete(acc, test::affineRecord(add));
    want = curveAdd(want, add);
    ASSERT_EQ(acc.infinity, want.infinity) << "step " << step;
    if (!want.infinity) {
      ASSERT_EQ(valueOf(acc), want) << "step " << step;
    }
    ASSERT_TRUE(keepsPromises(acc.x) && keepsPromises(acc.y) && keepsPromises(acc.z));
  }
  // After 400 steps the magnitudes are still those of a single sum. The maximum of 3 and the
  // fed-back 3 is 3 again, so an accumulator can run on without normalising as long as the added
  // points are narrow.
  EXPECT_EQ(acc.x.magnitude, 3);
  EXPECT_EQ(acc.y.magnitude, 2);
  EXPECT_EQ(acc.z.magnitude, 1);
}

TEST(GroupAddGeIncomplete, MatchesTheReferenceForPairsNeitherEqualNorOpposite) {
  test::TestRng rng(0x670C);
  const auto& pool = samples();
  for (std::size_t i = 0; i < pool.size(); ++i) {
    for (const std::size_t j : {(i + 1) % pool.size(), static_cast<std::size_t>(rng.word() % pool.size())}) {
      const CurvePoint& p = pool[i].point;
      const CurvePoint& q = pool[j].point;
      if (p.x == q.x) continue;  // equal or opposite: outside the contract
      const mpz_class z = randomZ(rng);
      const unsigned ea = static_cast<unsigned>(rng.word() % 9), eb = static_cast<unsigned>(rng.word() % 3);
      SCOPED_TRACE(pool[i].name + " + " + pool[j].name + ", z " + hex(z));
      const GroupElementJacobian a = test::jacobianRecord(p, z, ea);
      const GroupElementAffine b = test::affineRecord(q, eb);
      GroupElementJacobian r = junkRecord(rng);
      r.addGeIncomplete(a, b);

      EXPECT_FALSE(r.infinity);
      EXPECT_EQ(valueOf(r), curveAdd(p, q));
      // These magnitudes are fixed, unlike those of addGeComplete, which grow with the operands:
      // an a with 8 extra multiples of p still gives 6, 3 and 1.
      EXPECT_EQ(r.x.magnitude, 6);
      EXPECT_EQ(r.y.magnitude, 3);
      EXPECT_EQ(r.z.magnitude, 1);
      EXPECT_TRUE(keepsPromises(r.x) && keepsPromises(r.y) && keepsPromises(r.z));
      EXPECT_TRUE(sameRecord(a, test::jacobianRecord(p, z, ea)));

      GroupElementJacobian inPlace = a;
      inPlace.addGeIncomplete(inPlace, b);
      EXPECT_TRUE(sameRecord(inPlace, r));
    }
  }
}

TEST(GroupCmov, MovesLimbsAndFlagByTheLowBitAndWidensTheBookkeeping) {
  test::TestRng rng(0x6707);
  GroupElementJacobian r = test::jacobianRecord(curveG(), randomZ(rng), 0);
  r.x.normalized = true;  // a flag that only an and with the other record may clear
  r.infinity = false;
  // The source differs from the receiver in point, width and flag, so a field that is not moved,
  // or is moved wrongly, becomes visible.
  GroupElementJacobian a = test::jacobianRecord(test::curveMul(7, curveG()), randomZ(rng), 6);
  a.infinity = true;

  // Only bit 0 decides: 2 and the value with all bits but the lowest set must not move anything,
  // while 3 must move like 1.
  for (const std::uint64_t flag : {0ull, 1ull, 2ull, 3ull, 0xFFFFFFFFFFFFFFFEull}) {
    SCOPED_TRACE(std::string("flag ") + std::to_string(flag));
    GroupElementJacobian got = r;
    got.cmov(a, flag);
    const GroupElementJacobian& src = (flag & 1) != 0 ? a : r;
    EXPECT_EQ(got.x.n, src.x.n);
    EXPECT_EQ(got.y.n, src.y.n);
    EXPECT_EQ(got.z.n, src.z.n);
    EXPECT_EQ(got.infinity, src.infinity);
    // The magnitude is widened even when nothing moves. With flag 0 the limbs are still those of
    // the receiver, at magnitude 1, but the record says 4. The bound stays true, and the
    // bookkeeping does not reveal the flag.
    EXPECT_EQ(got.x.magnitude, 4);  // max(1, 4) either way
    EXPECT_FALSE(got.x.normalized);
  }
}

TEST(GroupSetXOVar, FindsTheRootOfEachParityAndKeepsXAsGiven) {
  const mpz_class& p = fieldP();
  test::TestRng rng(0x6708);
  std::vector<std::pair<std::string, FieldElement>> xs = {{"GeneratorX", GeneratorX}};
  for (int found = 0; found < 6;) {
    const mpz_class x = rng.below(p);
    if (!test::isSquareModP(test::curveRhs(x))) continue;
    xs.push_back({std::string("x ") + hex(x), test::fieldFromMpz(x)});
    xs.push_back({std::string("x ") + hex(x) + " plus 5p in limbs", test::represent(x, 5)});
    ++found;
  }
  for (unsigned t = 1;; ++t) {  // a value of p or more, as an unchecked decoding leaves it
    if (!test::isSquareModP(test::curveRhs(t))) continue;
    xs.push_back({std::string("x p+") + std::to_string(t), test::fieldFromMpz(p + t)});
    break;
  }

  for (const auto& [name, x] : xs) {
    for (const bool odd : {false, true}) {
      SCOPED_TRACE(name + (odd ? ", odd" : ", even"));
      // The receiver starts as another point and is flagged as infinity, so success has to replace
      // both coordinates and clear the flag.
      GroupElementAffine r = test::affineRecord(test::curveMul(5, curveG()));
      r.infinity = true;
      ASSERT_TRUE(r.setXOVar(x, odd));
      EXPECT_FALSE(r.infinity);
      EXPECT_TRUE(identical(r.x, x)) << test::describe(r.x);
      EXPECT_EQ(r.y.magnitude, 1);
      // Parity belongs to the reduced value: p is odd, so y and y + p have opposite low bits. The
      // chosen root must therefore come out normalised.
      EXPECT_TRUE(r.y.normalized);
      EXPECT_TRUE(keepsPromises(r.y));
      EXPECT_EQ(valueOf(r), test::liftX(fieldValue(x), odd));

      GroupElementAffine inPlace;
      inPlace.x = x;
      // Here the argument is the receiver's own x, which must survive until the root is computed
      // and the coordinate is stored.
      ASSERT_TRUE(inPlace.setXOVar(inPlace.x, odd));
      EXPECT_TRUE(sameRecord(inPlace, r));
    }
  }

  // Known answers that do not lean on the reference's square root.
  GroupElementAffine r;
  // The y of the generator is even, so asking for even gives G, and asking for odd gives p - y,
  // the y of -G.
  ASSERT_TRUE(r.setXOVar(GeneratorX, false));
  EXPECT_EQ(valueOf(r), curveG());
  ASSERT_TRUE(r.setXOVar(GeneratorX, true));
  EXPECT_EQ(valueOf(r), curveNeg(curveG()));
}

TEST(GroupSetXOVar, NonSquareLeavesTheReceiverUnchanged) {
  const mpz_class& p = fieldP();
  test::TestRng rng(0x6709);
  // x = 0 has no point on this curve. It is listed as plain zero and as the limbs of p, so that
  // the rejection does not depend on the form of x. Random failures fill the list up to eight.
  std::vector<std::pair<std::string, FieldElement>> xs = {{"0", FieldElementZero},
                                                          {"p, unreduced 0", test::fieldFromMpz(p)}};
  while (xs.size() < 8) {
    const mpz_class x = rng.below(p);
    if (!test::isSquareModP(test::curveRhs(x)))
      xs.push_back({std::string("x ") + hex(x), test::fieldFromMpz(x)});
  }
  for (const auto& [name, x] : xs) {
    for (const bool odd : {false, true}) {
      SCOPED_TRACE(name);
      GroupElementAffine r = test::affineRecord(test::curveMul(9, curveG()), 2);
      const GroupElementAffine before = r;
      EXPECT_FALSE(r.setXOVar(x, odd));
      // A failed call must leave even the bookkeeping alone, so the root has to be checked before
      // anything is written to the receiver.
      EXPECT_TRUE(sameRecord(r, before));
    }
  }
}

TEST(GroupValidation, IsValidTakesCoordinatesModPAndLooksOnlyAtTheFlagForInfinity) {
  const mpz_class& p = fieldP();
  test::TestRng rng(0x670A);
  const CurvePoint g = curveG();
  // Looks for the smallest x that has a point, so that p + t is a second, unreduced spelling of
  // the same coordinate.
  unsigned t = 1;
  while (!test::isSquareModP(test::curveRhs(t))) ++t;
  const CurvePoint smallX = test::liftX(t, false);

  // The flag is set after setXY, so it holds whatever setXY does to it. This allows finite
  // coordinates off the curve as well as infinity over arbitrary ones.
  const auto point = [](const FieldElement& x, const FieldElement& y, bool infinity) {
    GroupElementAffine a;
    a.setXY(x, y);
    a.infinity = infinity;
    return a;
  };
  struct Case {
    std::string name;
    GroupElementAffine a;
    bool valid;
  };
  // Changing one coordinate by 1 must be noticed: for a given x only y and p - y are on the curve.
  // (0, 0) fails as a finite point and passes once flagged, so the flag alone decides there.
  const std::vector<Case> cases = {
      {"Generator", Generator, true},
      {"-G", test::affineRecord(curveNeg(g)), true},
      {"G, coordinates plus multiples of p in limbs", test::affineRecord(g, 7), true},
      {"x stored as p + t", point(test::fieldFromMpz(p + t), test::fieldFromMpz(smallX.y), false), true},
      {"y + 1", point(GeneratorX, test::fieldFromMpz(g.y + 1), false), false},
      {"x + 1", point(test::fieldFromMpz(g.x + 1), GeneratorY, false), false},
      {"(0, 0)", point(FieldElementZero, FieldElementZero, false), false},
      {"(0, 0) flagged infinity", point(FieldElementZero, FieldElementZero, true), true},
      {"junk flagged infinity",
       point(test::fieldFromMpz(rng.below(p)), test::fieldFromMpz(rng.below(p)), true), true},
      {"random coordinates", point(test::fieldFromMpz(rng.below(p)), test::fieldFromMpz(rng.below(p)), false),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GroupElementAffine before = c.a;
    EXPECT_EQ(c.a.isValid(), c.valid);
    EXPECT_TRUE(sameRecord(c.a, before));
  }
  EXPECT_FALSE(Generator.isInfinity());
}

// setGEJ and its variable-time twin alike.
TEST(GroupConversion, SetGEJGivesTheAffineValueAndLeavesItsOperand) {
  using Conversion = void (GroupElementAffine::*)(const GroupElementJacobian&) noexcept;
  // The pointer type includes noexcept, which is part of a function's type since C++17, so a
  // conversion that lost its noexcept would no longer compile here.
  for (const auto& [convertName, convert] :
       {std::pair<const char*, Conversion>{"setGEJ", &GroupElementAffine::setGEJ},
        {"setGEJVar", &GroupElementAffine::setGEJVar}}) {
    SCOPED_TRACE(convertName);
    // Seeded inside the loop, so that both conversions see the same z values and widths.
    test::TestRng rng(0x670B);
    for (const auto& [name, p] : samples()) {
      const mpz_class z = randomZ(rng);
      const unsigned extra = static_cast<unsigned>(rng.word() % 10);
      SCOPED_TRACE(name + ", z " + hex(z));
      const GroupElementJacobian a = test::jacobianRecord(p, z, extra);
      GroupElementAffine r = test::affineRecord(curveG());
      // A stale infinity flag in the receiver has to be cleared by a finite operand.
      r.infinity = true;
      (r.*convert)(a);
      EXPECT_EQ(valueOf(r), p);
      EXPECT_EQ(r.x.magnitude, 1);
      EXPECT_EQ(r.y.magnitude, 1);
      EXPECT_FALSE(r.x.normalized || r.y.normalized);
      EXPECT_TRUE(keepsPromises(r.x) && keepsPromises(r.y));
      EXPECT_TRUE(sameRecord(a, test::jacobianRecord(p, z, extra)));
    }

    GroupElementAffine r = Generator, inf;
    inf.setInfinity();
    (r.*convert)(test::junkInfinity(rng));
    // Junk coordinates under the flag must not carry over: the result equals the record that
    // setInfinity writes.
    EXPECT_TRUE(sameRecord(r, inf));

    GroupElementJacobian g;
    g.setGE(Generator);
    EXPECT_TRUE(identical(g.z, FieldElementOne));
    (r.*convert)(g);
    EXPECT_TRUE(r.equal(Generator));
    GroupElementJacobian infJ;
    infJ.setGE(inf);
    expectJacobianInfinityRecord(infJ);
  }
}

TEST(GroupAffine, NegateAndEqual) {
  const CurvePoint p = test::curveMul(11, curveG());
  for (unsigned extra : {0u, 3u, 8u}) {
    const GroupElementAffine a = test::affineRecord(p, extra);
    GroupElementAffine r;
    r.negate(a);
    EXPECT_EQ(valueOf(r), curveNeg(p));
    EXPECT_TRUE(identical(r.x, a.x));
    // Negation widens y by one step, for instance from magnitude 1 to 2, and leaves x exactly as
    // it was. Repeated negation therefore adds up unless y is normalised in between.
    EXPECT_EQ(r.y.magnitude, a.y.magnitude + 1);
    EXPECT_FALSE(r.y.normalized);
    EXPECT_TRUE(keepsPromises(r.y));
    GroupElementAffine inPlace = a;
    inPlace.negate(inPlace);
    EXPECT_TRUE(sameRecord(inPlace, r));

    // Equality goes by value, so the wide form equals the narrow one. The check after it compares
    // a with -a, which share x, so y has to be looked at too.
    EXPECT_TRUE(a.equal(test::affineRecord(p, 0)));
    EXPECT_FALSE(a.equal(r));
  }

  GroupElementAffine infJunk = test::affineRecord(p, 1), infZero, r = Generator;
  infJunk.infinity = true;
  infZero.setInfinity();
  r.negate(infJunk);
  // Negating infinity does not pass its junk coordinates on but writes the plain infinity record.
  EXPECT_TRUE(sameRecord(r, infZero));
  EXPECT_TRUE(infJunk.equal(infZero));
  EXPECT_FALSE(infJunk.equal(Generator));
  EXPECT_FALSE(Generator.equal(infJunk));
  EXPECT_FALSE(Generator.equal(test::affineRecord(test::curveMul(2, curveG()))));
}

TEST(GroupEncoding, BytesAndStorageRoundTripInTheReducedBigEndianForm) {
  for (const auto& [name, p] : samples()) {
    SCOPED_TRACE(name);
    const auto want = test::encode64(p);
    // The coordinates carry 6 extra multiples of p, so the writers must reduce before they emit
    // bytes. The filler 0xA5 in the buffer exposes any byte left unwritten.
    const GroupElementAffine a = test::affineRecord(p, 6);

    std::array<std::uint8_t, 64> bytes;
    bytes.fill(0xA5);
    a.toBytes(bytes);
    EXPECT_EQ(bytes, want);
    GroupElementStorage s;
    a.toStorage(s);
    EXPECT_TRUE(std::equal(s.x.begin(), s.x.end(), want.begin()));
    EXPECT_TRUE(std::equal(s.y.begin(), s.y.end(), want.begin() + 32));

    for (int via = 0; via < 2; ++via) {
      GroupElementAffine back;
      back.infinity = true;
      if (via == 0) {
        back.fromBytes(bytes);
      } else {
        back.fromStorage(s);
      }
      EXPECT_FALSE(back.infinity);
      EXPECT_EQ(valueOf(back), p);
      EXPECT_EQ(back.x.magnitude, 1);
      // Decoding does not mark the coordinates as normalised, because the bytes may hold a value
      // of p or more.
      EXPECT_FALSE(back.x.normalized || back.y.normalized);
    }
  }
}

TEST(GroupEncoding, InfinityIsSixtyFourZeroBytes) {
  GroupElementAffine inf = test::affineRecord(curveG(), 2), infRecord;
  inf.infinity = true;  // junk coordinates: only the flag counts
  infRecord.setInfinity();

  std::array<std::uint8_t, 64> bytes;
  bytes.fill(0xA5);
  inf.toBytes(bytes);
  // The zero encoding can stand for infinity because (0, 0) is not a point of the curve. It also
  // overwrites the filler completely.
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 64>{}));
  GroupElementStorage s;
  s.x.fill(0xA5);
  s.y.fill(0xA5);
  inf.toStorage(s);
  EXPECT_EQ(s.x, (std::array<std::uint8_t, 32>{}));
  EXPECT_EQ(s.y, (std::array<std::uint8_t, 32>{}));

  GroupElementAffine r = Generator;
  r.fromBytes(bytes);
  EXPECT_TRUE(sameRecord(r, infRecord));
  r = Generator;
  r.fromStorage(s);
  EXPECT_TRUE(sameRecord(r, infRecord));

  // One non-zero byte anywhere makes a finite point, with no curve check.
  for (const int at : {0, 31, 32, 63}) {
    std::array<std::uint8_t, 64> one{};
    one[at] = 1;
    r.setInfinity();
    r.fromBytes(one);
    EXPECT_FALSE(r.infinity) << "byte " << at;
  }
}

TEST(GroupEncoding, BufferLengths) {
  const auto g = test::encode64(curveG());

  std::vector<std::uint8_t> shortBuf(63, 0xA5);
  EXPECT_TRUE(test::raisesFatal([&] { Generator.toBytes(shortBuf); }, "buffer too small for group element"));
  // The length is checked before anything is written: the short buffer keeps its filler in full.
  EXPECT_EQ(shortBuf, std::vector<std::uint8_t>(63, 0xA5));
  EXPECT_TRUE(test::raisesFatal([&] { Generator.toBytes({}); }, "buffer too small for group element"));

  // The first 63 bytes of a real encoding are in place, so only the length can cause the refusal.
  // The receiver must then stay exactly as it was.
  std::copy(g.begin(), g.begin() + 63, shortBuf.begin());
  GroupElementAffine r = test::affineRecord(curveNeg(curveG()), 1);
  const GroupElementAffine before = r;
  EXPECT_TRUE(test::raisesFatal([&] { r.fromBytes(shortBuf); }, "buffer too small for group element"));
  EXPECT_TRUE(sameRecord(r, before));
  try {
    r.fromBytes(shortBuf);
    ADD_FAILURE() << "no exception";
  } catch (const FatalError& e) {  // by type too, not only by message
    EXPECT_STREQ(e.what(), "buffer too small for group element");
  }

  std::vector<std::uint8_t> longBuf(100, 0xA5);
  Generator.toBytes(longBuf);
  EXPECT_TRUE(std::equal(g.begin(), g.end(), longBuf.begin()));
  // A longer buffer is accepted, and the 36 bytes after the encoding keep their filler. The same
  // is checked for infinity, which takes its own path of writing zeros.
  EXPECT_EQ(std::vector<std::uint8_t>(longBuf.begin() + 64, longBuf.end()),
            std::vector<std::uint8_t>(36, 0xA5));

  GroupElementAffine inf;
  inf.setInfinity();
  std::vector<std::uint8_t> longInf(100, 0xA5);
  inf.toBytes(longInf);
  EXPECT_EQ(std::vector<std::uint8_t>(longInf.begin(), longInf.begin() + 64),
            std::vector<std::uint8_t>(64, 0));
  EXPECT_EQ(std::vector<std::uint8_t>(longInf.begin() + 64, longInf.end()),
            std::vector<std::uint8_t>(36, 0xA5));

  // Only the first 64 bytes are read.
  r.fromBytes(longBuf);
  EXPECT_EQ(valueOf(r), curveG());
  // The tail still holds non-zero filler, so reading infinity here shows that the zero test stops
  // after 64 bytes.
  std::fill_n(longBuf.begin(), 64, 0);
  r.fromBytes(longBuf);
  EXPECT_TRUE(r.infinity);
}

TEST(GroupEncoding, FromBytesKeepsValuesOfPOrMoreAndToBytesReducesThem) {
  const mpz_class& p = fieldP();
  const mpz_class top = pow2(256) - 1;
  struct Case {
    mpz_class x, y;
  };
  // The pair {p, p} is finite on input, since its bytes are not zero, yet toBytes writes both
  // coordinates as 0, the same 64 bytes as infinity. In {p + 1, top} x comes back as 1, while p -
  // 1 in the last pair is already reduced and stays.
  const std::vector<Case> cases = {{p, p}, {p + 1, top}, {top, p + 7}, {p - 1, p}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("x ") + hex(c.x) + ", y " + hex(c.y));
    std::array<std::uint8_t, 64> in{};
    const auto xb = test::toBytes32(c.x), yb = test::toBytes32(c.y);
    std::copy(xb.begin(), xb.end(), in.begin());
    std::copy(yb.begin(), yb.end(), in.begin() + 32);

    GroupElementAffine r;
    r.fromBytes(in);
    EXPECT_FALSE(r.infinity);
    // limbValue reads the stored limbs without reducing them, so this shows that decoding kept the
    // value as given. Reduction happens only in toBytes below.
    EXPECT_EQ(hex(limbValue(r.x)), hex(c.x));
    EXPECT_EQ(hex(limbValue(r.y)), hex(c.y));
    EXPECT_EQ(r.x.magnitude, 1);
    EXPECT_FALSE(r.x.normalized || r.y.normalized);

    std::array<std::uint8_t, 64> out;
    r.toBytes(out);
    EXPECT_EQ(out, test::encode64(finitePoint(mod(c.x, p), mod(c.y, p))));
  }
}

TEST(GroupClear, WipesEveryCoordinateAndMarksInfinity) {
  test::TestRng rng(0xC1EA);
  GroupElementJacobian r = junkRecord(rng);
  // The flag is cleared first, so that finding it set afterwards can only be the work of clear().
  r.infinity = false;
  r.clear();
  for (const FieldElement* c : {&r.x, &r.y, &r.z}) {
    EXPECT_EQ(c->n, (std::array<std::uint64_t, 5>{}));
    // Magnitude 0 with normalized set is the bookkeeping of an exact zero, so the wiped limbs and
    // their description agree.
    EXPECT_EQ(c->magnitude, 0);
    EXPECT_TRUE(c->normalized);
  }
  EXPECT_TRUE(r.infinity);  // unlike setInfinity, y is 0 too
}

}  // namespace
}  // namespace tarkel
