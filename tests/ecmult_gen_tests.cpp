// SPDX-License-Identifier: MIT
// Generator multiplication against the affine GMP reference: the table of multiples entry by entry, the
// exact records for 0 and 1, the scalars at the ends of the range and random ones, the scalars whose
// additions meet an exceptional pair, records at or above the group order, linearity, and the refusal
// of an uninitialized context.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tarkel/context_internal.hpp>
#include <tarkel/ecmult_gen.hpp>
#include <tarkel/ecmult_gen_table.hpp>

#include "support/assertions.hpp"
#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"

namespace tarkel {
namespace {

using test::curveG;
using test::CurvePoint;
using test::hex;
using test::junkRecord;
using test::mod;
using test::pow2;
using test::sameRecord;
using test::scalarFromMpz;
using test::scalarN;
using test::valueOf;

constexpr unsigned w = ecmultGenWindowBits;

// The signed digits of an odd k, each odd with |d| < 2^w and k = sum d_i*2^(w*i): the w-bit windows b_i
// of (k - 1)/2 + 2^(wW - 1), d_i = 2*b_i - (2^w - 1).
std::vector<mpz_class> digitsOf(const mpz_class& k) {
  const mpz_class b = (k - 1) / 2 + pow2(w * ecmultGenWindows - 1);
  std::vector<mpz_class> d;
  for (unsigned i = 0; i < ecmultGenWindows; ++i) d.push_back(2 * mod(b >> (w * i), pow2(w)) - (pow2(w) - 1));
  return d;
}

TEST(EcmultGenTable, EveryEntryIsItsMultipleOfG) {
  for (unsigned i = 0; i < ecmultGenWindows; ++i) {
    // The first entry of each window by a multiplication of its own, the rest by steps of 2*2^(w*i)*G.
    CurvePoint point = test::curveMul(pow2(w * i), curveG());
    const CurvePoint step = test::curveDouble(point);
    for (unsigned j = 0; j < ecmultGenEntries; ++j, point = test::curveAdd(point, step)) {
      SCOPED_TRACE("window " + std::to_string(i) + ", entry " + std::to_string(j));
      const AffinePointStorage& e = ecmultGenTable[i][j];
      ASSERT_EQ(hex(test::fromWords(e.x.n)), hex(point.x));
      ASSERT_EQ(hex(test::fromWords(e.y.n)), hex(point.y));
    }
  }
}

// Before the addition of window i the accumulator holds s*G, s the sum of the lower digits (odd,
// |s| < 2^(w*i)), and the entry is e*G with e = d*2^(w*i). The pair is exceptional when s = c*e (mod N)
// for c = 1 (a = b), c = -1 (a = -b) or c = -lambda, -lambda^2 (a = -beta(b) or -beta^2(b), where the
// unified slope is 0/0). Every such s is found here, completed by higher digits to a scalar below N,
// and the scalar and its even twin N - k, which runs the same additions, are multiplied. The upper chain
// of the two (ScalarsWhereTheTwoChainsNearlyCancel) sums from window 21 and cannot meet such a pair;
// its scalars still run there.
TEST(EcmultGen, ScalarsThatMeetExceptionalAdditions) {
  const mpz_class& n = scalarN();
  mpz_class lambda;
  for (unsigned g = 2;; ++g) {
    lambda = test::powMod(g, (n - 1) / 3, n);
    if (lambda != 1) break;
  }
  struct Kind {
    std::string name;
    mpz_class c;
    int found = 0;
  };
  std::vector<Kind> kinds = {{"a = b", 1},
                             {"a = -b", n - 1},
                             {"a = -beta(b)", n - lambda},
                             {"a = -beta^2(b)", n - mod(lambda * lambda, n)}};

  for (unsigned i = 1; i < ecmultGenWindows; ++i) {
    const mpz_class bound = pow2(w * i);
    for (long d = -(1L << w) + 1; d < (1L << w); d += 2) {
      const mpz_class e = mpz_class(d) * bound;
      for (Kind& kind : kinds) {
        const mpz_class r = mod(kind.c * e, n);
        for (const mpz_class& s : {r, mpz_class(r - n)}) {
          if (abs(s) >= bound || mpz_odd_p(s.get_mpz_t()) == 0) continue;
          // One more digit, 1, above window i unless i is the top; the top digit must keep k below N.
          const mpz_class k = s + e + (i + 1 < ecmultGenWindows ? pow2(w * (i + 1)) : mpz_class(0));
          if (k <= 0 || k >= n) continue;
          SCOPED_TRACE(kind.name + " at window " + std::to_string(i) + ", k " + hex(k));
          const std::vector<mpz_class> digits = digitsOf(k);
          mpz_class lower = 0;
          for (unsigned j = 0; j < i; ++j) lower += digits[j] * pow2(w * j);
          ASSERT_EQ(lower, s);
          ASSERT_EQ(digits[i], d);
          ++kind.found;
          for (const mpz_class& m : {k, mpz_class(n - k)}) {
            GroupElementJacobian out;
            EcmultGen(out, scalarFromMpz(m));
            EXPECT_FALSE(out.infinity);
            EXPECT_EQ(valueOf(out), test::curveMul(m, curveG())) << "multiplier " << hex(m);
          }
        }
      }
    }
  }
  for (const Kind& kind : kinds)
    std::printf("exceptional additions %s: %d scalars\n", kind.name.c_str(), kind.found);
  // The top window always meets a = b: k = 2e (mod N) with s = k - e inside its bound.
  EXPECT_GT(kinds[0].found, 0);
}

// Limbs that hold N or more are no scalar the library makes; they count modulo N, so that N itself, a
// multiple of N, gives infinity like 0.
TEST(EcmultGen, RecordsAtOrAboveTheOrderCountModuloTheOrder) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0xE606);
  GroupElementJacobian infinity, g;
  infinity.setInfinity();
  g.setGE(Generator);
  std::vector<mpz_class> ks = {n + 2, n + 3, pow2(256) - 1, pow2(256) - 2};
  for (int i = 0; i < 4; ++i) ks.push_back(n + rng.below(pow2(256) - n));

