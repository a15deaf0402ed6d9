// SPDX-License-Identifier: MIT
// The multi-scalar multiplication against the affine GMP reference: the endomorphism split of scalars
// against a lattice basis reduced here with GMP, independently of the library's constants; the NAF
// digits; every entry of the generated tables; and na*A + ng*G for edge and random inputs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tarkel/ecmult.hpp>
#include <tarkel/scalar.hpp>

#include "support/assertions.hpp"
#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"

namespace tarkel {
namespace {

using test::hex;
using test::mod;
using test::pow2;
using test::scalarFromMpz;
using test::scalarN;
using test::scalarValue;

mpz_class absValue(const mpz_class& v) { return v < 0 ? mpz_class(-v) : v; }

// The integer of absolute value below n/2 that a residue mod n stands for.
mpz_class signedResidue(const mpz_class& v) { return v > scalarN() / 2 ? mpz_class(v - scalarN()) : v; }

// A short basis (a1, b1), (a2, b2) of {(x, y) : x + y*lambda = 0 mod n} from the extended Euclidean
// algorithm on n and lambda (Guide to ECC, alg. 3.74), with a1*b2 - a2*b1 = n.
struct Basis {
  mpz_class a1, b1, a2, b2;
};

Basis reducedBasis(const mpz_class& lambda) {
  const mpz_class& n = scalarN();
  mpz_class root;
  mpz_sqrt(root.get_mpz_t(), n.get_mpz_t());
  // Remainders r_i = s_i*n + t_i*lambda.
  std::vector<mpz_class> r = {n, lambda}, t = {0, 1};
  while (r.back() != 0) {
    const mpz_class q = r[r.size() - 2] / r.back();
    r.push_back(r[r.size() - 2] - q * r.back());
    t.push_back(t[t.size() - 2] - q * t.back());
  }
  std::size_t m = 0;
  while (r[m + 1] >= root) ++m;
  Basis b{r[m + 1], -t[m + 1], r[m], -t[m]};
  if (r[m + 2] * r[m + 2] + t[m + 2] * t[m + 2] < r[m] * r[m] + t[m] * t[m]) {
    b.a2 = r[m + 2];
    b.b2 = -t[m + 2];
  }
  if (b.a1 * b.b2 - b.a2 * b.b1 < 0) {
    b.a2 = -b.a2;
    b.b2 = -b.b2;
  }
  return b;
}

TEST(SplitLambda, LambdaIsTheEndomorphismOfTheCurve) {
  const mpz_class lambda = scalarValue(scalarLambda);
  EXPECT_EQ(mod(lambda * lambda + lambda + 1, scalarN()), 0);
  // lambda*G = (beta*x, y) for one of the two non-trivial cube roots of unity mod p.
  const test::CurvePoint lg = test::curveMul(lambda, test::curveG());
  EXPECT_EQ(lg.y, test::curveG().y);
  const mpz_class beta = test::cubeRootOfUnity();
  const mpz_class x = test::curveG().x;
  EXPECT_TRUE(lg.x == mod(beta * x, test::fieldP()) || lg.x == mod(beta * beta * x, test::fieldP()));
}

// k1 + k2*lambda = k (mod n), with both halves inside the documented bounds.
void expectSplit(const mpz_class& k, const Basis& basis) {
  const mpz_class& n = scalarN();
  const mpz_class lambda = scalarValue(scalarLambda);
  const mpz_class bound1 = (absValue(basis.a1) + absValue(basis.a2)) / 2 + 1;
  const mpz_class bound2 = (absValue(basis.b1) + absValue(basis.b2)) / 2 + 1;
  Scalar r1, r2;
  splitLambda(r1, r2, scalarFromMpz(k));
  const mpz_class v1 = scalarValue(r1), v2 = scalarValue(r2);
  SCOPED_TRACE("k " + hex(k) + ": k1 " + hex(v1) + ", k2 " + hex(v2));
  ASSERT_LT(v1, n);
  ASSERT_LT(v2, n);
  EXPECT_EQ(mod(v1 + v2 * lambda - k, n), 0);
  EXPECT_LE(absValue(signedResidue(v1)), bound1);
  EXPECT_LE(absValue(signedResidue(v2)), bound2);
}

TEST(SplitLambda, EdgeAndRandomScalarsSplitWithinTheBounds) {
  const mpz_class& n = scalarN();
  const mpz_class lambda = scalarValue(scalarLambda);
  const Basis basis = reducedBasis(lambda);
  ASSERT_EQ(basis.a1 * basis.b2 - basis.a2 * basis.b1, n);
  ASSERT_EQ(mod(basis.a1 + basis.b1 * lambda, n), 0);
  ASSERT_EQ(mod(basis.a2 + basis.b2 * lambda, n), 0);
  // The documented bound: both halves below 2^128.
  EXPECT_LT((absValue(basis.a1) + absValue(basis.a2)) / 2 + 1, pow2(128));
  EXPECT_LT((absValue(basis.b1) + absValue(basis.b2)) / 2 + 1, pow2(128));

  std::vector<mpz_class> ks = {0,
                               1,
                               2,
                               n - 1,
                               n - 2,
                               lambda,
                               n - lambda,
                               mod(lambda * lambda, n),
                               pow2(128),
                               pow2(128) - 1,
                               pow2(255),
                               (n - 1) / 2,
                               (n + 1) / 2,
                               basis.a1,
                               absValue(basis.a2),
                               absValue(basis.b1)};
  test::TestRng rng(0x5B11);
  for (int i = 0; i < 2000; ++i) ks.push_back(rng.below(n));
  for (const mpz_class& k : ks) {
    expectSplit(k, basis);
    if (HasFatalFailure()) return;
  }

  // 0, 1 and lambda split into the obvious halves.
  Scalar r1, r2;
  splitLambda(r1, r2, Scalar{});
  EXPECT_TRUE(r1.isZero() && r2.isZero());
  splitLambda(r1, r2, ScalarOne);
  EXPECT_TRUE(r1.isOne() && r2.isZero());
  splitLambda(r1, r2, scalarLambda);
  EXPECT_TRUE(r1.isZero() && r2.isOne());
}

// The largest halves lie next to the deep holes of the lattice: (k1, k2) = f1*v1 + f2*v2 with |f1| and
// |f2| just under 1/2. Rounding (k, 0) to the lattice must give back exactly these halves.
TEST(SplitLambda, HalvesNextToTheDeepHolesComeBackExactly) {
  const mpz_class& n = scalarN();
  const mpz_class lambda = scalarValue(scalarLambda);
  const Basis basis = reducedBasis(lambda);
  const mpz_class denominator = pow2(21);
  for (const mpz_class& numerator : {mpz_class(pow2(20) - 2), mpz_class(pow2(20) - 1000), pow2(19)}) {
    for (const int s1 : {-1, 1}) {
      for (const int s2 : {-1, 1}) {
        const mpz_class f1 = s1 * numerator, f2 = s2 * numerator;
        const mpz_class k1 = (f1 * basis.a1 + f2 * basis.a2) / denominator;
        const mpz_class k2 = (f1 * basis.b1 + f2 * basis.b2) / denominator;
        const mpz_class k = mod(k1 + k2 * lambda, n);
        expectSplit(k, basis);
        Scalar r1, r2;
        splitLambda(r1, r2, scalarFromMpz(k));
        EXPECT_EQ(hex(scalarValue(r1)), hex(mod(k1, n))) << "k " << hex(k);
        EXPECT_EQ(hex(scalarValue(r2)), hex(mod(k2, n))) << "k " << hex(k);
      }
    }
  }
}

// Where k*g lands next to a rounding boundary, the approximate quotient may differ by one from the
// exact rounding; the halves must still add up and stay within the bounds.
TEST(SplitLambda, ScalarsAtTheRoundingBoundariesStayWithinTheBounds) {
  const mpz_class& n = scalarN();
  const Basis basis = reducedBasis(scalarValue(scalarLambda));
  test::TestRng rng(0x5B12);
  for (const mpz_class& b : {basis.b2, mpz_class(-basis.b1)}) {
    for (int i = 0; i < 200; ++i) {
      // k with b*k/n as close to m + 1/2 as an integer k gets.
      const mpz_class m = rng.below(b);
      const mpz_class k = mod(((2 * m + 1) * n + b) / (2 * b), n);
      expectSplit(k, basis);
      expectSplit(mod(k + 1, n), basis);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(SplitLambda, HalvesMayBeTheInput) {
  test::TestRng rng(0x5B13);
  const Scalar k = scalarFromMpz(rng.below(scalarN()));
  Scalar want1, want2;
  splitLambda(want1, want2, k);
  Scalar r1 = k, r2;
  splitLambda(r1, r2, r1);
  EXPECT_TRUE(r1.equal(want1) && r2.equal(want2));
  Scalar s1, s2 = k;
  splitLambda(s1, s2, s2);
  EXPECT_TRUE(s1.equal(want1) && s2.equal(want2));
}

TEST(EcmultTables, EveryEntryIsTheOddMultipleOfGAndLambdaG) {
  const test::CurvePoint lambdaG = test::curveMul(scalarValue(scalarLambda), test::curveG());
  EXPECT_EQ(test::fromWords(fieldBetaWords.n),
            mod(lambdaG.x * test::invModP(test::curveG().x), test::fieldP()));
  for (const auto& [table, base] :
       {std::pair(&ecmultTableG, test::curveG()), std::pair(&ecmultTableLambdaG, lambdaG)}) {
    const test::CurvePoint twice = test::curveDouble(base);
    test::CurvePoint want = base;
    for (std::size_t i = 0; i < ecmultTableSize; ++i, want = test::curveAdd(want, twice)) {
      const AffinePointStorage& e = (*table)[i];
      ASSERT_EQ(hex(test::fromWords(e.x.n)), hex(want.x)) << "entry " << i;
      ASSERT_EQ(hex(test::fromWords(e.y.n)), hex(want.y)) << "entry " << i;
    }
  }
}

TEST(EcmultWnaf, DigitsAreOddSpacedAndAddUpToTheScalar) {
  test::TestRng rng(0x3AF1);
  std::vector<mpz_class> values = {0, 1, 2, 3, pow2(127), pow2(128) - 1, pow2(127) - 1, pow2(64) + 1};
  for (int i = 0; i < 300; ++i) values.push_back(rng.value(128));
  for (const int w : {2, 4, 5, 12, 16}) {
    for (const mpz_class& v : values) {
      SCOPED_TRACE("w " + std::to_string(w) + ", value " + hex(v));
      std::array<int, ecmultWnafLength> digits;
      digits.fill(7);  // junk, to see that every digit is written
      const std::size_t used = wnafVar(digits, scalarFromMpz(v), w);
      mpz_class sum = 0;
      std::size_t last = 0, zerosSince = static_cast<std::size_t>(w);
      for (std::size_t i = 0; i < digits.size(); ++i) {
        const int d = digits[i];
        sum += mpz_class(d) * pow2(static_cast<unsigned>(i));
        if (d == 0) {
          ++zerosSince;
          continue;
        }
        ASSERT_TRUE(d % 2 != 0 && d < (1 << (w - 1)) && -d < (1 << (w - 1))) << "digit " << d << " at " << i;
        ASSERT_GE(zerosSince, static_cast<std::size_t>(w - 1)) << "digits too close at " << i;
        zerosSince = 0;
        last = i + 1;
      }
      EXPECT_EQ(hex(sum), hex(v));
      EXPECT_EQ(used, last);
    }
  }
  std::array<int, ecmultWnafLength> digits;
  EXPECT_TRUE(test::raisesFatal([&] { (void)wnafVar(digits, scalarFromMpz(pow2(128)), 5); },
                                "scalar too large for its NAF"));
}

// na*A + ng*G by the reference's double-and-add.
test::CurvePoint referenceSum(const test::CurvePoint& a, const mpz_class& na, const mpz_class& ng) {
  return test::curveAdd(test::curveMul(na, a), test::curveMul(ng, test::curveG()));
}

TEST(EcmultVar, MatchesTheReference) {
  const mpz_class& n = scalarN();
  const mpz_class lambda = scalarValue(scalarLambda);
  test::TestRng rng(0x3AF2);
  const test::CurvePoint g = test::curveG();
  const test::CurvePoint p = test::curveMul(rng.below(n), g);
  struct Case {
    const char* name;
    test::CurvePoint a;
    mpz_class na, ng;
    unsigned extra = 0;  // multiples of p added to the limbs of A
  };
  std::vector<Case> cases = {
      {"both zero", p, 0, 0},
      {"only G", p, 0, 12345},
      {"only A", p, 6789, 0},
      {"ones", p, 1, 1},
      {"n - 1 both", p, n - 1, n - 1},
      {"lambda both", p, lambda, lambda},
      {"A = G, same scalars: a doubling inside", g, 7, 7},
      {"A = G, scalars cancel", g, 5, n - 5},
      {"A = G, large scalars cancel", g, (n + 1) / 2, (n - 1) / 2},
      {"A = -G", test::curveNeg(g), 3, 3},
      {"A = lambda*G", test::curveMul(lambda, g), 1, n - lambda},
      {"A at infinity", {}, 5, 9},
      {"A at infinity, ng zero", {}, 5, 0},
      {"powers of two", p, pow2(255), pow2(128)},
      {"short scalars", p, pow2(128) - 1, pow2(64) - 1},
  };
  for (unsigned i = 0; i < 40; ++i) {
    cases.push_back({"random", test::randomCurvePoint(rng), rng.below(n), rng.below(n), i % 8});
  }
  for (int i = 0; i < 8; ++i)
    cases.push_back({"short random", test::randomCurvePoint(rng), rng.value(100), rng.value(60)});

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": na " + hex(c.na) + ", ng " + hex(c.ng));
    GroupElementJacobian r = test::junkInfinity(rng);
    r.infinity = false;
    ecmultVar(r, test::affineRecord(c.a, c.extra), scalarFromMpz(c.na), scalarFromMpz(c.ng));
    EXPECT_EQ(test::valueOf(r), referenceSum(c.a, c.na, c.ng));
  }
}

// A = G with sums at infinity, doubled, negated and adjacent: with both tables holding multiples of G,
// partial sums of the joint loop meet table entries, which takes the doubling and infinity branches
// of the addition.
TEST(EcmultVar, SumsOfMultiplesOfG) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0x3AF3);
  for (int i = 0; i < 40; ++i) {
    const mpz_class na = rng.below(n);
    for (const mpz_class& ng :
         {mpz_class(n - na), na, mpz_class(mod(n - 2 * na, n)), mpz_class(mod(na + 1, n))}) {
      SCOPED_TRACE("na " + hex(na) + ", ng " + hex(ng));
      GroupElementJacobian r;
      ecmultVar(r, Generator, scalarFromMpz(na), scalarFromMpz(ng));
      EXPECT_EQ(test::valueOf(r), test::curveMul(mod(na + ng, n), test::curveG()));
    }
  }
}

}  // namespace
}  // namespace tarkel
