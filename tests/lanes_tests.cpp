// SPDX-License-Identifier: MIT
// The 8-lane field against GMP and the 4x64 field lane by lane; the eight multiplications side by side
// against GMP and ecmultVar one by one; and the verifications of many signatures at once, whose every
// verdict must be the single verification's, on random, edge and invalid inputs. The last run on
// whichever path the process chose at start-up: CI runs them with the lanes, with TARKEL_NO_IFMA=1
// (the 4x64 field) and with TARKEL_PORTABLE_FIELD=1.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tarkel/cpu_features.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/ecmult.hpp>
#include <tarkel/field_4x64.hpp>
#include <tarkel/field_ifma.hpp>
#include <tarkel/group.hpp>
#include <tarkel/schnorr.hpp>

#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/processor.hpp"

namespace tarkel {
namespace {

using test::CurvePoint;
using test::fieldP;
using test::hex;
using test::mod;
using test::pow2;
using test::scalarFromMpz;
using test::scalarN;

#if TARKEL_HAVE_FIELD_IFMA

enum class LaneOp { mul, sqr, add, sub, negate, normalize };

TARKEL_IFMA_TARGET void runLaneOp(LaneOp op, FieldElement8Storage& r, const FieldElement8Storage& a,
                                  const FieldElement8Storage& b) {
  FieldElement8 x, y;
  x.load(a);
  y.load(b);
  switch (op) {
    case LaneOp::mul:
      x.mul(x, y);
      break;
    case LaneOp::sqr:
      x.sqr(x);
      break;
    case LaneOp::add:
      x.add(y);
      break;
    case LaneOp::sub:
      x.sub(y);
      break;
    case LaneOp::negate:
      x.negate(x);
      break;
    case LaneOp::normalize:
      x.normalize();
      break;
  }
  x.store(r);
}

TARKEL_IFMA_TARGET unsigned laneZeroMask(const FieldElement8Storage& a) {
  FieldElement8 x;
  x.load(a);
  return x.isZeroMask();
}

mpz_class laneValue(const FieldElement8Storage& s, std::size_t l) {
  mpz_class v = 0;
  for (std::size_t i = 5; i-- > 0;) v = (v << 52) + mpz_class(static_cast<unsigned long>(s.n[i][l]));
  return v;
}

// Sets lane l to the limbs of v (below 2^52 each but limb 4, which takes the rest).
void setLane(FieldElement8Storage& s, std::size_t l, const mpz_class& v) {
  mpz_class rest = v;
  for (std::size_t i = 0; i < 5; ++i) {
    const mpz_class limb = i < 4 ? mpz_class(rest & ((mpz_class(1) << 52) - 1)) : rest;
    s.n[i][l] = limb.get_ui();
    rest >>= 52;
  }
}

// Whether the limbs of every lane keep the bounds every operation promises: 52 bits, 49 for limb 4.
bool withinBounds(const FieldElement8Storage& s) {
  for (std::size_t l = 0; l < fieldLanes; ++l) {
    for (std::size_t i = 0; i < 4; ++i)
      if (s.n[i][l] >> 52 != 0) return false;
    if (s.n[4][l] >> 49 != 0) return false;
  }
  return true;
}

mpz_class expected(LaneOp op, const mpz_class& a, const mpz_class& b) {
  switch (op) {
    case LaneOp::mul:
      return mod(a * b, fieldP());
    case LaneOp::sqr:
      return mod(a * a, fieldP());
    case LaneOp::add:
      return mod(a + b, fieldP());
    case LaneOp::sub:
      return mod(a - b, fieldP());
    case LaneOp::negate:
      return mod(-a, fieldP());
    case LaneOp::normalize:
      return mod(a, fieldP());
  }
  return 0;
}

class FieldElement8Test : public testing::Test {
 protected:
  void SetUp() override {
    if (!cpuHasIfma()) GTEST_SKIP() << "this processor lacks AVX-512 IFMA";
  }
};

// Every operation on every pair of edge and random values, each lane its own pair: the values mod p
// as GMP gives them, the limbs within their bounds, and normalize's canonical limbs. The edges are the
// largest limbs the bounds allow (a value near 2^257), p and its neighbours, 2^256 - 1 and the
// powers of two at the limb joins.
TEST_F(FieldElement8Test, EveryOperationAgreesWithGmpLaneByLane) {
  const mpz_class p = fieldP();
  std::vector<mpz_class> values = {0,
                                   1,
                                   2,
                                   p - 1,
                                   p,
                                   p + 1,
                                   pow2(256) - 1,
                                   pow2(52),
                                   pow2(104) - 1,
                                   pow2(208),
                                   pow2(255),
                                   p - pow2(52),
                                   pow2(257) - 1};
  test::TestRng rng(0x1A4E);
  for (int i = 0; i < 40; ++i) values.push_back(rng.value(256));
  // The largest limbs the bounds allow: 2^52 - 1 in limbs 0..3 and 2^49 - 1 in limb 4.
  const mpz_class maxLimbs = pow2(257) - 1;
  std::size_t checked = 0;
  for (LaneOp op : {LaneOp::mul, LaneOp::sqr, LaneOp::add, LaneOp::sub, LaneOp::negate, LaneOp::normalize}) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      for (std::size_t j = 0; j < values.size(); j += fieldLanes) {
        FieldElement8Storage a, b, r;
        std::array<mpz_class, fieldLanes> av, bv;
        for (std::size_t l = 0; l < fieldLanes; ++l) {
          av[l] = values[i] > maxLimbs ? maxLimbs : values[i];
          bv[l] = values[(j + l) % values.size()];
          setLane(a, l, av[l]);
          setLane(b, l, bv[l]);
        }
        runLaneOp(op, r, a, b);
        ASSERT_TRUE(withinBounds(r));
        for (std::size_t l = 0; l < fieldLanes; ++l) {
          const mpz_class got = laneValue(r, l);
          ASSERT_EQ(hex(mod(got, p)), hex(expected(op, av[l], bv[l])))
              << static_cast<int>(op) << " lane " << l;
          if (op == LaneOp::normalize) {
            ASSERT_EQ(hex(got), hex(mod(av[l], p)));
          }
          ++checked;
        }
        const unsigned zero = laneZeroMask(r);
        for (std::size_t l = 0; l < fieldLanes; ++l)
          ASSERT_EQ((zero >> l) & 1, expected(op, av[l], bv[l]) == 0 ? 1u : 0u);
      }
    }
  }
  ::testing::Test::RecordProperty("lane results checked against GMP", std::to_string(checked));
}

