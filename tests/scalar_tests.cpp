// SPDX-License-Identifier: MIT
// Scalar arithmetic modulo n against GMP: encoding and overflow, the ring operations, bit extraction,
// the 512-bit product and its reduction, exponentiation and inversion, aliasing and the fatal errors.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <tarkel/scalar.hpp>

#include "support/assertions.hpp"
#include "support/gmp_oracle.hpp"

namespace tarkel {
namespace {

using test::hex;
using test::mod;
using test::pow2;
using test::scalarFromMpz;
using test::scalarN;
using test::scalarValue;

// Values around n and around every limb boundary of n, where the limb-wise comparison with n and the
// carry chains turn, and values that fill whole limbs.
std::vector<mpz_class> boundaryValues() {
  const mpz_class& n = scalarN();
  // The list mixes values below n with values from n up to 2^256 - 1, so a caller that needs
  // reduced operands has to filter it. Since 2^256 is below 2n, taking n away once reduces any of
  // them.
  std::vector<mpz_class> v = {0,
                              1,
                              2,
                              5,
                              pow2(64) - 1,
                              pow2(64),
                              pow2(128),
                              pow2(192),
                              pow2(255),
                              (n - 1) / 2,
                              (n + 1) / 2,
                              n - pow2(192),
                              n - pow2(128),
                              n - pow2(64),
                              n - scalarN0 - 1,         // limb 1 one below n's, limb 0 all ones
                              n - scalarN0 + pow2(64),  // limb 1 one above n's, limb 0 zero
                              n - 2,
                              n - 1,
                              n,
                              n + 1,
                              n + 5,
                              n + pow2(64),
                              n + pow2(128),
                              pow2(256) - 1};
  return v;
}

// Boundary values and random ones, all of them below n.
std::vector<mpz_class> reducedOperands() {
  // The seed is constant, so each test that calls this works on the same operands.
  test::TestRng rng(0x61);
  std::vector<mpz_class> v;
  for (const mpz_class& x : boundaryValues()) {
    // Drops n and everything above it, including the value whose limb 1 is one above that of n.
    if (x < scalarN()) v.push_back(x);
  }
  for (int i = 0; i < 12; ++i) v.push_back(rng.below(scalarN()));
  return v;
}

// Compares the stored integer itself, not its residue. A result left at n where 0 is wanted
// therefore fails, which makes each use a check of full reduction too.
testing::AssertionResult holds(const Scalar& s, const mpz_class& want) {
  if (scalarValue(s) == want) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "got " << hex(scalarValue(s)) << ", want " << hex(want);
}

TEST(ScalarEncoding, SetB32ReducesAndReportsOverflow) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0x62);
  std::vector<mpz_class> values = boundaryValues();
  for (int i = 0; i < 24; ++i) values.push_back(rng.value(256));
  // Adds values from n - 8 upwards by an offset of 1 to 128 random bits. They stay below 2^256,
  // because 2^256 - n is a little more than 2^128, and they put many samples close to the overflow
  // decision.
  for (int i = 0; i < 8; ++i) values.push_back(n - 8 + rng.below(pow2(1 + rng.word() % 128)));

  for (const mpz_class& v : values) {
    SCOPED_TRACE("value " + hex(v));
    const auto bytes = test::toBytes32(v);
    // The receiver starts at one and not zero, so a call that failed to write it would show up
    // when the value is 0.
    Scalar r = ScalarOne;
    // The return value reports that the input was n or more: n + 5 gives true and stores 5, while
    // n - 1 gives false and is stored as it is.
    EXPECT_EQ(r.setB32(bytes), v >= n);
    EXPECT_TRUE(holds(r, mod(v, n)));

    std::array<std::uint8_t, 32> out{};
    r.getB32(out);
    EXPECT_EQ(out, test::toBytes32(mod(v, n)));

    Scalar key = ScalarOne;
    // The key variant answers the opposite question, whether the input is a valid secret. It is
    // false for 0 and for n + 1, although n + 1 leaves the plausible value 1 behind, so a caller
    // cannot judge by the stored scalar.
    EXPECT_EQ(key.setB32Seckey(bytes), v > 0 && v < n);
    EXPECT_TRUE(holds(key, mod(v, n)));

    // The limb records as they stand: checkOverflow, reduce, and getB32 which writes them unreduced.
    const Scalar raw = scalarFromMpz(v);
    // checkOverflow only reports; the getB32 that follows must still write the original 32 bytes,
    // even for values of n or more.
    EXPECT_EQ(raw.checkOverflow(), v >= n);
    raw.getB32(out);
    EXPECT_EQ(out, bytes);
    Scalar kept = raw;
    // reduce obeys its argument and does not look at the value: with 0, even a scalar of n or more
    // stays as it is.
    kept.reduce(0);
    EXPECT_TRUE(holds(kept, v));
    Scalar less = raw;
    less.reduce(1);
    // With 1, n is subtracted modulo 2^256 whatever the value. For v = 0 that wraps to 2^256 - n,
    // so the caller has to pass the right overflow bit.
    EXPECT_TRUE(holds(less, mod(v - n, pow2(256))));
  }
}