  GroupElementJacobian r = junkRecord(rng);
  EcmultGen(r, scalarFromMpz(n));
  EXPECT_TRUE(sameRecord(r, infinity));
  r = junkRecord(rng);
  EcmultGen(r, scalarFromMpz(n + 1));
  EXPECT_TRUE(sameRecord(r, g));
  for (const mpz_class& k : ks) {
    SCOPED_TRACE(std::string("k ") + hex(k));
    r = junkRecord(rng);
    EcmultGen(r, scalarFromMpz(k));
    EXPECT_EQ(valueOf(r), test::curveMul(k - n, curveG()));
  }
}

TEST(EcmultGen, ZeroAndOneGiveExactlyTheInfinityRecordAndGWithZOne) {
  test::TestRng rng(0xE601);
  GroupElementJacobian infinity, g;
  infinity.setInfinity();
  g.setGE(Generator);

  GroupElementJacobian r = junkRecord(rng);
  EcmultGen(r, Scalar{});
  EXPECT_TRUE(sameRecord(r, infinity));
  r = junkRecord(rng);
  EcmultGen(r, ScalarOne);
  EXPECT_TRUE(sameRecord(r, g));
}

TEST(EcmultGen, MatchesTheReference) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0xE602);
  std::vector<mpz_class> ks = {2,           3,           4,         7,         n - 1,        n - 2,
                               (n - 1) / 2, (n + 1) / 2, pow2(255), pow2(128), pow2(64) - 1, n - pow2(128)};
  for (int i = 0; i < 24; ++i) ks.push_back(rng.below(n));
  for (int i = 0; i < 4; ++i) ks.push_back(rng.value(128));  // a long run of leading zero bits

  for (const mpz_class& k : ks) {
    SCOPED_TRACE(std::string("k ") + hex(k));
    GroupElementJacobian r = junkRecord(rng);
    EXPECT_NO_THROW(EcmultGen(r, scalarFromMpz(k)));
    EXPECT_FALSE(r.infinity);
    EXPECT_EQ(valueOf(r), test::curveMul(k, curveG()));
    EXPECT_TRUE(test::keepsPromises(r.x) && test::keepsPromises(r.y) && test::keepsPromises(r.z));
  }

  // n - 1 is -G: the same x and the negated y, as a known answer.
  GroupElementJacobian r;
  EcmultGen(r, scalarFromMpz(n - 1));
  EXPECT_EQ(valueOf(r), test::finitePoint(curveG().x, test::fieldP() - curveG().y));
}