// Eight chains of 1,000 dependent steps, one per lane from its own seeds, against GMP at every step
// and against the same chain in the 4x64 field where it runs: an error in a carry that a single
// operation hides shows once it has grown through a chain.
TEST_F(FieldElement8Test, ChainsAgreeWithGmpAndThe4x64Field) {
  test::TestRng rng(0xC4A1);
  FieldElement8Storage x, y, t;
  std::array<mpz_class, fieldLanes> xv, yv;
#if TARKEL_HAVE_FIELD_4X64
  const bool with4x64 = test::field4x64Runs();
  std::array<FieldElement4x64, fieldLanes> x4, y4;
#endif
  for (std::size_t l = 0; l < fieldLanes; ++l) {
    xv[l] = rng.below(fieldP());
    yv[l] = rng.below(fieldP());
    setLane(x, l, xv[l]);
    setLane(y, l, yv[l]);
#if TARKEL_HAVE_FIELD_4X64
    x4[l].fromStorage({test::toWords<4>(xv[l])});
    y4[l].fromStorage({test::toWords<4>(yv[l])});
#endif
  }
  std::size_t checked = 0;
  for (int step = 0; step < 1000; ++step) {
    // x = x*y - x^2, y = y + x (the new x), y negated every third step.
    runLaneOp(LaneOp::mul, t, x, y);
    runLaneOp(LaneOp::sqr, x, x, x);
    runLaneOp(LaneOp::sub, x, t, x);
    runLaneOp(LaneOp::add, y, y, x);
    if (step % 3 == 0) runLaneOp(LaneOp::negate, y, y, y);
    for (std::size_t l = 0; l < fieldLanes; ++l) {
      xv[l] = mod(xv[l] * yv[l] - xv[l] * xv[l], fieldP());
      yv[l] = mod(yv[l] + xv[l], fieldP());
      if (step % 3 == 0) yv[l] = mod(-yv[l], fieldP());
      ASSERT_EQ(hex(mod(laneValue(x, l), fieldP())), hex(xv[l])) << "step " << step << " lane " << l;
      ASSERT_EQ(hex(mod(laneValue(y, l), fieldP())), hex(yv[l])) << "step " << step << " lane " << l;
      ++checked;
#if TARKEL_HAVE_FIELD_4X64
      if (!with4x64) continue;
      FieldElement4x64 product, square;
      product.mul(x4[l], y4[l]);
      square.sqr(x4[l]);
      x4[l] = product;
      x4[l].sub(square);
      y4[l].add(x4[l]);
      if (step % 3 == 0) y4[l].negate(y4[l]);
      FieldElementStorage s;
      x4[l].toStorage(s);
      ASSERT_EQ(hex(test::fromWords(s.n)), hex(xv[l])) << "4x64, step " << step << " lane " << l;
#endif
    }
    ASSERT_TRUE(withinBounds(x) && withinBounds(y));
  }
  ::testing::Test::RecordProperty("chain steps checked against GMP", std::to_string(checked));
}

