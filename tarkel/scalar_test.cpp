// SPDX-License-Identifier: MIT
// Self-check cases of the arithmetic modulo the group order n.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <tarkel/check.hpp>
#include <tarkel/random.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {

using check::T;

namespace {

// n, big-endian.
constexpr std::array<std::uint8_t, 32> groupOrder{
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,
    0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48, 0xA0, 0x3B, 0xBF, 0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x41};

// n - 1, big-endian.
constexpr std::array<std::uint8_t, 32> groupOrderMinusOne{
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,
    0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48, 0xA0, 0x3B, 0xBF, 0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x40};

}  // namespace

// Builds the same value twice and compares; many later cases judge their results through equal, so
// a failure here casts doubt on those too.
void TestScalarBasics(T& t) {
  Scalar one, one2;
  one.setInt(1);
  one2.setInt(1);
  if (!one.equal(one2)) t.error("Two ones should be equal");
}

// Decodes each row and encodes it back. Values below n must return the same bytes, while n must
// come out as zero with overflow reported.
void TestScalarSetB32(T& t) {
  struct TestCase {
    std::string_view name;
    std::array<std::uint8_t, 32> bytes;
    bool roundTrip;  // values below n encode back to their own bytes
  };
  const std::array<TestCase, 4> testCases{{
      {"zero", {}, true},
      {"one",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
       true},
      {"group_order_minus_one", groupOrderMinusOne, true},
      {"group_order", groupOrder, false},
  }};

  for (const TestCase& row : testCases) {
    // The row is captured by copy, so the case body does not depend on the lifetime of the loop
    // variable.
    t.run(row.name, [tc = row](T& st) {
      Scalar s;
      const bool overflow = s.setB32(tc.bytes);
      std::array<std::uint8_t, 32> result{};
      s.getB32(result);

      if (tc.roundTrip) {
        // mismatch stops at the first differing byte, so one error names its index and both values
        // instead of up to 32 errors.
        const auto [got, want] = std::mismatch(result.begin(), result.end(), tc.bytes.begin());
        if (got != result.end()) {
          st.errorf("B32 round-trip should preserve bytes: byte %d is 0x%02x, expected 0x%02x",
                    got - result.begin(), *got, *want);
        }
      }
      // n reduces to 0, so the returned overflow is what tells this input from the zero row.
      if (tc.name == "group_order") {
        if (!s.isZero()) st.error("Group order should reduce to zero");
        if (!overflow) st.error("Group order should cause overflow");
      }
    });
  }
}

// Takes one key inside [1, n-1] and the two boundary values just outside it. Both 0 and n leave s
// at zero, but n also overflows.
void TestScalarSetB32Seckey(T& t) {
  constexpr std::array<std::uint8_t, 32> validKey{
      0x82, 0x4b, 0x51, 0xe7, 0xcf, 0x41, 0x18, 0xbc, 0x40, 0x84, 0x31, 0xaf, 0x67, 0xb0, 0x49, 0xbb,
      0xad, 0xa0, 0x3b, 0xbb, 0x05, 0xe9, 0xb1, 0x8b, 0x26, 0xae, 0xbb, 0x56, 0xd6, 0x15, 0xa1, 0xc8};
  constexpr std::array<std::uint8_t, 32> zeroKey{};
  constexpr std::array<std::uint8_t, 32> orderKey = groupOrder;

  // One scalar serves all three calls, since setB32 overwrites all four limbs.
  Scalar s;
  if (!s.setB32Seckey(validKey)) t.error("Valid secret key should be accepted");
  if (s.setB32Seckey(zeroKey)) t.error("Zero secret key should be rejected");
  if (s.setB32Seckey(orderKey)) t.error("Group order secret key should be rejected");
}

// 12 and 35 are far below n, so the sum and product need no reduction. The negation does: 5 + (n -
// 5) is n, which must wrap to 0.
void TestScalarArithmetic(T& t) {
  Scalar a, b;
  a.setInt(5);
  b.setInt(7);

  Scalar sum, expected;
  sum.add(a, b);
  expected.setInt(12);
  if (!sum.equal(expected)) t.error("5 + 7 should equal 12");

  Scalar mult;
  mult.mul(a, b);
  expected.setInt(35);
  if (!mult.equal(expected)) t.error("5 * 7 should equal 35");

  Scalar neg, c;
  neg.negate(a);
  c.add(a, neg);
  if (!c.isZero()) t.error("a + (-a) should equal zero");
}