TEST(ScalarArith, AddMatchesGmpAndReportsReachingN) {
  const mpz_class& n = scalarN();
  std::vector<mpz_class> values = reducedOperands();
  values.push_back(n);  // an operand equal to n is allowed and acts as 0
  for (const mpz_class& a : values) {
    for (const mpz_class& b : values) {
      // Two operands of n add up to 2n, where taking n off once would leave n and not 0, so this
      // pair lies outside what the test asks of add.
      if (a == n && b == n) continue;
      SCOPED_TRACE(hex(a) + " + " + hex(b));
      Scalar r;
      // The flag is true as soon as the sum reaches n, not only when it passes it: (n - 1) + 1
      // gives true and stores 0.
      EXPECT_EQ(r.add(scalarFromMpz(a), scalarFromMpz(b)), a + b >= n);
      EXPECT_TRUE(holds(r, mod(a + b, n)));
    }
  }
}

TEST(ScalarArith, SubNegateAndCondNegateMatchGmp) {
  const mpz_class& n = scalarN();
  const std::vector<mpz_class> values = reducedOperands();
  for (const mpz_class& a : values) {
    SCOPED_TRACE(hex(a));
    // Every ordered pair is used, so the difference is negative about as often as positive; 1 - 2,
    // for example, must come out as n - 1.
    for (const mpz_class& b : values) {
      Scalar r;
      r.sub(scalarFromMpz(a), scalarFromMpz(b));
      EXPECT_TRUE(holds(r, mod(a - b, n))) << "minus " << hex(b);
    }
    Scalar r;
    r.negate(scalarFromMpz(a));
    EXPECT_TRUE(holds(r, mod(-a, n)));  // 0 for 0, so the result stays below n

    // condNegate is keyed on the lowest bit of its flag.
    for (const std::int64_t flag : {0, 1, 2, 3, -1}) {
      Scalar c = scalarFromMpz(a);
      c.condNegate(flag);
      EXPECT_TRUE(holds(c, (flag & 1) != 0 ? mod(-a, n) : a)) << "flag " << flag;
    }
  }
}

TEST(ScalarArith, HalfMatchesGmp) {
  const mpz_class& n = scalarN();
  for (const mpz_class& a : reducedOperands()) {
    SCOPED_TRACE(hex(a));
    Scalar r;
    r.half(scalarFromMpz(a));
    // n is odd, so for odd a the sum a + n is even and halves exactly: 1 becomes (n + 1) / 2. For
    // a = n - 2 the sum is 2n - 2, which needs a 257th bit before it halves to n - 1, so a lost
    // carry shows here.
    EXPECT_TRUE(holds(r, mpz_odd_p(a.get_mpz_t()) ? mpz_class((a + n) / 2) : mpz_class(a / 2)));
    // Doubling the result must give a back, a check that does not depend on the parity rule used
    // for the expected value above.
    EXPECT_EQ(hex(mod(2 * scalarValue(r), n)), hex(a));
  }
}