#endif  // TARKEL_HAVE_FIELD_IFMA

// The point na*A + ng*G of GMP's affine arithmetic.
CurvePoint expectedSum(const GroupElementAffine& a, const mpz_class& na, const mpz_class& ng) {
  const CurvePoint pa = a.infinity ? CurvePoint{} : test::valueOf(a);
  return test::curveAdd(test::curveMul(na, pa), test::curveMul(ng, test::curveG()));
}

// The multiplications side by side and one by one, both against GMP, for random terms and for the
// cases the lanes hand back to ecmultVar: a lane whose sum meets its own addend (A = G with 1 and 1),
// its negation (A = -G), and sums that end at infinity; with zero scalars and A at infinity among them.
// Sizes that fill no run, one run and part of another.
TEST(EcmultVarMany, LanesAndOneByOneAgreeWithGmp) {
  test::TestRng rng(0x3A11);
  const CurvePoint g = test::curveG();
  const mpz_class n = scalarN();
  struct Term {
    CurvePoint a;
    mpz_class na, ng;
  };
  std::vector<Term> terms = {
      {g, 1, 1},
      {test::curveNeg(g), 1, 1},
      {g, n - 1, 1},
      {g, 2, n - 2},
      {CurvePoint{}, 0, 5},
      {g, 0, 0},
      {g, 7, 0},
      {g, 0, 7},
      {g, n - 1, n - 1},
  };
  for (int i = 0; i < 60; ++i) {
    const CurvePoint a = test::randomCurvePoint(rng);
    terms.push_back({a, rng.below(n), rng.below(n)});
    if (i % 10 == 0) terms.push_back({a, rng.below(n), 0});
    if (i % 10 == 1) terms.push_back({a, 0, rng.below(n)});
  }
  std::vector<bool> modes = {false};
  if (fieldIfmaSelected || cpuHasIfma()) modes.push_back(true);
  std::size_t checked = 0;
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{8}, std::size_t{9}, terms.size()}) {
    std::vector<GroupElementAffine> a(size);
    std::vector<Scalar> na(size), ng(size);
    for (std::size_t i = 0; i < size; ++i) {
      a[i] = test::affineRecord(terms[i].a);
      na[i] = scalarFromMpz(terms[i].na);
      ng[i] = scalarFromMpz(terms[i].ng);
    }
    for (const bool lanes : modes) {
      std::vector<GroupElementJacobian> r(size);
      ecmultVarManyOver(r, a, na, ng, lanes);
      for (std::size_t i = 0; i < size; ++i) {
        const CurvePoint want = expectedSum(a[i], terms[i].na, terms[i].ng);
        ASSERT_EQ(r[i].isInfinity(), want.infinity) << "term " << i << (lanes ? " in lanes" : "");
        if (!want.infinity) {
          ASSERT_TRUE(test::valueOf(r[i]) == want) << "term " << i << (lanes ? " in lanes" : "");
        }
        ++checked;
      }
    }
  }
  ::testing::Test::RecordProperty("sums checked against GMP", std::to_string(checked));
}