// Tests the inverse by its definition instead of stored values: for a = 2 it is (n + 1)/2, and the
// product n + 1 reduces to 1.
void TestScalarInverse(T& t) {
  for (int i = 1; i <= 10; ++i) {
    Scalar a, inv, product;
    a.setInt(static_cast<std::uint64_t>(i));
    inv.inverse(a);
    product.mul(a, inv);
    if (!product.isOne()) t.errorf("a * a^(-1) should equal 1 for a = %d", i);
  }
}

// Takes both settings of the mask in half: 14 is even and is only shifted, giving 7, while the odd
// 7 has n added first.
void TestScalarHalf(T& t) {
  Scalar a, half, doubled;
  a.setInt(14);
  half.half(a);
  doubled.add(half, half);
  if (!doubled.equal(a)) t.error("2 * (14/2) should equal 14");

  // 7/2 is (n + 7)/2, so doubling it wraps around n.
  a.setInt(7);
  half.half(a);
  doubled.add(half, half);
  if (!doubled.equal(a)) t.error("2 * (7/2) should equal 7");
}

// Checks the ring laws over 11 values, seven fixed and four random. The outer loop covers laws of
// one operand, the next commutativity over 121 pairs, and the innermost associativity and
// distributivity over 1331 triples.
void TestScalarProperties(T& t) {
  // n - 1 plays the part of -1. The lowest limb of n is not zero, so subtracting 1 borrows nothing
  // from the others.
  constexpr Scalar minusOne{{scalarN0 - 1, scalarN1, scalarN2, scalarN3}};
  struct Value {
    std::string_view name;
    Scalar s;
  };
  // The fixed values sit where carries and reductions change: 2^255 + 2^255 is 2^256, which leaves
  // the top limb as a carry, and (n-1) + 1 is exactly n.
  std::vector<Value> values{
      {"0", Scalar{}},
      {"1", ScalarOne},
      {"2", Scalar{{2, 0, 0, 0}}},
      {"n-1", minusOne},
      {"n-2", Scalar{{scalarN0 - 2, scalarN1, scalarN2, scalarN3}}},
      {"2^255", Scalar{{0, 0, 0, std::uint64_t{1} << 63}}},
      {"2^128-1", Scalar{{~std::uint64_t{0}, ~std::uint64_t{0}, 0, 0}}},
  };
  // Random values reach the carries and reductions that the fixed ones miss.
  for (const std::string_view name : {"random 1", "random 2", "random 3", "random 4"}) {
    std::array<std::uint8_t, 32> bytes{};
    // A failed draw may leave bytes partly or wholly zero, so the test stops instead of running on
    // them.
    if (const auto err = fillRandom(bytes)) t.fatalf("%v: random source failed: %v", name, err);
    Value v{name, {}};
    // A draw of n or more is reduced, so the returned overflow can be ignored and the stored
    // scalar is below n.
    v.s.setB32(bytes);
    // The list is complete before the loops below take references into it; growing it there could
    // leave them dangling.
    values.push_back(v);
  }

  for (const auto& [aName, a] : values) {
    Scalar r, s;
    r.add(a, Scalar{});
    if (!r.equal(a)) t.errorf("a + 0 should equal a for a = %v", aName);
    r.mul(a, ScalarOne);
    if (!r.equal(a)) t.errorf("a * 1 should equal a for a = %v", aName);

    // s keeps -a for the multiplication check that follows, which reaches the same value by
    // another route.
    s.negate(a);
    r.add(a, s);
    if (!r.isZero()) t.errorf("a + (-a) should equal zero for a = %v", aName);
    r.mul(a, minusOne);
    if (!r.equal(s)) t.errorf("-a should equal a * (-1) for a = %v", aName);

    // Zero has no inverse: inverse returns 0 for it, and the product would be 0 instead of 1.
    if (!a.isZero()) {
      s.inverse(a);
      r.mul(a, s);
      if (!r.isOne()) t.errorf("a * a^(-1) should equal 1 for a = %v", aName);
    }

    // s + s wraps around n when a is odd, so the reduction in add is tested along with half.
    s.half(a);
    r.add(s, s);
    if (!r.equal(a)) t.errorf("2 * (a/2) should equal a for a = %v", aName);

    for (const auto& [bName, b] : values) {
      Scalar ab, ba;
      ab.add(a, b);
      ba.add(b, a);
      if (!ab.equal(ba)) t.errorf("a + b should equal b + a for a = %v, b = %v", aName, bName);
      ab.mul(a, b);
      ba.mul(b, a);
      if (!ab.equal(ba)) t.errorf("a * b should equal b * a for a = %v, b = %v", aName, bName);

      for (const auto& [cName, c] : values) {
        Scalar lhs, rhs, u, v;
        // The two groupings reduce at different points. For a = b = n-1 and c = 2 the left side
        // passes through n-2, the right through 1, and both end at 0.
        u.add(a, b);
        lhs.add(u, c);
        v.add(b, c);
        rhs.add(a, v);
        if (!lhs.equal(rhs)) {
          t.errorf("(a + b) + c should equal a + (b + c) for a = %v, b = %v, c = %v", aName, bName, cName);
        }

        u.mul(a, b);
        lhs.mul(u, c);
        v.mul(b, c);
        rhs.mul(a, v);
        if (!lhs.equal(rhs)) {
          t.errorf("(a * b) * c should equal a * (b * c) for a = %v, b = %v, c = %v", aName, bName, cName);
        }

        u.add(b, c);
        lhs.mul(a, u);
        // u has served its purpose once lhs is formed, so it is reused for a * b.
        u.mul(a, b);
        v.mul(a, c);
        rhs.add(u, v);
        if (!lhs.equal(rhs)) {
          t.errorf("a * (b + c) should equal a * b + a * c for a = %v, b = %v, c = %v", aName, bName, cName);
        }
      }
    }
  }
}