TEST(ScalarBits, GetBitsMatchesGmpForEveryField) {
  test::TestRng rng(0x63);
  // All ones shows a mask of the wrong width, and the small value leaves the upper limbs zero, so
  // stray bits from a neighbouring limb stand out.
  std::vector<mpz_class> values = {pow2(256) - 1, scalarN() - 1, 0x12345678};
  for (int i = 0; i < 4; ++i) values.push_back(rng.value(256));
  for (const mpz_class& v : values) {
    SCOPED_TRACE(hex(v));
    const Scalar s = scalarFromMpz(v);
    for (std::uint64_t count = 1; count <= 32; ++count) {
      // Covers each start from bit 0 up to the last that fits, so fields that straddle two limbs
      // are included, such as offset 60 with count 32, which takes bits 60 to 91.
      for (std::uint64_t offset = 0; offset + count <= 256; ++offset) {
        // The reference shifts the field down and masks it: for 0x12345678, offset 4 and count 8
        // give 0x67.
        const mpz_class field =
            (v >> static_cast<unsigned>(offset)) & (pow2(static_cast<unsigned>(count)) - 1);
        // An assertion that stops at the first mismatch, since one faulty shift would otherwise be
        // reported for thousands of fields.
        ASSERT_EQ(s.getBits(offset, count), field.get_ui()) << "offset " << offset << " count " << count;
      }
    }
  }
}

TEST(ScalarMul, MulAndMul512MatchGmp) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0x64);
  // mul512 takes any 256-bit operands, reduced or not, and so does mul.
  std::vector<mpz_class> values = reducedOperands();
  // Unreduced operands as well. The square of 2^256 - 1 is the largest product and still fits the
  // eight words.
  values.insert(values.end(), {n, mpz_class(n + 5), mpz_class(pow2(256) - 1)});
  for (int i = 0; i < 4; ++i) values.push_back(rng.value(256));
  for (const mpz_class& a : values) {
    for (const mpz_class& b : values) {
      SCOPED_TRACE(hex(a) + " * " + hex(b));
      std::array<std::uint64_t, 8> l{};
      Scalar::mul512(l, scalarFromMpz(a), scalarFromMpz(b));
      // The full product is checked before the reduced one, so a failure tells whether the
      // multiplication or the reduction is at fault.
      EXPECT_EQ(hex(test::fromWords(l)), hex(a * b));
      Scalar r;
      r.mul(scalarFromMpz(a), scalarFromMpz(b));
      EXPECT_TRUE(holds(r, mod(a * b, n)));
    }
  }
}

TEST(ScalarMul, Reduce512MatchesGmpForAny512BitValue) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0x65);
  // Exact multiples of n must come out as 0 and their lower neighbours as n - 1, while the values
  // near 2^512 drive the carries as far as they go.
  std::vector<mpz_class> values = {0,
                                   1,
                                   n - 1,
                                   n,
                                   pow2(256),
                                   pow2(511),
                                   pow2(512) - 1,
                                   n * n,
                                   n * n - 1,
                                   (n - 1) * (n - 1),
                                   n * pow2(256),
                                   n * (pow2(256) - 1),
                                   (pow2(256) - 1) * (pow2(256) - 1),
                                   (pow2(256) - 1) * pow2(256)};
  for (int i = 0; i < 32; ++i) values.push_back(rng.value(512));
  for (int i = 0; i < 16; ++i) {
    // Near-multiples of n, where the final conditional subtraction is decided.
    const mpz_class k = rng.value(256);
    // The offset runs from -1 to 2, so the expected residues are n - 1, 0, 1 and 2, on both sides
    // of a multiple.
    values.push_back(k * n + rng.below(4) - 1);
  }
  for (const mpz_class& v : values) {
    // If k is 0 the offset can make the value -1, which has no 512-bit form.
    if (v < 0) continue;
    SCOPED_TRACE(hex(v));
    const auto l = test::toWords<8>(v);
    // A copy of the input words, to show afterwards that reduce512 does not use its argument as
    // scratch space.
    const auto before = l;
    Scalar r = ScalarOne;
    r.reduce512(l);
    EXPECT_TRUE(holds(r, mod(v, n)));
    EXPECT_EQ(l, before);
  }
}

TEST(ScalarExp, ExpMatchesGmp) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0x66);
  std::vector<mpz_class> bases = {0, 1, 2, 3, 5, n - 1};
  // Exponents of n and more are taken as they are. Reducing them modulo n would be wrong: since n
  // is prime, 3^n is 3, while an exponent reduced to 0 would give 1.
  std::vector<mpz_class> exponents = {0, 1, 2, 5, 255, pow2(255), n - 2, n - 1, n, pow2(256) - 1};
  for (int i = 0; i < 4; ++i) bases.push_back(rng.below(n));
  for (int i = 0; i < 4; ++i) exponents.push_back(rng.value(256));
  for (const mpz_class& a : bases) {
    for (const mpz_class& b : exponents) {
      SCOPED_TRACE(hex(a) + " ^ " + hex(b));
      Scalar r;
      r.exp(scalarFromMpz(a), scalarFromMpz(b));
      EXPECT_TRUE(holds(r, test::powMod(a, b, n)));
    }
  }
}