// The lift sixteen at a time against setXOVar one by one and GMP's square root: x of which about half
// lift, both parities, 0 among them, and counts that fill no run, one and part of another.
TEST(SetXOManyVar, AgreesWithTheLiftOneByOne) {
  test::TestRng rng(0x11F7);
  std::size_t lifted = 0, refused = 0;
  for (const std::size_t size : {std::size_t{1}, std::size_t{16}, std::size_t{37}}) {
    for (const bool odd : {false, true}) {
      std::vector<FieldElement> xs(size);
      for (std::size_t i = 0; i < size; ++i)
        xs[i] = test::fieldFromMpz(i == 0 ? mpz_class(0) : rng.below(fieldP()));
      std::vector<GroupElementAffine> r(size);
      std::unique_ptr<bool[]> found(new bool[size]);
      setXOManyVar(r, std::span(found.get(), size), xs, odd);
      for (std::size_t i = 0; i < size; ++i) {
        GroupElementAffine want;
        const bool wantFound = want.setXOVar(xs[i], odd);
        ASSERT_EQ(found[i], wantFound) << "x " << i;
        const mpz_class x = test::fieldValue(xs[i]);
        const bool square =
            test::powMod(mod(x * x * x + 7, fieldP()), (fieldP() - 1) / 2, fieldP()) != fieldP() - 1;
        ASSERT_EQ(found[i], square) << "x " << i;
        if (!wantFound) {
          ++refused;
          continue;
        }
        ASSERT_TRUE(test::valueOf(r[i]) == test::valueOf(want)) << "x " << i;
        ASSERT_EQ(mpz_class(test::valueOf(r[i]).y % 2) == 1, odd);
        ++lifted;
      }
    }
  }
  EXPECT_GT(lifted, 0u);
  EXPECT_GT(refused, 0u);
}

TEST(EcmultVarMany, SpansOfOtherSizesAreRefused) {
  std::vector<GroupElementJacobian> r(2);
  std::vector<GroupElementAffine> a(2);
  std::vector<Scalar> na(2), ng(1);
  EXPECT_THROW(ecmultVarMany(r, a, na, ng), FatalError);
}

// A set of signatures for the many-at-once checks: valid ones and each kind of invalid one.
template <class Item>
struct Signed {
  std::vector<Item> items;
  std::vector<std::vector<std::uint8_t>> messages;  // Schnorr's messages, which the items point into
};

std::array<std::uint8_t, 32> randomBytes(test::TestRng& rng) {
  std::array<std::uint8_t, 32> b;
  for (auto& byte : b) byte = static_cast<std::uint8_t>(rng.word());
  return b;
}

const Context& signer() {
  static const auto ctx = ContextCreate(ContextSign);
  return *ctx;
}

SecretKey randomKey(test::TestRng& rng) {
  for (;;) {
    auto key = SecretKey::fromBytes(randomBytes(rng));
    if (key) return *std::move(key);
  }
}

