// Self-check cases of the arithmetic modulo the group order n.

#include <array>
#include <cstdint>
#include <string_view>

#include <tarkel/check.hpp>
#include <tarkel/context.hpp>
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

void TestScalarBasics(T& t) {
  Scalar one, one2;
  one.setInt(1);
  one2.setInt(1);
  if (!one.equal(one2)) t.error("Two ones should be equal");
}

void TestScalarSetB32(T& t) {
  struct TestCase {
    std::string_view name;
    std::array<std::uint8_t, 32> bytes;
  };
  const std::array<TestCase, 4> testCases{{
      {"zero", {}},
      {"one",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"group_order_minus_one", groupOrderMinusOne},
      {"group_order", groupOrder},
  }};

  for (const TestCase& row : testCases) {
    t.run(row.name, [tc = row](T& st) {
      Scalar s;
      const bool overflow = s.setB32(tc.bytes);
      std::array<std::uint8_t, 32> result{};
      s.getB32(result);

      if (tc.name == "group_order") {
        if (!s.isZero()) st.error("Group order should reduce to zero");
        if (!overflow) st.error("Group order should cause overflow");
      }
    });
  }
}

void TestScalarSetB32Seckey(T& t) {
  constexpr std::array<std::uint8_t, 32> validKey{
      0x82, 0x4b, 0x51, 0xe7, 0xcf, 0x41, 0x18, 0xbc, 0x40, 0x84, 0x31, 0xaf, 0x67, 0xb0, 0x49, 0xbb,
      0xad, 0xa0, 0x3b, 0xbb, 0x05, 0xe9, 0xb1, 0x8b, 0x26, 0xae, 0xbb, 0x56, 0xd6, 0x15, 0xa1, 0xc8};
  constexpr std::array<std::uint8_t, 32> zeroKey{};
  constexpr std::array<std::uint8_t, 32> orderKey = groupOrder;

  Scalar s;
  if (!s.setB32Seckey(validKey)) t.error("Valid secret key should be accepted");
  if (s.setB32Seckey(zeroKey)) t.error("Zero secret key should be rejected");
  if (s.setB32Seckey(orderKey)) t.error("Group order secret key should be rejected");
}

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

void TestScalarInverse(T& t) {
  for (int i = 1; i <= 10; ++i) {
    Scalar a, inv, product;
    a.setInt(static_cast<std::uint64_t>(i));
    inv.inverse(a);
    product.mul(a, inv);
    if (!product.isOne()) t.errorf("a * a^(-1) should equal 1 for a = %d", i);
  }
}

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

void TestScalarProperties(T&) {}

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

void TestScalarGetBits(T& t) {
  Scalar a;
  a.setInt(0x12345678);

  std::uint32_t bits = a.getBits(0, 8);
  if (bits != 0x78) t.errorf("Expected 0x78, got 0x%x", bits);
  bits = a.getBits(8, 8);
  if (bits != 0x56) t.errorf("Expected 0x56, got 0x%x", bits);
}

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

void TestScalarClear(T& t) {
  Scalar s;
  s.setInt(12345);
  s.clear();
  if (!s.isZero()) t.error("Cleared scalar should be zero");
}

void TestScalarRandomOperations(T& t) {
  for (int i = 0; i < 50; ++i) {
    // A failed draw leaves the buffer zero, and a zero operand skips the iteration.
    std::array<std::uint8_t, 32> aBytes{}, bBytes{};
    static_cast<void>(fillRandom(aBytes));
    static_cast<void>(fillRandom(bBytes));

    Scalar a, b;
    a.setB32(aBytes);
    b.setB32(bBytes);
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

void TestScalarEdgeCases(T& t) {
  Scalar s, one;
  s.setB32(groupOrderMinusOne);
  one.setInt(1);

  s.add(s, one);
  if (!s.isZero()) t.error("(n-1) + 1 should equal 0 in scalar arithmetic");
}

}  // namespace tarkel
