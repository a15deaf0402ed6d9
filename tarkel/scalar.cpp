// SPDX-License-Identifier: MIT
#include <tarkel/scalar.hpp>

#include <tarkel/endian.hpp>
#include <tarkel/fault.hpp>

namespace tarkel {
namespace {

// The column accumulator c0 + c1*2^64 + c2*2^128 of the 512-bit product and its reduction.
struct Accumulator {
  // c0 and c1 hold the low 128 bits. c2 only counts carries out of c1, so 32 bits are ample: the
  // widest column sums four products plus a carried remainder.
  std::uint64_t c0 = 0, c1 = 0;
  std::uint32_t c2 = 0;

  // The three-limb form, for columns whose sum may pass 2^128: the carry out of c1 is kept in c2.
  void mulAcc3(std::uint64_t x, std::uint64_t y) noexcept {
    const uint128 p = mulU64ToU128(x, y);
    std::uint64_t carry = 0;
    c0 = addCarry(c0, p.low, carry);
    c1 = addCarry(c1, p.high, carry);
    c2 += static_cast<std::uint32_t>(carry);
  }
  // The two-limb form drops any carry out of c1, so the caller must know that the running sum
  // stays below 2^128.
  void mulAcc2(std::uint64_t x, std::uint64_t y) noexcept {
    const uint128 p = mulU64ToU128(x, y);
    std::uint64_t carry = 0;
    c0 = addCarry(c0, p.low, carry);
    c1 += p.high + carry;
  }
  void addAcc3(std::uint64_t x) noexcept {
    std::uint64_t carry = 0;
    c0 = addCarry(c0, x, carry);
    c1 = addCarry(c1, 0, carry);
    c2 += static_cast<std::uint32_t>(carry);
  }
  // As mulAcc2, usable only where c1 cannot overflow.
  void addAcc2(std::uint64_t x) noexcept {
    std::uint64_t carry = 0;
    c0 = addCarry(c0, x, carry);
    c1 += carry;
  }
  // Hands out the finished column's low limb and shifts the rest down 64 bits, so that it becomes
  // the start of the next column.
  std::uint64_t emit3() noexcept {
    const std::uint64_t v = c0;
    c0 = c1, c1 = c2, c2 = 0;
    return v;
  }
  // Leaves c2 untouched, so it must already be 0, as it is at the start and after emit3.
  std::uint64_t emit2() noexcept {
    const std::uint64_t v = c0;
    c0 = c1, c1 = 0;
    return v;
  }
};

}  // namespace

bool Scalar::setB32(std::span<const std::uint8_t> b) {
  if (b.size() != 32) raiseFatal("scalar byte array must be 32 bytes");
  d = readBigEndian256(b.data());
  // Any 256-bit number is below 2n, so one conditional subtraction reduces it.
  const bool overflow = checkOverflow();
  // For the bytes of n + 5 this leaves 5, and the caller still learns of the overflow.
  reduceUnchecked(overflow);
  TARKEL_FAULT(d);
  return overflow;
}

bool Scalar::setB32Seckey(std::span<const std::uint8_t> b) {
  const bool overflow = setB32(b);
  // Both tests are needed: n + 1 reduces to 1, which is not zero, and is refused only through
  // overflow. The bitwise & evaluates both without a branch on the key.
  return (!overflow) & !isZero();
}

bool detail::loadSeckey(Scalar& s, std::span<const std::uint8_t> seckey) {
  bool valid = s.setB32Seckey(seckey);
  // Must precede the if below, which branches on the verdict.
  declassify(&valid, sizeof valid);
  if (!valid) s.clear();
  return valid;
}

void Scalar::getB32(std::span<std::uint8_t> b) const {
  if (b.size() != 32) raiseFatal("scalar byte array must be 32 bytes");
  writeBigEndian256(b.data(), d);
}

// Equality counts as overflow: n itself is not below n.
bool Scalar::checkOverflow() const noexcept { return lessThanBit(d, scalarOrderWords) == 0; }

void Scalar::reduce(std::int64_t overflow) {
  if (overflow != 0 && overflow != 1) raiseFatal("overflow must be 0 or 1");
  reduceUnchecked(static_cast<std::uint64_t>(overflow));
}

void Scalar::reduceUnchecked(std::uint64_t overflow) noexcept {
  // Adding overflow*(2^256 - n) and dropping bit 256 subtracts overflow*n.
  uint128 t = uint128{0, d[0]}.addU64(overflow * scalarNC0);
  d[0] = t.low;
  t = uint128{0, t.high}.addU64(d[1]).addU64(overflow * scalarNC1);
  d[1] = t.low;
  t = uint128{0, t.high}.addU64(d[2]).addU64(overflow * scalarNC2);
  d[2] = t.low;
  t = uint128{0, t.high}.addU64(d[3]);
  // The carry left in t.high is bit 256 and is dropped on purpose. For n + 5 the sum is 2^256 + 5,
  // which leaves 5.
  d[3] = t.low;
}

bool Scalar::add(const Scalar& a, const Scalar& b) noexcept {
  std::uint64_t carry = 0;
  for (int i = 0; i < 4; ++i) d[i] = addCarry(a.d[i], b.d[i], carry);
  // With operands below n the sum is below 2n, so one subtraction is enough. It may pass n without
  // a carry, as (n - 1) + 2 does, or wrap past 2^256, as (n - 1) + (n - 1) does; either must
  // trigger the subtraction.
  const std::uint64_t overflow = carry | static_cast<std::uint64_t>(checkOverflow());
  reduceUnchecked(overflow);
  TARKEL_FAULT(d);
  return overflow != 0;
}

void Scalar::negate(const Scalar& a) noexcept {
  d = a.d;
  condNegate(1);
}

void Scalar::sub(const Scalar& a, const Scalar& b) noexcept {
  Scalar negB;
  negB.negate(b);
  // For a equal to b the sum is exactly n, which add reduces to 0.
  add(a, negB);
}

// 0 stays 0, so that the result stays below n.
void Scalar::condNegate(std::uint64_t flag) noexcept {
  tarkel::condNegate(d, scalarOrderWords, flag);
  TARKEL_FAULT(d);
}

void Scalar::half(const Scalar& a) noexcept {
  // (a + n)/2 when a is odd, a/2 when even: add n under a mask, keep the carry as bit 256, shift.
  const std::uint64_t mask = maskFromBit(a.d[0]);
  // n is odd, so a + n is even for odd a. For a = 3 the result is (n + 3)/2, whose double is n +
  // 3, or 3 mod n.
  std::uint64_t carry = 0;
  const std::uint64_t s0 = addCarry(a.d[0], scalarN0 & mask, carry);
  const std::uint64_t s1 = addCarry(a.d[1], scalarN1 & mask, carry);
  const std::uint64_t s2 = addCarry(a.d[2], scalarN2 & mask, carry);
  const std::uint64_t s3 = addCarry(a.d[3], scalarN3 & mask, carry);
  // Each limb takes the lowest bit of the next one as its top bit. All four sums are complete
  // before d is written, so a may be the receiver.
  d[0] = (s0 >> 1) | (s1 << 63);
  d[1] = (s1 >> 1) | (s2 << 63);
  d[2] = (s2 >> 1) | (s3 << 63);
  d[3] = (s3 >> 1) | (carry << 63);
}

void Scalar::mul(const Scalar& a, const Scalar& b) noexcept {
  std::array<std::uint64_t, 8> l{};
  mul512(l, a, b);
  reduce512(l);
  TARKEL_FAULT(d);
}

void Scalar::mul512(std::array<std::uint64_t, 8>& l8, const Scalar& a, const Scalar& b) noexcept {
  const std::uint64_t a0 = a.d[0], a1 = a.d[1], a2 = a.d[2], a3 = a.d[3];
  const std::uint64_t b0 = b.d[0], b1 = b.d[1], b2 = b.d[2], b3 = b.d[3];
  Accumulator c;
  // Column k gathers the products a_i*b_j with i + j = k. The first has a single product, which
  // fits two limbs.
  c.mulAcc2(a0, b0);
  l8[0] = c.emit2();
  c.mulAcc3(a0, b1), c.mulAcc3(a1, b0);
  l8[1] = c.emit3();
  c.mulAcc3(a0, b2), c.mulAcc3(a1, b1), c.mulAcc3(a2, b0);
  l8[2] = c.emit3();
  c.mulAcc3(a0, b3), c.mulAcc3(a1, b2), c.mulAcc3(a2, b1), c.mulAcc3(a3, b0);
  l8[3] = c.emit3();
  c.mulAcc3(a1, b3), c.mulAcc3(a2, b2), c.mulAcc3(a3, b1);
  l8[4] = c.emit3();
  c.mulAcc3(a2, b3), c.mulAcc3(a3, b2);
  l8[5] = c.emit3();
  // The whole product is below 2^512, so what remains here fits two limbs and no carry is lost.
  c.mulAcc2(a3, b3);
  l8[6] = c.c0;
  l8[7] = c.c1;
}

// Folds l modulo n through 2^256 = 2^256 - n (mod n): 512 bits to 385, 385 to 258, 258 to 256, then
// one conditional subtraction. The complement's limb NC2 is 1, so its products are plain additions.
void Scalar::reduce512(const std::array<std::uint64_t, 8>& l) noexcept {
  const std::uint64_t n0 = l[4], n1 = l[5], n2 = l[6], n3 = l[7];

  // m = l[0..3] + l[4..7] * (2^256 - n)
  Accumulator c{l[0], 0, 0};
  // At most (2^64 - 1)^2 + 2^64 - 1, which is below 2^128, so the two-limb form suffices.
  c.mulAcc2(n0, scalarNC0);
  const std::uint64_t m0 = c.emit2();
  c.addAcc2(l[1]), c.mulAcc3(n1, scalarNC0), c.mulAcc3(n0, scalarNC1);
  const std::uint64_t m1 = c.emit3();
  // The closing addAcc3(n0) is the product n0 * scalarNC2.
  c.addAcc3(l[2]), c.mulAcc3(n2, scalarNC0), c.mulAcc3(n1, scalarNC1), c.addAcc3(n0);
  const std::uint64_t m2 = c.emit3();
  c.addAcc3(l[3]), c.mulAcc3(n3, scalarNC0), c.mulAcc3(n2, scalarNC1), c.addAcc3(n1);
  const std::uint64_t m3 = c.emit3();
  c.mulAcc3(n3, scalarNC1), c.addAcc3(n2);
  const std::uint64_t m4 = c.emit3();
  c.addAcc2(n3);
  const std::uint64_t m5 = c.emit2();
  // m is below 2^385, so this top limb is 0 or 1.
  const auto m6 = static_cast<std::uint32_t>(c.c0);

  // p = m[0..3] + m[4..6] * (2^256 - n)
  c = {m0, 0, 0};
  c.mulAcc2(m4, scalarNC0);
  const std::uint64_t p0 = c.emit2();
  c.addAcc2(m1), c.mulAcc3(m5, scalarNC0), c.mulAcc3(m4, scalarNC1);
  const std::uint64_t p1 = c.emit3();
  c.addAcc3(m2), c.mulAcc3(m6, scalarNC0), c.mulAcc3(m5, scalarNC1), c.addAcc3(m4);
  const std::uint64_t p2 = c.emit3();
  c.addAcc2(m3), c.mulAcc2(m6, scalarNC1), c.addAcc2(m5);
  const std::uint64_t p3 = c.emit2();
  // The added m6 stands for m6 * scalarNC2. p is below 2^258, so p4 is at most 3.
  const auto p4 = static_cast<std::uint32_t>(c.c0 + m6);

  // r = p[0..3] + p4 * (2^256 - n)
  uint128 t = uint128{0, p0}.addMul(scalarNC0, p4);
  d[0] = t.low;
  t = uint128{0, t.high}.addU64(p1).addMul(scalarNC1, p4);
  d[1] = t.low;
  t = uint128{0, t.high}.addU64(p2).addU64(p4);
  d[2] = t.low;
  t = uint128{0, t.high}.addU64(p3);
  d[3] = t.low;

  // The two terms are never both 1: after a carry out of bit 255 the remaining limbs hold a value
  // far below n. Their sum is therefore the 0 or 1 that reduceUnchecked requires.
  reduceUnchecked(t.high + static_cast<std::uint64_t>(checkOverflow()));
}

void Scalar::exp(const Scalar& a, const Scalar& b) noexcept {
  Scalar base = a;
  const Scalar exponent = b;
  *this = ScalarOne;
  // Runs from the lowest bit up, with base holding a^(2^i) at bit i. For b = 5, binary 101, the
  // result picks up a and then a^4. For b = 0 it stays 1, even when a is 0.
  for (const std::uint64_t word : exponent.d) {
    std::uint64_t limb = word;
    for (int j = 0; j < 64; ++j, limb >>= 1) {
      if ((limb & 1) != 0) mul(*this, base);
      base.mul(base, base);
    }
  }
}

void Scalar::inverse(const Scalar& a) noexcept {
  Scalar t = a;
  // Brings any 256-bit input below n first; n itself becomes 0 and so gives 0.
  t.reduceUnchecked(static_cast<std::uint64_t>(t.checkOverflow()));
  modinv::invert<scalarModulusSigned62>(d, t.d);
  t.clear();
}

void Scalar::inverseVar(const Scalar& a) noexcept {
  Scalar t = a;
  t.reduceUnchecked(static_cast<std::uint64_t>(t.checkOverflow()));
  modinv::invertVar<scalarModulusSigned62>(d, t.d);
}

void Scalar::mulShift384(const Scalar& a, const Scalar& g) noexcept {
  std::array<std::uint64_t, 8> l{};
  mul512(l, a, g);
  // Bits 384 and up, plus bit 383 to round. a*g < 2^512 leaves room for the carry in the top limb.
  std::uint64_t carry = l[5] >> 63;
  // The carry rounds a half up: with l[6] and l[7] zero, l[5] = 2^63 gives 1 and l[5] = 2^63 - 1
  // gives 0.
  d[0] = addCarry(l[6], 0, carry);
  d[1] = addCarry(l[7], 0, carry);
  d[2] = 0;
  d[3] = 0;
}

}  // namespace tarkel