// Valid signatures, and their copies with one thing changed, in turn: a digest bit, r, s, r = 0, s = 0,
// r = n, s = n - s (also valid), another signer's key, a key record that names no point and one that
// is the point at infinity.
std::vector<ECDSAVerifyItem> ecdsaItems(std::size_t count, std::uint64_t seed) {
  test::TestRng rng(seed);
  std::vector<ECDSAVerifyItem> items;
  const auto nBytes = test::toBytes32(scalarN());
  for (std::size_t i = 0; items.size() < count; ++i) {
    const SecretKey key = randomKey(rng);
    ECDSAVerifyItem item{ECDSASignature{}, MessageDigest(randomBytes(rng)), PublicKey{}};
    EXPECT_FALSE(ECPubkeyCreate(item.key, key));
    EXPECT_FALSE(ECDSASign(signer(), item.signature, item.digest, key));
    auto& sig = item.signature.data;
    switch (i % 11) {
      case 0:
      case 1:
        break;
      case 2: {
        auto d = randomBytes(rng);
        std::copy(item.digest.bytes().begin(), item.digest.bytes().end(), d.begin());
        d[rng.word() % 32] ^= static_cast<std::uint8_t>(1u << (rng.word() % 8));
        item.digest = MessageDigest(d);
        break;
      }
      case 3:
        sig[rng.word() % 32] ^= 1;
        break;
      case 4:
        sig[32 + rng.word() % 32] ^= 0x80;
        break;
      case 5:
        std::fill(sig.begin(), sig.begin() + 32, 0);
        break;
      case 6:
        std::fill(sig.begin() + 32, sig.end(), 0);
        break;
      case 7:
        std::copy(nBytes.begin(), nBytes.end(), sig.begin());
        break;
      case 8: {
        Scalar s;
        (void)s.setB32(std::span(sig).last<32>());
        s.negate(s);
        s.getB32(std::span(sig).last<32>());
        break;
      }
      case 9:
        EXPECT_FALSE(ECPubkeyCreate(item.key, randomKey(rng)));
        break;
      case 10:
        item.key.data[63] ^= static_cast<std::uint8_t>(1 + (i % 2));
        if (i % 4 == 0) item.key = PublicKey{};
        break;
    }
    items.push_back(item);
  }
  return items;
}

// As ecdsaItems for BIP 340: valid signatures (messages of several lengths, empty among them), and
// copies with a message bit, r, s, r = p, s = n changed, another key, a key of odd y or off the curve.
Signed<SchnorrBatchItem> schnorrItems(std::size_t count, std::uint64_t seed) {
  test::TestRng rng(seed);
  Signed<SchnorrBatchItem> out;
  out.messages.reserve(count);
  const auto nBytes = test::toBytes32(scalarN());
  const auto pBytes = test::toBytes32(fieldP());
  for (std::size_t i = 0; out.items.size() < count; ++i) {
    const auto pair = KeyPair::fromSecretKey(randomKey(rng));
    std::vector<std::uint8_t> message(i % 5 == 0 ? 0 : 1 + rng.word() % 80);
    for (auto& byte : message) byte = static_cast<std::uint8_t>(rng.word());
    if (i % 9 == 2 && message.empty()) message.push_back(0);
    SchnorrBatchItem item{SchnorrSignature{}, {}, pair->xOnlyPublicKey()};
    const auto aux = randomBytes(rng);
    EXPECT_FALSE(SchnorrSign(signer(), item.signature, message, *pair, aux));
    auto& sig = item.signature.data;
    switch (i % 9) {
      case 0:
      case 1:
        break;
      case 2:
        message[rng.word() % message.size()] ^= 1;
        break;
      case 3:
        sig[rng.word() % 32] ^= 1;
        break;
      case 4:
        sig[32 + rng.word() % 32] ^= 0x40;
        break;
      case 5:
        std::copy(pBytes.begin(), pBytes.end(), sig.begin());
        break;
      case 6:
        std::copy(nBytes.begin(), nBytes.end(), sig.begin() + 32);
        break;
      case 7:
        item.key = KeyPair::fromSecretKey(randomKey(rng))->xOnlyPublicKey();
        break;
      case 8:
        item.key.data[rng.word() % 64] ^= 2;
        break;
    }
    out.messages.push_back(std::move(message));
    item.message = out.messages.back();
    out.items.push_back(item);
  }
  return out;
}

