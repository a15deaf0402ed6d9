// SPDX-License-Identifier: MIT
// Self-check cases of the field arithmetic modulo p.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include <tarkel/check.hpp>
#include <tarkel/field.hpp>

namespace tarkel {

using check::T;

namespace {

// p = 2^256 - 2^32 - 977, big-endian.
constexpr std::array<std::uint8_t, 32> fieldPrime{
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFC, 0x2F};

// p - 1, big-endian.
constexpr std::array<std::uint8_t, 32> fieldPrimeMinusOne{
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFC, 0x2E};

}  // namespace

// Each element is normalized before isZero or equal looks at it, so the results concern canonical
// values.
void TestFieldElementBasics(T& t) {
  FieldElement zero;
  zero.setInt(0);
  zero.normalize();
  if (!zero.isZero()) t.error("Zero field element should be zero");

  FieldElement one;
  one.setInt(1);
  one.normalize();
  if (one.isZero()) t.error("One field element should not be zero");

  // A second element built on its own makes equal compare two objects rather than one with itself.
  FieldElement one2;
  one2.setInt(1);
  one2.normalize();
  if (!one.equal(one2)) t.error("Two normalized ones should be equal");
}

void TestFieldElementSetB32(T& t) {
  struct TestCase {
    std::string_view name;
    std::array<std::uint8_t, 32> bytes;
    bool roundTrip;  // values below p encode back to their own bytes
  };
  // The row max_value holds p itself, the smallest 32-byte value that needs reducing, not 2^256 -
  // 1. The case body also matches this name to choose the zero check, so both must change
  // together.
  const std::array<TestCase, 3> testCases{{
      {"zero", {}, true},
      {"one",
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
       true},
      {"max_value", fieldPrime, false},
  }};

  for (const TestCase& row : testCases) {
    // The row is copied into the closure, so the body holds no reference to the loop variable.
    t.run(row.name, [tc = row](T& st) {
      FieldElement fe;
      fe.setB32(tc.bytes);
      fe.normalize();
      std::array<std::uint8_t, 32> result{};
      fe.getB32(result);

      // p is exempt because it reduces to 0 and so cannot give back its own bytes.
      if (tc.roundTrip) {
        // Stops at the first differing byte; reaching result.end() means all 32 agree. Index 0 is
        // the most significant byte, so the 1 of the row "one" sits at index 31.
        const auto [got, want] = std::mismatch(result.begin(), result.end(), tc.bytes.begin());
        if (got != result.end()) {
          st.errorf("B32 round-trip should preserve bytes: byte %d is 0x%02x, expected 0x%02x",
                    got - result.begin(), *got, *want);
        }
      }
      // p is taken as it stands and must normalize to 0.
      if (tc.name == "max_value") {
        FieldElement expected;
        expected.setInt(0);
        expected.normalize();
        if (!fe.equal(expected)) st.error("Field modulus should reduce to zero");
      }
    });
  }
}

void TestFieldElementArithmetic(T& t) {
  FieldElement a, b;
  a.setInt(5);
  b.setInt(7);

  // add accumulates in place, so the sum starts from a copy and a is still 5 for the negation
  // below.
  FieldElement c = a;
  c.add(b);
  c.normalize();
  FieldElement expected;
  expected.setInt(12);
  expected.normalize();
  if (!c.equal(expected)) t.error("5 + 7 should equal 12");

  FieldElement neg;
  // The second argument bounds the magnitude of the operand, here taken from a's own bookkeeping.
  neg.negate(a, a.magnitude);
  neg.normalize();
  FieldElement sum = a;
  sum.add(neg);
  // Normalized, neg is p - 5, so the sum is 5 + (p - 5) = p and has to be folded to 0 before the
  // test.
  sum.normalize();
  if (!sum.isZero()) t.error("a + (-a) should equal zero");
}

// The products 35 and 25 lie far below p, so these cases check the multiplication itself and not
// the wrap modulo p.
void TestFieldElementMultiplication(T& t) {
  FieldElement a, b;
  a.setInt(5);
  b.setInt(7);

  FieldElement c;
  c.mul(a, b);
  c.normalize();
  FieldElement expected;
  expected.setInt(35);
  expected.normalize();
  if (!c.equal(expected)) t.error("5 * 7 should equal 35");

  FieldElement sq;
  sq.sqr(a);
  sq.normalize();
  expected.setInt(25);
  expected.normalize();
  if (!sq.equal(expected)) t.error("5^2 should equal 25");
}

void TestFieldElementNormalization(T& t) {
  FieldElement fe;
  fe.setInt(42);
  // setInt has already set the flag; clearing it by hand makes the check below depend on normalize
  // setting it again.
  fe.normalized = false;

  fe.normalize();
  if (!fe.normalized) t.error("Field element should be normalized after normalize()");
  // liftXLanesVar relies on this when it negates a freshly normalized root with the bound 1.
  if (fe.magnitude != 1) t.error("Normalized field element should have magnitude 1");
}

// Parity belongs to the canonical value: p is odd, so 4 + p would be odd although it stands for 4.
void TestFieldElementOddness(T& t) {
  FieldElement even, odd;
  even.setInt(4);
  even.normalize();
  odd.setInt(5);
  odd.normalize();

  if (even.isOdd()) t.error("4 should be even");
  if (!odd.isOdd()) t.error("5 should be odd");
}

void TestFieldElementConditionalMove(T& t) {
  // Nothing here is normalized: setInt sets the flag and cmov carries it along.
  FieldElement a, b;
  a.setInt(5);
  b.setInt(10);
  const FieldElement original = a;

  // Flag 0 has to come first, while a still differs from b; after the move both hold 10.
  a.cmov(b, 0);
  if (!a.equal(original)) t.error("Conditional move with flag=0 should not change value");
  a.cmov(b, 1);
  if (!a.equal(b)) t.error("Conditional move with flag=1 should copy value");
}

void TestFieldElementStorage(T& t) {
  FieldElement fe;
  fe.setInt(12345);
  fe.normalize();

  FieldElementStorage storage;
  fe.toStorage(storage);
  FieldElement restored;
  restored.fromStorage(storage);
  // Both sides are normalized, so equal judges the value and not its limb form.
  restored.normalize();
  if (!fe.equal(restored)) t.error("Storage round-trip should preserve value");
}

void TestFieldElementEdgeCases(T& t) {
  FieldElement fe;
  // p - 1 is the largest canonical value, so adding 1 is the smallest step that reaches the
  // modulus.
  fe.setB32(fieldPrimeMinusOne);
  fe.normalize();

  // The limbs now sum to p exactly, which normalize must fold to 0.
  fe.add(FieldElementOne);
  fe.normalize();
  if (!fe.isZero()) t.error("(p-1) + 1 should equal 0 in field arithmetic");
}

void TestFieldElementClear(T& t) {
  FieldElement fe;
  fe.setInt(12345);
  // No normalize follows, as clear alone must leave the value 0 with its flag set; starting from
  // 12345 keeps the zero check from passing by itself.
  fe.clear();

  if (!fe.isZero()) t.error("Cleared field element should be zero");
  if (!fe.normalized) t.error("Cleared field element should be normalized");
}

}  // namespace tarkel
