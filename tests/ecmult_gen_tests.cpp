// Generator multiplication against the affine GMP reference: the exact records for 0 and 1, the scalars
// at the ends of the range and random ones, linearity, and the refusal of an uninitialized context.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/ecmult_gen.hpp>

#include "curve_oracle.hpp"
#include "gmp_oracle.hpp"

namespace tarkel {
namespace {

using test::curveG;
using test::hex;
using test::pow2;
using test::sameRecord;
using test::scalarFromMpz;
using test::scalarN;
using test::valueOf;

// A receiver full of junk, so that nothing left in it from before can pass for a result.
GroupElementJacobian junk(test::TestRng& rng) {
  GroupElementJacobian r = test::junkInfinity(rng);
  r.infinity = (rng.word() & 1) != 0;
  return r;
}

TEST(EcmultGen, ZeroAndOneGiveExactlyTheInfinityRecordAndGWithZOne) {
  test::TestRng rng(0xE601);
  GroupElementJacobian infinity, g;
  infinity.setInfinity();
  g.setGE(Generator);

  GroupElementJacobian r = junk(rng);
  EcmultGen(r, Scalar{});
  EXPECT_TRUE(sameRecord(r, infinity));
  r = junk(rng);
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
    GroupElementJacobian r = junk(rng);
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
      GroupElementJacobian r = junk(rng);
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
    GroupElementJacobian want, viaMade = junk(rng), viaCtx = junk(rng);
    EcmultGen(want, scalarFromMpz(k));
    made->ecmultGen(viaMade, scalarFromMpz(k));
    ctx->ecmultGenCtx->ecmultGen(viaCtx, scalarFromMpz(k));
    EXPECT_TRUE(sameRecord(viaMade, want));
    EXPECT_TRUE(sameRecord(viaCtx, want));
  }
}

}  // namespace
}  // namespace tarkel
