// SPDX-License-Identifier: MIT
// The engines over the 4x64 field against the same engines over FieldElement and the affine GMP
// reference: the point formulas one by one, the table of odd multiples, the three multiplications and
// the square root of parsing, on edge and random inputs. The formulas are the same source over both
// fields, so the Jacobian coordinates agree as values mod p, not only the points they stand for.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <tarkel/cpu_features.hpp>
#include <tarkel/ecmult.hpp>
#include <tarkel/ecmult_common.hpp>
#include <tarkel/ecmult_const.hpp>
#include <tarkel/ecmult_gen.hpp>
#include <tarkel/group_formulas.hpp>

#include "support/assertions.hpp"
#include "support/curve_oracle.hpp"
#include "support/field_types.hpp"
#include "support/gmp_oracle.hpp"
#include "support/processor.hpp"
#include "support/records.hpp"
#include "support/scalar_cases.hpp"

namespace tarkel {
namespace {

using test::curveAdd;
using test::curveG;
using test::curveMul;
using test::curveNeg;
using test::CurvePoint;
using test::fieldP;
using test::hex;
using test::mod;
using test::scalarFromMpz;
using test::scalarN;
using test::valueOf;

// Dispatch follows the start-up choice, on every processor and in every build.
TEST(EngineField, TheEnginesRunOverTheFieldChosenAtStartUp) {
  // The enum that the engines dispatch on must say the same as the start-up flag; the rest of the
  // test then passes engineField() explicitly and expects what the plain calls give.
  EXPECT_EQ(engineField() == EngineField::field4x64, field4x64Selected);
  test::TestRng rng(0xEF01);
  const CurvePoint p = test::randomCurvePoint(rng);
  const Scalar k = scalarFromMpz(rng.below(scalarN())), g = scalarFromMpz(rng.below(scalarN()));
  GroupElementJacobian viaDefault, viaChoice;
  // Each of the three engines runs twice on the same input, once through its plain entry and once
  // through the Over form. A plain entry that ignored the choice could still give the right point,
  // so whole records are compared.
  ecmultVar(viaDefault, test::affineRecord(p), k, g);
  ecmultVarOver(viaChoice, test::affineRecord(p), k, g, engineField());
  EXPECT_TRUE(test::sameRecord(viaDefault, viaChoice));
  ecmultConst(viaDefault, test::affineRecord(p), k);
  ecmultConstOver(viaChoice, test::affineRecord(p), k, engineField());
  EXPECT_TRUE(test::sameRecord(viaDefault, viaChoice));
  EcmultGen(viaDefault, k);
  ecmultGenOver(viaChoice, k, engineField());
  EXPECT_TRUE(test::sameRecord(viaDefault, viaChoice));
}

#if !TARKEL_HAVE_FIELD_4X64

// Takes the place of the fixture tests in such builds, so that the run reports a skip instead of
// silently having fewer tests. It can be a plain TEST under the same suite name only because the
// two preprocessor branches never meet; GoogleTest refuses to mix TEST and TEST_F in one suite.
TEST(EngineFields, AgreeWithEachOther) {
  GTEST_SKIP() << "built without the 4x64 field (TARKEL_PORTABLE_FIELD or not x86-64)";
}

#else

class EngineFields : public testing::Test {
 protected:
  // Being compiled in is not enough, as the processor must also be able to run the field. A skip
  // raised in SetUp keeps the test body from running at all.
  void SetUp() override { TARKEL_SKIP_UNLESS_FIELD_4X64_RUNS(); }
};

// The values mod p of a record's coordinates, or only its flag at infinity: what both fields must agree
// on.
struct Coordinates {
  // True by default, so that a value-initialised Coordinates is infinity, with empty strings. All
  // infinities therefore compare equal.
  bool infinity = true;
  std::string x, y, z;
  bool operator==(const Coordinates&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, which would
// otherwise show the raw bytes of the struct.
void PrintTo(const Coordinates& c, std::ostream* os) {
  if (c.infinity) {
    *os << "(infinity)";
  } else {
    *os << "(" << c.x << ", " << c.y << ", " << c.z << ")";
  }
}

Coordinates coordinatesOf(const GroupElementJacobian& r) {
  // The coordinates of a record at infinity are dropped, since the two fields may leave different
  // leftovers there. For finite points the values are taken mod p, so different limbs for the same
  // value still agree.
  if (r.infinity) return {};
  return {false, hex(test::fieldValue(r.x)), hex(test::fieldValue(r.y)), hex(test::fieldValue(r.z))};
}

GroupElementJacobian portableRecord(const JacobianPoint4x64& r) {
  GroupElementJacobian j;
  convertPoint(j, r);
  return j;
}

Coordinates coordinatesOf(const JacobianPoint4x64& r) { return coordinatesOf(portableRecord(r)); }

// P can't be deduced and is named by the caller, while Q follows from the argument:
// converted<JacobianPoint4x64>(a) works for a portable record, and the same template converts
// back.
template <class P, class Q>
P converted(const Q& a) {
  P r;
  convertPoint(r, a);
  return r;
}

// The affine point of a 4x64 Jacobian record, through the reference.
CurvePoint valueOf4x64(const JacobianPoint4x64& r) { return valueOf(portableRecord(r)); }

// An operation of the formulas over both fields, with its reference: r = op(a, b).
struct Formula {
  // Plain function pointers, which lambdas without captures convert to. The wrappers give all
  // formulas one signature, so that one loop can run them; double_ just ignores b.
  const char* name;
  void (*portable)(GroupElementJacobian& r, const GroupElementJacobian& a, const GroupElementAffine& b);
  void (*fast)(JacobianPoint4x64& r, const JacobianPoint4x64& a, const AffinePoint4x64& b);
  CurvePoint (*want)(const CurvePoint& a, const CurvePoint& b);
  bool exceptionalPairs;  // whether a = b, a = -b and a at infinity are in its contract
  bool bInfinity;         // whether b may be at infinity
};

// The two flags at the end of each entry state the contract. addGeVar takes any a but only a
// finite b, addGeComplete takes everything, and addGeIncomplete needs both finite with different
// x. A flag set too wide makes the loop run a formula on input it doesn't handle.
const Formula formulas[] = {
    {"double_",
     [](GroupElementJacobian& r, const GroupElementJacobian& a, const GroupElementAffine&) {
       points::double_(r, a);
     },
     [](JacobianPoint4x64& r, const JacobianPoint4x64& a, const AffinePoint4x64&) { points::double_(r, a); },
     [](const CurvePoint& a, const CurvePoint&) { return test::curveDouble(a); }, true, true},
    {"addGeVar",
     [](GroupElementJacobian& r, const GroupElementJacobian& a, const GroupElementAffine& b) {
       points::addGeVar(r, a, b);
     },
     [](JacobianPoint4x64& r, const JacobianPoint4x64& a, const AffinePoint4x64& b) {
       points::addGeVar(r, a, b);
     },
     curveAdd, true, false},
    {"addGeComplete",
     [](GroupElementJacobian& r, const GroupElementJacobian& a, const GroupElementAffine& b) {
       points::addGeComplete(r, a, b);
     },
     [](JacobianPoint4x64& r, const JacobianPoint4x64& a, const AffinePoint4x64& b) {
       points::addGeComplete(r, a, b);
     },
     curveAdd, true, true},
    {"addGeIncomplete",
     [](GroupElementJacobian& r, const GroupElementJacobian& a, const GroupElementAffine& b) {
       points::addGeIncomplete(r, a, b);
     },
     [](JacobianPoint4x64& r, const JacobianPoint4x64& a, const AffinePoint4x64& b) {
       points::addGeIncomplete(r, a, b);
     },
     curveAdd, false, false},
};

// Pairs for the additions: unrelated points, a = b, a = -b, a = (beta*x2, -y2) (where the unified slope
// is 0/0), and a or b at infinity, a in Jacobian form with a random z and extra multiples of p.
struct Pair {
  std::string name;
  CurvePoint a, b;
};

// Eight pairs in each of 24 rounds, 192 in all. In the first eight rounds a is a small multiple of
// G, from G itself to 8G; after that it is random.
std::vector<Pair> pairs(test::TestRng& rng) {
  std::vector<Pair> out;
  const mpz_class& beta = test::cubeRootOfUnity();
  for (int i = 0; i < 24; ++i) {
    const CurvePoint a = i < 8 ? curveMul(i + 1, curveG()) : test::randomCurvePoint(rng);
    const CurvePoint b = test::randomCurvePoint(rng);
    const std::string tag = " #" + std::to_string(i);
    out.push_back({"unrelated" + tag, a, b});
    out.push_back({"a = b" + tag, a, a});
    out.push_back({"a = -b" + tag, curveNeg(a), a});
    // beta^3 = 1, so (beta*x2)^3 = x2^3 and the point is on the curve. The unified slope is (x1^2
    // + x1*x2 + x2^2) / (y1 + y2); here the numerator is x2^2*(beta^2 + beta + 1) = 0 and the
    // denominator is y2 - y2 = 0, although the points are neither equal nor opposite.
    out.push_back(
        {"a = (beta*x2, -y2)" + tag, test::finitePoint(mod(beta * b.x, fieldP()), fieldP() - b.y), b});
    out.push_back({"a = (beta^2*x2, -y2)" + tag,
                   test::finitePoint(mod(beta * beta * b.x, fieldP()), fieldP() - b.y), b});
    out.push_back({"a at infinity" + tag, {}, b});
    out.push_back({"b at infinity" + tag, a, {}});
    out.push_back({"both at infinity" + tag, {}, {}});
  }
  return out;
}

TEST_F(EngineFields, EveryFormulaGivesTheSameCoordinatesOverBothFields) {
  test::TestRng rng(0xEF02);
  int checked = 0;
  for (const Pair& pair : pairs(rng)) {
    // From 1 to p - 1: z = 0 has no inverse, so no finite point could be read back from it.
    const mpz_class z = 1 + rng.below(fieldP() - 1);
    const auto extra = static_cast<unsigned>(rng.word() % 4);
    GroupElementJacobian a;
    if (pair.a.infinity) {
      // Junk coordinates under the infinity flag make a formula fail if it reads them as if they
      // were a point.
      a = test::junkInfinity(rng);
    } else {
      a = test::jacobianRecord(pair.a, z, extra);
    }
    const GroupElementAffine b = test::affineRecord(pair.b, extra);
    const auto a4 = converted<JacobianPoint4x64>(a);
    const auto b4 = converted<AffinePoint4x64>(b);
    for (const Formula& f : formulas) {
      if (pair.b.infinity && !f.bInfinity) continue;
      // Equal x means a = b or a = -b, so one comparison covers both. The beta pairs have
      // different x and stay in for every formula. Barring chance collisions, a round runs 8 cases
      // of double_, 6 of addGeVar, 8 of addGeComplete and 3 of addGeIncomplete: 25, or 600 over
      // the 24 rounds.
      if ((pair.a.infinity || pair.a.x == pair.b.x) && !f.exceptionalPairs) continue;
      SCOPED_TRACE(std::string(f.name) + " of " + pair.name);
      // The outputs start as junk, so that a coordinate or flag that a formula forgets to write
      // shows up.
      GroupElementJacobian r = test::junkRecord(rng);
      JacobianPoint4x64 r4 = converted<JacobianPoint4x64>(test::junkRecord(rng));
      f.portable(r, a, b);
      f.fast(r4, a4, b4);
      const CurvePoint want = f.want(pair.a, pair.b);
      // The reference catches an error that both fields share; the comparison after it catches a
      // fast result that is the right point but with another z than the portable one.
      EXPECT_EQ(valueOf4x64(r4), want);
      EXPECT_EQ(coordinatesOf(r4), coordinatesOf(r));
      // In place, as the engines run them.
      JacobianPoint4x64 inPlace = a4;
      // With r and a the same object, a formula that overwrites a coordinate before its last read
      // of it fails here, though it passed with separate records.
      f.fast(inPlace, inPlace, b4);
      EXPECT_EQ(coordinatesOf(inPlace), coordinatesOf(r4));
      ++checked;
    }
  }
  std::printf("formulas over both fields: %d cases\n", checked);
}

TEST_F(EngineFields, ConditionalMoveOfJacobianPoints) {
  test::TestRng rng(0xEF03);
  const GroupElementJacobian a = test::jacobianRecord(test::randomCurvePoint(rng), 7);
  // The second b is at infinity, so the flag has to move along with the coordinates.
  for (const GroupElementJacobian& b :
       {test::jacobianRecord(test::randomCurvePoint(rng), 11), test::junkInfinity(rng)}) {
    // Only the lowest bit counts: 2 has it clear and must keep a, 3 has it set and must take b. A
    // move that tested for nonzero would fail on 2.
    for (const std::uint64_t flag : {0ULL, 1ULL, 2ULL, 3ULL}) {
      auto r4 = converted<JacobianPoint4x64>(a);
      points::cmov(r4, converted<JacobianPoint4x64>(b), flag);
      EXPECT_EQ(coordinatesOf(r4), coordinatesOf((flag & 1) != 0 ? b : a)) << "flag " << flag;
    }
  }
}

TEST_F(EngineFields, OddMultiplesShareTheirZOverBothFields) {
  test::TestRng rng(0xEF04);
  for (int i = 0; i < 16; ++i) {
    const CurvePoint p = i == 0 ? curveG() : test::randomCurvePoint(rng);
    SCOPED_TRACE("P " + hex(p.x));
    std::array<GroupElementAffine, 16> portable;
    std::array<AffinePoint4x64, 16> fast;
    FieldElement z;
    FieldElement4x64 z4;
    const GroupElementAffine a = test::affineRecord(p, static_cast<unsigned>(i % 3));
    // Both calls fill 16 entries that share one z, returned apart. The entries are therefore not
    // true affine points until that z is taken into account.
    oddMultiples(std::span(portable), z, a);
    oddMultiples(std::span(fast), z4, converted<AffinePoint4x64>(a));
    FieldElement zBack;
    convert(zBack, z4);
    ASSERT_EQ(hex(test::fieldValue(zBack)), hex(test::fieldValue(z)));
    // Entry j is (2j + 1)P on the curve of scale z: x*z^2, y*z^3.
    const mpz_class zv = test::fieldValue(z), z2 = mod(zv * zv, fieldP()), z3 = mod(z2 * zv, fieldP());
    for (unsigned j = 0; j < 16; ++j) {
      const GroupElementAffine e = converted<GroupElementAffine>(fast[j]);
      // The multiples run from 1P at j = 0 to 31P at j = 15.
      const CurvePoint want = curveMul(2 * j + 1, p);
      // The expected affine point is scaled up by z^2 and z^3 instead of dividing the entry by
      // them, so no inversion is needed. The portable entries are then compared as well, which
      // checks both tables against the same values.
      EXPECT_EQ(hex(test::fieldValue(e.x)), hex(mod(want.x * z2, fieldP()))) << "entry " << j;
      EXPECT_EQ(hex(test::fieldValue(e.y)), hex(mod(want.y * z3, fieldP()))) << "entry " << j;
      EXPECT_EQ(hex(test::fieldValue(e.x)), hex(test::fieldValue(portable[j].x)));
      EXPECT_EQ(hex(test::fieldValue(e.y)), hex(test::fieldValue(portable[j].y)));
    }
  }
}

// Edge scalars and random ones, with n and 2^256 - 1 for the records that hold the order or more.
std::vector<mpz_class> scalars(test::TestRng& rng) {
  std::vector<mpz_class> ks = test::edgeScalars();
  for (int i = 0; i < 24; ++i) ks.push_back(rng.below(scalarN()));
  // Short scalars, whose upper half is zero, which a uniform draw below n practically never gives.
  for (int i = 0; i < 4; ++i) ks.push_back(rng.value(128));
  return ks;
}

TEST_F(EngineFields, GeneratorMultiplicationGivesTheSameRecord) {
  test::TestRng rng(0xEF05);
  std::vector<mpz_class> ks = scalars(rng);
  // Only this test adds scalars that are not reduced. The expected point uses k mod n, so n must
  // give infinity and 2^256 - 1 the multiple 2^256 - 1 - n.
  ks.push_back(scalarN());
  ks.push_back(test::pow2(256) - 1);
  for (const mpz_class& k : ks) {
    SCOPED_TRACE("k " + hex(k));
    GroupElementJacobian portable = test::junkRecord(rng), fast = test::junkRecord(rng);
    ecmultGenOver(portable, scalarFromMpz(k), EngineField::fieldElement);
    ecmultGenOver(fast, scalarFromMpz(k), EngineField::field4x64);
    // Stricter than the two multiplication tests that follow: the records themselves must be the
    // same, not just their coordinates mod p.
    EXPECT_TRUE(test::sameRecord(fast, portable));
    EXPECT_EQ(valueOf(fast), curveMul(mod(k, scalarN()), curveG()));
  }
}

TEST_F(EngineFields, ConstantTimeMultiplicationGivesTheSameCoordinates) {
  test::TestRng rng(0xEF06);
  const std::vector<mpz_class> ks = scalars(rng);
  // Every scalar is run on each of the four points. G and -G have the same x, so an error in the
  // sign of y shows between them.
  const std::vector<CurvePoint> points = {curveG(), curveNeg(curveG()), test::randomCurvePoint(rng),
                                          test::randomCurvePoint(rng)};
  for (const CurvePoint& p : points) {
    for (const mpz_class& k : ks) {
      SCOPED_TRACE("k " + hex(k) + ", P " + hex(p.x));
      const GroupElementAffine a = test::affineRecord(p, static_cast<unsigned>(rng.word() % 3));
      GroupElementJacobian portable, fast = test::junkRecord(rng);
      ecmultConstOver(portable, a, scalarFromMpz(k), EngineField::fieldElement);
      ecmultConstOver(fast, a, scalarFromMpz(k), EngineField::field4x64);
      EXPECT_EQ(coordinatesOf(fast), coordinatesOf(portable));
      EXPECT_EQ(valueOf(fast), curveMul(k, p));
      // The comparisons above reduce mod p and so can't see the state of the limbs. This looks at
      // the returned field elements themselves, which later arithmetic has to build on.
      EXPECT_TRUE(test::keepsPromises(fast.x) && test::keepsPromises(fast.y) && test::keepsPromises(fast.z));
    }
  }
}

TEST_F(EngineFields, TwoScalarMultiplicationGivesTheSameCoordinates) {
  test::TestRng rng(0xEF07);
  const mpz_class& n = scalarN();
  struct Case {
    CurvePoint a;
    mpz_class na, ng;
  };
  // Worked through: 5G + (n - 5)G = nG is infinity; 7G + 7G adds equal points; with A at infinity
  // 3A drops out and 9G is left; two zero scalars give infinity; a zero na leaves 12345G; and n -
  // 1 twice gives -(A + G).
  std::vector<Case> cases = {{curveG(), 5, n - 5},  // infinity
                             {curveG(), 7, 7},      // a doubling inside
                             {{}, 3, 9},
                             {test::randomCurvePoint(rng), 0, 0},
                             {test::randomCurvePoint(rng), 0, 12345},
                             {test::randomCurvePoint(rng), n - 1, n - 1}};
  // Each scalar of the list gets a new random point and a random ng, so the edges of na are tried
  // along with an ordinary generator part.
  for (const mpz_class& k : scalars(rng)) cases.push_back({test::randomCurvePoint(rng), k, rng.below(n)});
  for (const Case& c : cases) {
    SCOPED_TRACE("na " + hex(c.na) + ", ng " + hex(c.ng));
    const GroupElementAffine a = test::affineRecord(c.a, static_cast<unsigned>(rng.word() % 3));
    GroupElementJacobian portable, fast = test::junkRecord(rng);
    ecmultVarOver(portable, a, scalarFromMpz(c.na), scalarFromMpz(c.ng), EngineField::fieldElement);
    ecmultVarOver(fast, a, scalarFromMpz(c.na), scalarFromMpz(c.ng), EngineField::field4x64);
    EXPECT_EQ(coordinatesOf(fast), coordinatesOf(portable));
    EXPECT_EQ(valueOf(fast), curveAdd(curveMul(c.na, c.a), curveMul(c.ng, curveG())));
  }
}

TEST_F(EngineFields, SquareRootOfParsingGivesTheSameRecord) {
  test::TestRng rng(0xEF08);
  const mpz_class& p = fieldP();
  // p, p + 1 and 2^256 - 1 are not reduced: the first two must behave as x = 0 and x = 1.
  std::vector<mpz_class> xs = {0, 1, 2, 3, p - 1, p - 2, curveG().x, p, p + 1, test::pow2(256) - 1};
  for (int i = 0; i < 64; ++i) xs.push_back(rng.value(256));
  int squares = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    // The index also decides how x is represented below: G's x at index 6 comes from fieldFromMpz,
    // p at index 7 from represent with extra multiples of p.
    const mpz_class& xv = xs[i];
    for (const bool odd : {false, true}) {
      SCOPED_TRACE("x " + hex(xv) + (odd ? ", odd" : ", even"));
      // Limbs of p and more, and extra multiples of p: any magnitude comes in.
      const FieldElement x = i % 2 == 0 ? test::fieldFromMpz(xv) : test::represent(xv, 3);
      FieldElement portable = test::atMagnitudeBound(3), fast = portable;
      // The template argument picks the field of the computation; x and the result are
      // FieldElement in both calls. Both outputs start from the same value, so the identity check
      // also holds meaning when no root is found: the two must then leave the same thing behind.
      const bool found = points::liftXVar<FieldElement>(portable, x, odd);
      EXPECT_EQ(points::liftXVar<FieldElement4x64>(fast, x, odd), found);
      EXPECT_TRUE(test::identical(fast, portable));
      const mpz_class rhs = test::curveRhs(mod(xv, p));
      // Whether a root exists depends on x alone, so both parities must give the same answer for
      // one x.
      EXPECT_EQ(found, test::isSquareModP(rhs));
      if (found) {
        ++squares;
        // The false is the infinity flag. The reference lifts x with the wanted parity, so this
        // also catches a root of the wrong sign, which would still square correctly.
        EXPECT_EQ(valueOf(GroupElementAffine{x, fast, false}), test::liftX(xv, odd));
      }
    }
  }
  // Without a single square, the comparison with the reference point would never have run.
  EXPECT_GT(squares, 0);
}

#endif  // TARKEL_HAVE_FIELD_4X64

}  // namespace
}  // namespace tarkel
