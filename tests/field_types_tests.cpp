// SPDX-License-Identifier: MIT
// Both field types against GMP, through one typed suite: every operation on boundary, carry-heavy,
// non-canonical and random values, every aliasing of receiver and operands, the canonical value and the
// questions asked of it, bytes, inversions, square roots and the conditional moves. Then what only the
// 4x64 field has: millions of products and squares on raw words, and its conversions to and from
// FieldElement.

#include <gmp.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <tarkel/field.hpp>
#include <tarkel/field_4x64.hpp>

#include "support/assertions.hpp"
#include "support/field_types.hpp"
#include "support/gmp_oracle.hpp"
#include "support/processor.hpp"
#include "support/records.hpp"

namespace tarkel {
namespace {

using test::fieldP;
using test::hex;
using test::mod;
using test::pow2;

template <class F>
class FieldTypes : public testing::Test {
 protected:
  void SetUp() override {
    if constexpr (!std::is_same_v<F, FieldElement>) TARKEL_SKIP_UNLESS_FIELD_4X64_RUNS();
  }
};

#if TARKEL_HAVE_FIELD_4X64
using FieldTypeList = testing::Types<FieldElement, FieldElement4x64>;
#else
using FieldTypeList = testing::Types<FieldElement>;
#endif

struct FieldTypeNames {
  template <class F>
  static std::string GetName(int) {
    return test::FieldTraits<F>::name;
  }
};

TYPED_TEST_SUITE(FieldTypes, FieldTypeList, FieldTypeNames);

struct Operand {
  std::string name;
  mpz_class v;
};

// Words at and around 0, R = 2^256 - p, p and 2^256; full words where every carry and borrow runs
// through all four; and random values, uniform, in runs of equal bits, and in [p, 2^256).
const std::vector<Operand>& operands() {
  static const std::vector<Operand> pool = [] {
    const mpz_class& p = fieldP();
    const mpz_class top = pow2(256), r = top - p, ones = pow2(64) - 1;
    std::vector<Operand> ops = {
        {"0", 0},
        {"1", 1},
        {"2", 2},
        {"3", 3},
        {"R-1", r - 1},
        {"R", r},
        {"R+1", r + 1},
        {"2R", 2 * r},
        {"2^64-1", pow2(64) - 1},
        {"2^64", pow2(64)},
        {"2^128-1", pow2(128) - 1},
        {"2^192", pow2(192)},
        {"2^255-1", pow2(255) - 1},
        {"2^255", pow2(255)},
        {"(p-1)/2", (p - 1) / 2},
        {"(p+1)/2", (p + 1) / 2},
        {"p-R", p - r},
        {"p-2", p - 2},
        {"p-1", p - 1},
        {"p", p},
        {"p+1", p + 1},
        {"p+2", p + 2},
        {"2^256-R/2", top - r / 2},
        {"2^256-977, whose square wraps in the last fold with a carry out of word 0", top - 977},
        {"2^256-2", top - 2},
        {"2^256-1", top - 1},
        {"2^256-2^64", top - pow2(64)},
        {"2^256-2^128", top - pow2(128)},
        {"2^256-2^192", top - pow2(192)},
        {"words 1,0,1,0 all ones", ones + (ones << 128)},
        {"words 0,1,0,1 all ones", (ones << 64) + (ones << 192)}};
    test::TestRng rng(0x4464);
    for (int i = 0; i < 8; ++i) ops.push_back({"random #" + std::to_string(i), rng.value(256)});
    for (int i = 0; i < 4; ++i)
      ops.push_back({"random in [p, 2^256) #" + std::to_string(i), p + rng.below(r)});
    return ops;
  }();
  return pool;
}

// An operation of one or two operands with its oracle; for the in-place ones (add, sub, mulInt) the
// receiver is the first operand.
template <class F>
struct Op {
  std::string name;
  std::function<void(F& r, const F& a, const F& b)> run;
  std::function<mpz_class(const mpz_class& a, const mpz_class& b)> want;
  // The aliasings to try, each running the operation on copies with receiver and operands shared.
  std::function<void(F& x, const F& y)> aliasFirst;   // receiver is a (y is b)
  std::function<void(F& x, const F& y)> aliasSecond;  // receiver is b (y is a)
  std::function<void(F& x)> aliasBoth;                // receiver is a and b
};

template <class F>
const std::vector<Op<F>>& operations() {
  using T = test::FieldTraits<F>;
  static const std::vector<Op<F>> ops = [] {
    const mpz_class& p = fieldP();
    const mpz_class halfOf2 = (p + 1) / 2;  // 1/2 mod p
    std::vector<Op<F>> v;
    v.push_back({"mul", [](F& r, const F& a, const F& b) { r.mul(a, b); },
                 [](const mpz_class& a, const mpz_class& b) { return mpz_class(a * b); },
                 [](F& x, const F& y) { x.mul(x, y); }, [](F& x, const F& y) { x.mul(y, x); },
                 [](F& x) { x.mul(x, x); }});
    v.push_back({"sqr", [](F& r, const F& a, const F&) { r.sqr(a); },
                 [](const mpz_class& a, const mpz_class&) { return mpz_class(a * a); },
                 [](F& x, const F&) { x.sqr(x); }, nullptr, nullptr});
    v.push_back({"add", [](F& r, const F& a, const F& b) { r = a, r.add(b); },
                 [](const mpz_class& a, const mpz_class& b) { return mpz_class(a + b); }, nullptr, nullptr,
                 [](F& x) { x.add(x); }});
    v.push_back({"sub", [](F& r, const F& a, const F& b) { r = a, r.sub(b); },
                 [](const mpz_class& a, const mpz_class& b) { return mpz_class(a - b); }, nullptr, nullptr,
                 [](F& x) { x.sub(x); }});
    v.push_back({"negate", [](F& r, const F& a, const F&) { T::negate(r, a); },
                 [](const mpz_class& a, const mpz_class&) { return mpz_class(-a); },
                 [](F& x, const F&) { T::negate(x, x); }, nullptr, nullptr});
    v.push_back({"half", [](F& r, const F& a, const F&) { r.half(a); },
                 [halfOf2](const mpz_class& a, const mpz_class&) { return mpz_class(a * halfOf2); },
                 [](F& x, const F&) { x.half(x); }, nullptr, nullptr});
    for (const std::uint64_t k : T::multipliers()) {
      v.push_back({"mulInt " + std::to_string(k), [k](F& r, const F& a, const F&) { r = a, T::mulInt(r, k); },
                   [k](const mpz_class& a, const mpz_class&) {
                     return mpz_class(a * test::fromWords(std::array{k}));
                   },
                   nullptr, nullptr, nullptr});
    }
    return v;
  }();
  return ops;
}

// Runs every operation on a and b, and on each aliasing of them, against the oracle.
template <class F>
void checkAll(const std::string& what, const mpz_class& av, const mpz_class& bv) {
  using T = test::FieldTraits<F>;
  const F a = T::fromMpz(av), b = T::fromMpz(bv);
  for (const Op<F>& op : operations<F>()) {
    SCOPED_TRACE(op.name + " of " + what);
    const mpz_class want = mod(op.want(av, bv), fieldP());
    F r = T::fromMpz(0xA5A5);
    op.run(r, a, b);
    ASSERT_EQ(hex(test::residueOf(r)), hex(want)) << "a " << hex(av) << ", b " << hex(bv);
    EXPECT_EQ(T::value(a), av) << "operand a changed";
    EXPECT_EQ(T::value(b), bv) << "operand b changed";

    if (op.aliasFirst) {
      F x = a;
      op.aliasFirst(x, b);
      EXPECT_EQ(x.n, r.n) << "receiver = a";
    }
    if (op.aliasSecond) {
      F x = b;
      op.aliasSecond(x, a);
      EXPECT_EQ(x.n, r.n) << "receiver = b";
    }
    if (op.aliasBoth && av == bv) {
      F x = a;
      op.aliasBoth(x);
      EXPECT_EQ(x.n, r.n) << "receiver = a = b";
    }
  }
}

TYPED_TEST(FieldTypes, EveryOperationOnEveryPairOfEdgeValues) {
  for (const auto& a : operands()) {
    for (const auto& b : operands()) checkAll<TypeParam>(a.name + ", " + b.name, a.v, b.v);
  }
}

TYPED_TEST(FieldTypes, EveryOperationOnRandomValues) {
  const mpz_class& p = fieldP();
  test::TestRng rng(0x4465);
  for (int i = 0; i < 2000; ++i) {
    // One draw in four from [p, 2^256), where the words are not canonical.
    const auto draw = [&] { return rng.word() % 4 == 0 ? p + rng.below(pow2(256) - p) : rng.value(256); };
    const mpz_class a = draw(), b = draw();
    checkAll<TypeParam>("random #" + std::to_string(i), a, b);
  }
}

// a = 2^256 - 1 times b = ceil(k*2^256/(R-1)): the first fold of the high half leaves k above 2^256
// and the low words within k*R of 2^256, so that folding k back in wraps past 2^256 once more. Uniform
// operands almost never get there.
TYPED_TEST(FieldTypes, ProductsWhoseLastFoldWrapsPast2To256) {
  const mpz_class top = pow2(256), r = top - fieldP();
  test::TestRng rng(0x4466);
  std::vector<mpz_class> ks = {1, 2, 3, pow2(32) - 1, pow2(32)};
  for (int i = 0; i < 200; ++i) ks.push_back(1 + rng.below(pow2(32)));
  for (const mpz_class& k : ks) {
    mpz_class b;
    mpz_cdiv_q(b.get_mpz_t(), mpz_class(k * top).get_mpz_t(), mpz_class(r - 1).get_mpz_t());
    checkAll<TypeParam>("2^256-1 and ceil(" + hex(k) + "*2^256/(R-1))", top - 1, b);
    checkAll<TypeParam>("ceil(" + hex(k) + "*2^256/(R-1)) and 2^256-1", b, top - 1);
  }
}

// isZero, isOdd and equal on the form each type asks them of (FieldElement: normalized; the 4x64 field:
// any words), and isZeroValue on the element as it is.
TYPED_TEST(FieldTypes, CanonicalValueAndTheQuestionsAskedOfIt) {
  using F = TypeParam;
  using T = test::FieldTraits<F>;
  const mpz_class& p = fieldP();
  for (const auto& [name, v] : operands()) {
    SCOPED_TRACE(name);
    const mpz_class want = mod(v, p);
    const F raw = T::fromMpz(v);
    const F a = T::questioned(raw);

    F r = raw;
    r.normalize();
    EXPECT_EQ(hex(T::value(r)), hex(want));
    EXPECT_EQ(raw.isZeroValue(), want == 0 ? 1u : 0u);
    EXPECT_EQ(a.isZero(), want == 0);
    EXPECT_EQ(a.isOdd(), mpz_odd_p(want.get_mpz_t()) != 0);
    EXPECT_TRUE(a.equal(r));
    EXPECT_TRUE(r.equal(a));
    EXPECT_TRUE(a.equal(a));
    if (v + p < pow2(256)) {
      const F rawOther = T::fromMpz(v + p);  // the same value in its other words
      const F other = T::questioned(rawOther);
      EXPECT_EQ(rawOther.isZeroValue(), raw.isZeroValue());
      EXPECT_TRUE(a.equal(other));
      EXPECT_EQ(other.isZero(), want == 0);
      EXPECT_EQ(other.isOdd(), a.isOdd());
    }
  }
  for (const auto& a : operands()) {
    for (const auto& b : operands()) {
      EXPECT_EQ(T::questioned(T::fromMpz(a.v)).equal(T::questioned(T::fromMpz(b.v))),
                mod(a.v, p) == mod(b.v, p))
          << a.name << " and " << b.name;
    }
  }
}

TYPED_TEST(FieldTypes, BytesInAndOut) {
  using F = TypeParam;
  using T = test::FieldTraits<F>;
  const mpz_class& p = fieldP();
  for (const auto& [name, v] : operands()) {
    SCOPED_TRACE(name);
    const auto bytes = test::toBytes32(v);
    F r;
    const bool inRange = T::setB32(r, bytes);
    if (T::setB32ReportsRange) {
      EXPECT_EQ(inRange, v < p);
    }
    EXPECT_EQ(hex(T::value(r)), hex(v)) << "setB32 keeps the value as it is";
    std::array<std::uint8_t, 32> out{};
    r.getB32(out);
    EXPECT_EQ(hex(test::fromBytes(out)), hex(mod(v, p)));
    EXPECT_EQ(hex(T::value(r)), hex(v)) << "getB32 changed r";
  }
  // A known answer that does not lean on the oracle's p: 2^256 - 1 = 2^32 + 976 (mod p).
  std::array<std::uint8_t, 32> ones;
  ones.fill(0xFF);
  F r;
  const bool inRange = T::setB32(r, ones);
  if (T::setB32ReportsRange) {
    EXPECT_FALSE(inRange);
  }
  std::array<std::uint8_t, 32> out{};
  r.getB32(out);
  const std::array<std::uint8_t, 32> want = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,
                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x03, 0xD0};
  EXPECT_EQ(out, want);
}

TYPED_TEST(FieldTypes, InversionsAgreeWithFermat) {
  using F = TypeParam;
  using T = test::FieldTraits<F>;
  const mpz_class& p = fieldP();
  for (const auto& [name, v] : operands()) {
    SCOPED_TRACE(name);
    const mpz_class want = test::powMod(v, p - 2, p);  // 0 for 0
    const F a = T::fromMpz(v);
    F r, rVar;
    r.inv(a);
    rVar.invVar(a);
    EXPECT_EQ(hex(T::value(r)), hex(want)) << "canonical inverse";
    EXPECT_EQ(hex(T::value(rVar)), hex(want));
    F x = a, y = a;
    x.inv(x);
    y.invVar(y);
    EXPECT_EQ(x.n, r.n) << "receiver = a";
    EXPECT_EQ(y.n, r.n) << "receiver = a";
  }
}

TYPED_TEST(FieldTypes, SquareRootsAndNonSquares) {
  using F = TypeParam;
  using T = test::FieldTraits<F>;
  const mpz_class& p = fieldP();
  int squares = 0, nonSquares = 0;
  for (const auto& [name, v] : operands()) {
    SCOPED_TRACE(name);
    const mpz_class a = mod(v, p);
    const bool isSquare = a == 0 || test::powMod(a, (p - 1) / 2, p) == 1;
    (isSquare ? squares : nonSquares) += 1;
    const F x = T::fromMpz(v);
    F r;
    EXPECT_EQ(r.sqrt(x), isSquare);
    EXPECT_EQ(hex(test::residueOf(r)), hex(test::powMod(a, (p + 1) / 4, p)));
    if (isSquare) {
      EXPECT_EQ(hex(mod(test::residueOf(r) * test::residueOf(r), p)), hex(a));
    }
    F y = x;
    EXPECT_EQ(y.sqrt(y), isSquare);
    EXPECT_EQ(y.n, r.n) << "receiver = a";
  }
  EXPECT_GT(squares, 0);
  EXPECT_GT(nonSquares, 0);
}

TYPED_TEST(FieldTypes, ConditionalMoveAndNegationFollowTheLowBitOfTheFlag) {
  using F = TypeParam;
  using T = test::FieldTraits<F>;
  const mpz_class& p = fieldP();
  const F a = T::fromMpz(p - 5), b = T::fromMpz(pow2(256) - 1);
  for (const std::uint64_t flag : {0ULL, 1ULL, 2ULL, 3ULL, ~0ULL}) {
    SCOPED_TRACE("flag " + std::to_string(flag));
    const bool set = (flag & 1) != 0;
    F r = a;
    r.cmov(b, flag);
    EXPECT_EQ(r.n, set ? b.n : a.n);
    r = b;
    r.cmov(r, flag);
    EXPECT_EQ(r.n, b.n);
    r = a;
    r.condNegate(flag);
    EXPECT_EQ(hex(test::residueOf(r)), hex(set ? mpz_class(5) : mpz_class(p - 5)));
  }
}

// ---- What only the 4x64 field has.

#if !TARKEL_HAVE_FIELD_4X64

TEST(Field4x64, Arithmetic) {
  GTEST_SKIP() << "built without the 4x64 field (TARKEL_PORTABLE_FIELD or not x86-64)";
}

#else

using F = FieldElement4x64;

mpz_class value(const F& a) { return test::fromWords(a.n); }
mpz_class residue(const F& a) { return mod(value(a), fieldP()); }
F fromMpz(const mpz_class& v) { return test::FieldTraits<F>::fromMpz(v); }

// Sanitized builds run the long loops at a fraction of their length.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

class Field4x64 : public testing::Test {
 protected:
  void SetUp() override { TARKEL_SKIP_UNLESS_FIELD_4X64_RUNS(); }
};

// Products and squares by the million, with GMP's low-level functions as the oracle so that the loop
// stays fast. Each word is uniform, zero, all ones or all ones but a few low bits, so that carry
// chains and values of p and more turn up all the time.
TEST_F(Field4x64, MillionsOfProductsAndSquaresAgreeWithGmp) {
  static_assert(GMP_NUMB_BITS == 64, "the oracle reads the words as GMP limbs");
  constexpr int count = sanitized ? 1 << 17 : 1 << 21;
  const auto p = test::toWords<4>(fieldP());
  std::mt19937_64 gen(0x4467);
  const auto word = [&]() -> std::uint64_t {
    const std::uint64_t w = gen();
    switch (w % 8) {
      case 0:
        return 0;
      case 1:
      case 2:
        return ~0ULL;
      case 3:
        return ~0ULL - (w >> 58);
      default:
        return gen();
    }
  };
  const auto reduced = [&](const mp_limb_t* wide, std::size_t len) {
    std::array<mp_limb_t, 8> q{};
    std::array<mp_limb_t, 4> rem{};
    mpn_tdiv_qr(q.data(), rem.data(), 0, wide, static_cast<mp_size_t>(len), p.data(), 4);
    return rem;
  };
  for (int i = 0; i < count; ++i) {
    F a, b, prod, square;
    a.n = {word(), word(), word(), word()};
    b.n = {word(), word(), word(), word()};
    prod.mul(a, b);
    square.sqr(a);

    std::array<mp_limb_t, 8> wide{};
    mpn_mul_n(wide.data(), a.n.data(), b.n.data(), 4);
    auto want = reduced(wide.data(), 8);
    auto got = reduced(prod.n.data(), 4);
    ASSERT_EQ(got, want) << "product of " << hex(value(a)) << " and " << hex(value(b));
    mpn_sqr(wide.data(), a.n.data(), 4);
    want = reduced(wide.data(), 8);
    got = reduced(square.n.data(), 4);
    ASSERT_EQ(got, want) << "square of " << hex(value(a));
  }
}

TEST_F(Field4x64, ConversionFromAndToFieldElement) {
  const mpz_class& p = fieldP();
  std::vector<std::pair<std::string, FieldElement>> elements;
  for (const auto& [name, v] : operands()) elements.emplace_back(name, test::fieldFromMpz(v));
  for (const std::int64_t m : {1, 2, 8, 31}) {
    elements.emplace_back("limbs at the bound of magnitude " + std::to_string(m), test::atMagnitudeBound(m));
  }
  for (const auto& [name, e] : elements) {
    SCOPED_TRACE(name);
    const mpz_class want = test::fieldValue(e);
    const FieldElement before = e;
    F a;
    a.fromFieldElement(e);
    EXPECT_EQ(hex(residue(a)), hex(want));
    EXPECT_EQ(e.n, before.n);

    FieldElement back;
    back.n.fill(0xA5);
    a.toFieldElement(back);
    EXPECT_EQ(back.n, test::fieldFromMpz(want).n) << "canonical limbs";
    EXPECT_EQ(back.magnitude, 1);
    EXPECT_TRUE(back.normalized);
    EXPECT_TRUE(test::keepsPromises(back));
  }
  // The words p and 2^256 - 1 leave as the canonical 0 and 2^32 + 976.
  for (const mpz_class& v : std::vector<mpz_class>{p, pow2(256) - 1}) {
    FieldElement back;
    fromMpz(v).toFieldElement(back);
    EXPECT_EQ(test::limbValue(back), v - p);
  }
}

#endif  // TARKEL_HAVE_FIELD_4X64

}  // namespace
}  // namespace tarkel