TEST(ScalarExp, InverseMatchesGmp) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0x67);
  // Zero is listed on purpose: it has no inverse, and the scalar code is expected to return 0 for
  // it. Every other value below n has one, because n is prime.
  std::vector<mpz_class> values = {0, n - 1, n - 2, (n + 1) / 2, pow2(255)};
  for (int i = 1; i <= 10; ++i) values.push_back(i);
  for (int i = 0; i < 20; ++i) values.push_back(rng.below(n));
  for (const mpz_class& a : values) {
    SCOPED_TRACE(hex(a));
    // The expected result is set by hand for zero, because mpz_invert gives no usable result when
    // there is no inverse.
    mpz_class want = 0;
    if (a != 0) mpz_invert(want.get_mpz_t(), a.get_mpz_t(), n.get_mpz_t());
    Scalar r;
    r.inverse(scalarFromMpz(a));
    EXPECT_TRUE(holds(r, want));
  }
}

// Each operation first runs into a separate receiver, then with the receiver as its first operand,
// its second and both. Code that wrote a result limb before it had read all the operand limbs
// would differ in one of these.
TEST(ScalarAliasing, ReceiverMayBeAnyOperand) {
  using Op = std::function<std::optional<bool>(Scalar&, const Scalar&, const Scalar&)>;
  // The wrappers give all operations one signature. add returns its overflow flag; the others
  // return an empty optional, which compares equal to itself. The one-operand operations ignore y.
  const std::vector<std::pair<std::string, Op>> cases = {
      {"add", [](Scalar& r, const Scalar& x, const Scalar& y) { return std::optional(r.add(x, y)); }},
      {"sub", [](Scalar& r, const Scalar& x, const Scalar& y) { return r.sub(x, y), std::optional<bool>(); }},
      {"mul", [](Scalar& r, const Scalar& x, const Scalar& y) { return r.mul(x, y), std::optional<bool>(); }},
      {"exp", [](Scalar& r, const Scalar& x, const Scalar& y) { return r.exp(x, y), std::optional<bool>(); }},
      {"negate",
       [](Scalar& r, const Scalar& x, const Scalar&) { return r.negate(x), std::optional<bool>(); }},
      {"half", [](Scalar& r, const Scalar& x, const Scalar&) { return r.half(x), std::optional<bool>(); }},
      {"inverse",
       [](Scalar& r, const Scalar& x, const Scalar&) { return r.inverse(x), std::optional<bool>(); }},
  };
  test::TestRng rng(0x68);
  // n - 1 with itself forces the wrap past n, and 5 and 7 make the subtraction go below zero.
  const std::vector<std::pair<mpz_class, mpz_class>> pairs = {
      {scalarN() - 1, scalarN() - 1}, {5, 7}, {rng.below(scalarN()), rng.below(scalarN())}};
  for (const auto& [opName, op] : cases) {
    for (const auto& [va, vb] : pairs) {
      SCOPED_TRACE(opName + " of " + hex(va) + ", " + hex(vb));
      const Scalar a = scalarFromMpz(va), b = scalarFromMpz(vb);
      Scalar separate, separateSame;
      const auto want = op(separate, a, b);
      // The result for two equal operands has its own reference, since r = a = b computes a
      // different value from a with b.
      const auto wantSame = op(separateSame, a, a);

      Scalar r = a;
      EXPECT_EQ(op(r, r, b), want);
      EXPECT_EQ(r.d, separate.d) << "r = a";
      // The receiver is loaded again before each form, because the previous call has replaced it
      // with a result.
      r = b;
      EXPECT_EQ(op(r, a, r), want);
      EXPECT_EQ(r.d, separate.d) << "r = b";
      r = a;
      EXPECT_EQ(op(r, r, r), wantSame);
      EXPECT_EQ(r.d, separateSame.d) << "r = a = b";
    }
  }
}

