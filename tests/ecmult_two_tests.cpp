// SPDX-License-Identifier: MIT
// The joint multiplication of two points and the generator, na*A + nb*B + ng*G, against GMP's sum of the
// three products: random points and scalars, points at infinity, zero scalars, B = A and B = -A (where
// the two tables hold the same or opposite entries) and sums that cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tarkel/ecmult.hpp>

#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"

namespace tarkel {
namespace {

using test::curveAdd;
using test::curveMul;
using test::CurvePoint;
using test::scalarFromMpz;
using test::scalarN;

TEST(EcmultTwoVar, MatchesTheSumOfThreeProducts) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0x2B2B);
  const CurvePoint& g = test::curveG();
  const CurvePoint p = test::randomCurvePoint(rng), q = test::randomCurvePoint(rng);
  struct Case {
    const char* name;
    CurvePoint a;
    mpz_class na;
    CurvePoint b;
    mpz_class nb, ng;
  };
  std::vector<Case> cases = {
      {"A at infinity", {}, 5, q, 7, 9},
      {"B at infinity", p, 5, {}, 7, 9},
      {"both at infinity", {}, 5, {}, 7, 9},
      {"zero scalars", p, 0, q, 0, 3},
      {"ng zero", p, 3, q, 4, 0},
      {"B = A", p, 3, p, 4, 5},
      {"B = -A, scalars cancel", p, 6, test::curveNeg(p), 6, 0},
      {"cancels to infinity", g, 2, g, 3, n - 5},
      {"B = G", p, 11, g, n - 1, 1},
  };
  for (int i = 0; i < 32; ++i) {
    cases.push_back({"random", test::randomCurvePoint(rng), rng.below(n), test::randomCurvePoint(rng),
                     rng.below(n), rng.below(n)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroupElementJacobian r;
    ecmultTwoVar(r, test::affineRecord(c.a), scalarFromMpz(c.na), test::affineRecord(c.b),
                 scalarFromMpz(c.nb), scalarFromMpz(c.ng));
    const CurvePoint want = curveAdd(curveAdd(curveMul(c.na, c.a), curveMul(c.nb, c.b)), curveMul(c.ng, g));
    EXPECT_EQ(test::valueOf(r), want);
  }
}

}  // namespace
}  // namespace tarkel