// The windows below the top one are summed in two chains, the lower half (s0) and the upper (s1),
// added before the top window. For d*2^252 +- 1 the two sums are as close to cancelling as they come,
// s0 + s1 = +-1, with s1 at its smallest, +-2^126; each scalar with its even twin N - k, which runs the
// same additions.
TEST(EcmultGen, ScalarsWhereTheTwoChainsNearlyCancel) {
  const mpz_class& n = scalarN();
  constexpr unsigned half = (ecmultGenWindows - 1) / 2;
  struct Case {
    unsigned top;  // the top digit
    int sum;       // s0 + s1
  };
  for (const Case c : {Case{1, -1}, Case{1, 1}, Case{3, 1}, Case{5, -1}, Case{15, 1}}) {
    const mpz_class k = c.top * pow2(w * (ecmultGenWindows - 1)) + c.sum;
    SCOPED_TRACE(std::string("k ") + hex(k));
    const std::vector<mpz_class> digits = digitsOf(k);
    mpz_class s0 = 0, s1 = 0;
    for (unsigned j = 0; j < half; ++j) s0 += digits[j] * pow2(w * j);
    for (unsigned j = half; j < 2 * half; ++j) s1 += digits[j] * pow2(w * j);
    EXPECT_EQ(s0 + s1, c.sum);
    EXPECT_EQ(mpz_class(abs(s1)), pow2(w * half));
    for (const mpz_class& m : {k, mpz_class(n - k)}) {
      GroupElementJacobian out;
      EcmultGen(out, scalarFromMpz(m));
      EXPECT_FALSE(out.infinity);
      EXPECT_EQ(valueOf(out), test::curveMul(m, curveG())) << "multiplier " << hex(m);
    }
  }
}

TEST(EcmultGen, SmallMultiplesAreRepeatedAdditionsOfG) {
  GroupElementJacobian g, sum;
  g.setGE(Generator);
  sum = g;
  for (unsigned k = 2; k <= 40; ++k) {
    sum.addVar(sum, g);
    Scalar s;
    s.setInt(k);
    GroupElementJacobian r;
    EcmultGen(r, s);
    EXPECT_EQ(valueOf(r), valueOf(sum)) << k << "G";
  }
}

TEST(EcmultGen, IsLinear) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0xE603);
  struct Pair {
    mpz_class a, b;
  };
  std::vector<Pair> pairs = {{n - 1, 2}, {n - 1, 1}, {(n + 1) / 2, (n + 1) / 2}, {5, n - 5}};
  for (int i = 0; i < 8; ++i) pairs.push_back({rng.below(n), rng.below(n)});

  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(std::string("a ") + hex(a) + ", b " + hex(b));
    Scalar sa = scalarFromMpz(a), sb = scalarFromMpz(b), sum;
    (void)sum.add(sa, sb);
    GroupElementJacobian ra, rb, rsum, added;
    EcmultGen(ra, sa);
    EcmultGen(rb, sb);
    EcmultGen(rsum, sum);
    added.addVar(ra, rb);
    EXPECT_EQ(valueOf(rsum), valueOf(added));
    EXPECT_EQ(valueOf(rsum), test::curveMul(test::mod(a + b, n), curveG()));
  }
}

TEST(EcmultGenContext, UninitializedContextIsFatalAndLeavesTheReceiver) {
  test::TestRng rng(0xE604);
  const mpz_class k = rng.below(scalarN());

  const EcmultGenContext fresh{};  // never initialized
  auto made = NewEcmultGenContext();
  ASSERT_TRUE(made->initialized);
  made->initialized = false;  // as ContextDestroy leaves the one it detaches
  auto ctx = ContextCreate(ContextSign);
  ASSERT_TRUE(ctx->ecmultGenCtx);
  ctx->ecmultGenCtx->initialized = false;

  for (const EcmultGenContext* c : {&fresh, static_cast<const EcmultGenContext*>(made.get()),
                                    static_cast<const EcmultGenContext*>(ctx->ecmultGenCtx.get())}) {
    for (const Scalar& s : {Scalar{}, ScalarOne, scalarFromMpz(k)}) {
      GroupElementJacobian r = junkRecord(rng);
      const GroupElementJacobian before = r;
      EXPECT_TRUE(test::raisesFatal([&] { c->ecmultGen(r, s); }, "ecmult_gen context not initialized"));
      EXPECT_TRUE(sameRecord(r, before));
    }
  }
}

TEST(EcmultGenContext, InitializedContextAgreesWithEcmultGen) {
  test::TestRng rng(0xE605);
  auto made = NewEcmultGenContext();
  auto ctx = ContextCreate(ContextSign | ContextVerify);
  for (const mpz_class& k : std::vector<mpz_class>{0, 1, scalarN() - 1, rng.below(scalarN())}) {
    SCOPED_TRACE(std::string("k ") + hex(k));
    GroupElementJacobian want, viaMade = junkRecord(rng), viaCtx = junkRecord(rng);
    EcmultGen(want, scalarFromMpz(k));
    made->ecmultGen(viaMade, scalarFromMpz(k));
    ctx->ecmultGenCtx->ecmultGen(viaCtx, scalarFromMpz(k));
    EXPECT_TRUE(sameRecord(viaMade, want));
    EXPECT_TRUE(sameRecord(viaCtx, want));
  }
}

}  // namespace
}  // namespace tarkel