// Takes both flag values in turn. condNegate works in place, so the starting value is kept aside
// for comparison.
void TestScalarConditionalNegate(T& t) {
  Scalar a;
  a.setInt(5);
  const Scalar original = a;

  a.condNegate(0);
  if (!a.equal(original)) t.error("Conditional negate with flag=0 should not change value");

  a.condNegate(1);
  Scalar neg;
  neg.negate(original);
  if (!a.equal(neg)) t.error("Conditional negate with flag=1 should negate value");
}

// Both reads stay inside the lowest limb, where getBits shifts and masks a single word: offset 8
// drops the 0x78 and leaves 0x56 lowest.
void TestScalarGetBits(T& t) {
  Scalar a;
  a.setInt(0x12345678);

  std::uint32_t bits = a.getBits(0, 8);
  if (bits != 0x78) t.errorf("Expected 0x78, got 0x%x", bits);
  bits = a.getBits(8, 8);
  if (bits != 0x56) t.errorf("Expected 0x56, got 0x%x", bits);
}

// Distinct values 5 and 10 make a wrong move visible for either flag. The flag 0 check must run
// first, since the second move overwrites a.
void TestScalarConditionalMove(T& t) {
  Scalar a, b;
  a.setInt(5);
  b.setInt(10);
  const Scalar original = a;

  a.cmov(b, 0);
  if (!a.equal(original)) t.error("Conditional move with flag=0 should not change value");
  a.cmov(b, 1);
  if (!a.equal(b)) t.error("Conditional move with flag=1 should copy value");
}

// Starts from a nonzero value, as a fresh Scalar is already zero and would prove nothing.
void TestScalarClear(T& t) {
  Scalar s;
  s.setInt(12345);
  s.clear();
  if (!s.isZero()) t.error("Cleared scalar should be zero");
}

// Undoes each operation by its counterpart on up to 50 random pairs: sub must reverse add, and
// multiplying by the inverse must reverse mul.
void TestScalarRandomOperations(T& t) {
  for (int i = 0; i < 50; ++i) {
    // A failed draw would leave zero operands, which skip the iteration: stop rather than pass.
    std::array<std::uint8_t, 32> aBytes{}, bBytes{};
    if (const auto err = fillRandom(aBytes)) t.fatalf("Random test %d: random source failed: %v", i, err);
    if (const auto err = fillRandom(bBytes)) t.fatalf("Random test %d: random source failed: %v", i, err);

    Scalar a, b;
    a.setB32(aBytes);
    b.setB32(bBytes);
    // With a = 0 the quotient would be 0 whatever b is, so the second check could not hold.
    if (a.isZero() || b.isZero()) continue;

    Scalar sum, diff;
    sum.add(a, b);
    diff.sub(sum, a);
    if (!diff.equal(b)) t.errorf("Random test %d: (a + b) - a should equal b", i);

    Scalar prod, aInv, quot;
    prod.mul(a, b);
    aInv.inverse(a);
    quot.mul(prod, aInv);
    if (!quot.equal(b)) t.errorf("Random test %d: (a * b) / a should equal b", i);
  }
}

// The sum is exactly n and leaves no carry out of the top limb, so only the comparison with n can
// catch it, and it must count equality as overflow.
void TestScalarEdgeCases(T& t) {
  Scalar s, one;
  s.setB32(groupOrderMinusOne);
  one.setInt(1);

  // The receiver is also an operand here, which add must allow.
  s.add(s, one);
  if (!s.isZero()) t.error("(n-1) + 1 should equal 0 in scalar arithmetic");
}

}  // namespace tarkel