TEST(ScalarBookkeeping, EqualCmovClearAndTests) {
  const Scalar base = scalarFromMpz(scalarN() - 12345);
  EXPECT_TRUE(base.equal(base));
  // Flips each of the 256 bits in turn, so a comparison that skipped part of a limb would call two
  // different scalars equal.
  for (int i = 0; i < 4; ++i) {
    for (int bit = 0; bit < 64; ++bit) {
      Scalar flipped = base;
      flipped.d[i] ^= std::uint64_t{1} << bit;
      EXPECT_FALSE(base.equal(flipped)) << "limb " << i << " bit " << bit;
    }
  }

  const Scalar other = scalarFromMpz(7);
  for (const std::int64_t flag : {0, 1, 2, 3, -1}) {
    Scalar r = base;
    r.cmov(other, flag);
    // Selection follows the lowest bit of the flag, as in condNegate: 2 keeps the old value, 3 and
    // -1 take the other.
    EXPECT_EQ(r.d, ((flag & 1) != 0 ? other : base).d) << "flag " << flag;
  }

  // isZero and isOne look at the limbs as they stand: n is not zero and n + 1 is not one.
  EXPECT_TRUE(Scalar{}.isZero());
  EXPECT_FALSE(scalarFromMpz(scalarN()).isZero());
  // Only the top limb is nonzero here, so a test that left that limb out would answer true.
  EXPECT_FALSE(scalarFromMpz(pow2(192)).isZero());
  EXPECT_TRUE(ScalarOne.isOne());
  EXPECT_FALSE(scalarFromMpz(scalarN() + 1).isOne());
  // Limb 0 is 1, as in the scalar one, and limb 1 is 1 too, so looking at the lowest limb alone is
  // not enough.
  EXPECT_FALSE(scalarFromMpz(pow2(64) + 1).isOne());

  Scalar wiped = base;
  wiped.clear();
  EXPECT_TRUE(wiped.isZero());
}

TEST(ScalarFatal, EveryPreconditionRaisesItsMessage) {
  constexpr std::uint64_t maxU = std::numeric_limits<std::uint64_t>::max();
  const char* const length = "scalar byte array must be 32 bytes";
  const char* const count = "count must be 1-32";
  const char* const range = "offset + count must be <= 256";
  const Scalar start = scalarFromMpz(scalarN() - 3);
  // All the cases share this one receiver by reference, so it has to come through each failed call
  // unchanged, and the loop compares it after every case.
  Scalar r = start;
  // 40 bytes, more than the longest span below, so the 33-byte case still points into real
  // storage.
  const std::vector<std::uint8_t> in(40, 0x11);
  std::vector<std::uint8_t> out(40, 0xA5);
  const std::vector<std::uint8_t> outBefore = out;

  // The cases are stored now and run later. They refer to r, in and out by reference, but copy the
  // loop variables, which no longer exist when the calls are made.
  std::vector<std::pair<std::function<void()>, const char*>> cases;
  // An empty array and the lengths one below and one above 32, for both readers and the writer.
  for (const std::size_t len : {0, 31, 33}) {
    cases.push_back({[&, len] { r.setB32(std::span(in.data(), len)); }, length});
    cases.push_back({[&, len] { r.setB32Seckey(std::span(in.data(), len)); }, length});
    cases.push_back({[&, len] { r.getB32(std::span(out.data(), len)); }, length});
  }
  for (const std::int64_t overflow :
       {std::int64_t{2}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
    cases.push_back({[&, overflow] { r.reduce(overflow); }, "overflow must be 0 or 1"});
  }
  // The count is checked first, and offset + count is taken without wrap-around.
  const std::vector<std::array<std::uint64_t, 2>> badBits = {
      {0, 0},   {0, 33},  {300, 0},  {maxU, 33},      {225, 32},
      {256, 1}, {257, 1}, {maxU, 1}, {maxU - 30, 32}, {1ULL << 63, 1}};
  for (const auto& bad : badBits) {
    // Named copies: clang 14 cannot capture structured bindings.
    const std::uint64_t offset = bad[0];
    const std::uint64_t n = bad[1];
    // Count is judged first, so offset 300 with count 0 gives the count message. The others must
    // give the range message even where the 64-bit sum wraps: maxU + 1 would be 0 and maxU - 30 +
    // 32 would be 1, both of which look in range.
    cases.push_back({[&, offset, n] { (void)r.getBits(offset, n); }, n == 0 || n > 32 ? count : range});
  }

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    EXPECT_TRUE(test::raisesFatal(cases[i].first, cases[i].second));
    EXPECT_EQ(r.d, start.d);
  }
  // A refused getB32 must not have written anything, not even the part that would have fitted.
  EXPECT_EQ(out, outBefore);
}

}  // namespace
}  // namespace tarkel