// The verdicts of a many-at-once call against the single verification of each item, for several sizes
// and degrees of parallelism: counts of valid and invalid verdicts (both must occur) and of verdicts
// that differ (none may).
template <class Item, class Many, class Single>
void expectManyAsSingle(const std::vector<Item>& all, Many many, Single single) {
  std::size_t valid = 0, invalid = 0, different = 0;
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{65}, all.size()}) {
    const std::span<const Item> items(all.data(), size);
    for (const unsigned threads : {1u, 3u}) {
      std::vector<Verdict> verdicts(size);
      ASSERT_FALSE(many(*ContextStatic, items, verdicts, Parallelism{threads}));
      for (std::size_t i = 0; i < size; ++i) {
        const Verdict want = single(items[i]);
        if (verdicts[i].error() != want.error()) {
          ++different;
          ADD_FAILURE() << "item " << i << ": " << verdicts[i].error().message() << " vs "
                        << want.error().message();
        }
        (want ? valid : invalid) += 1;
      }
    }
  }
  EXPECT_GT(valid, 0u);
  EXPECT_GT(invalid, 0u);
  EXPECT_EQ(different, 0u);
  ::testing::Test::RecordProperty("path", fieldIfmaSelected   ? "ifma"
                                          : field4x64Selected ? "4x64"
                                                              : "portable");
  ::testing::Test::RecordProperty("verdicts compared", std::to_string(valid + invalid));
  ::testing::Test::RecordProperty("verdicts different", std::to_string(different));
}

TEST(VerifyMany, ECDSAGivesEverySignatureItsSingleVerdict) {
  const auto items = ecdsaItems(300, 0xEC5A);
  expectManyAsSingle(items, ECDSAVerifyMany, [](const ECDSAVerifyItem& item) {
    return ECDSAVerify(*ContextStatic, item.signature, item.digest, item.key);
  });
}

TEST(VerifyMany, SchnorrGivesEverySignatureItsSingleVerdict) {
  const auto signed_ = schnorrItems(300, 0x5C40);
  expectManyAsSingle(signed_.items, SchnorrVerifyMany, [](const SchnorrBatchItem& item) {
    return SchnorrVerify(*ContextStatic, item.signature, item.message, item.key);
  });
}

// A span of verdicts of another size is refused and left as it was; a context that cannot verify
// refuses every signature; a verdict that nothing answered reads as no.
TEST(VerifyMany, RefusalsLeaveNoVerdictYes) {
  EXPECT_FALSE(Verdict());
  EXPECT_EQ(Verdict().error(), Errc::notVerified);
  const auto ecdsa = ecdsaItems(3, 1);
  const auto schnorr = schnorrItems(3, 2);
  std::vector<Verdict> two(2), three(3);
  EXPECT_EQ(ECDSAVerifyMany(*ContextStatic, ecdsa, two), Errc::verdictsSizeMismatch);
  EXPECT_EQ(SchnorrVerifyMany(*ContextStatic, schnorr.items, two), Errc::verdictsSizeMismatch);
  for (const Verdict& v : two) EXPECT_EQ(v.error(), Errc::notVerified);
  const auto signOnly = ContextCreate(ContextSign);
  EXPECT_EQ(ECDSAVerifyMany(*signOnly, ecdsa, three), Errc::contextCannotVerify);
  for (const Verdict& v : three) EXPECT_EQ(v.error(), Errc::contextCannotVerify);
  three.assign(3, Verdict());
  EXPECT_EQ(SchnorrVerifyMany(*signOnly, schnorr.items, three), Errc::contextCannotVerify);
  for (const Verdict& v : three) EXPECT_EQ(v.error(), Errc::contextCannotVerify);
}

}  // namespace
}  // namespace tarkel
