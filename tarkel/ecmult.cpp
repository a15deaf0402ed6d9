// SPDX-License-Identifier: MIT
#include <tarkel/ecmult.hpp>

#include <algorithm>

namespace tarkel {
namespace {

constexpr std::size_t tableSizeA = std::size_t{1} << (ecmultWindowA - 2);

// The odd multiples (2i + 1)*a and (2i + 1)*lambda*a, affine, for a finite a on the curve: the shared
// table of oddMultiples, brought back to the curve with one inversion of its z.
void oddMultiplesVar(std::array<GroupElementAffine, tableSizeA>& multiples,
                     std::array<GroupElementAffine, tableSizeA>& lambdaMultiples,
                     const GroupElementAffine& a) {
  FieldElement z, zInv, zInv2, zInv3;
  oddMultiples(multiples, z, a);
  zInv.invVar(z);
  zInv2.sqr(zInv);
  zInv3.mul(zInv2, zInv);
  for (std::size_t i = 0; i < tableSizeA; ++i) {
    multiples[i].x.mul(multiples[i].x, zInv2);
    multiples[i].y.mul(multiples[i].y, zInv3);
    mulLambda(lambdaMultiples[i], multiples[i]);
  }
}

// The table entry of a non-zero NAF digit: the multiple |digit| of the table, negated for a negative
// digit.
TARKEL_ALWAYS_INLINE void entryOf(GroupElementAffine& r, const GroupElementAffine* table, int digit) {
  if (digit > 0) {
    r = table[(digit - 1) / 2];
  } else {
    r.negate(table[(-digit - 1) / 2]);
  }
}

TARKEL_ALWAYS_INLINE void entryOf(GroupElementAffine& r,
                                  const std::array<AffinePointStorage, ecmultTableSize>& table, int digit) {
  setEntry(r, table[static_cast<std::size_t>((digit < 0 ? -digit : digit) - 1) / 2],
           static_cast<std::uint64_t>(digit < 0));
}

// One half of a split scalar in NAF: the digits of its magnitude, negated for a negative half.
struct HalfNaf {
  std::array<int, ecmultWnafLength> digits{};
  std::size_t length = 0;

  void set(const Scalar& half, int w) {
    const SignedHalf h = signedHalf(half);
    length = wnafVar(digits, h.magnitude, w);
    if (h.negative != 0) {
      for (std::size_t i = 0; i < length; ++i) digits[i] = -digits[i];
    }
  }
};

}  // namespace

std::size_t wnafVar(std::span<int> digits, const Scalar& s, int w) {
  const std::size_t length = digits.size();
  std::fill(digits.begin(), digits.end(), 0);
  // s < 2^(length - 1), so that the last carry has a digit to go to.
  const std::size_t top = length == 0 ? 0 : length - 1;
  for (std::size_t bit = top; bit < 256; bit += 32) {
    if (s.getBits(bit, std::min<std::size_t>(32, 256 - bit)) != 0) raiseFatal("scalar too large for its NAF");
  }

  std::size_t used = 0;
  std::uint32_t carry = 0;
  for (std::size_t bit = 0; bit < length;) {
    if (s.getBits(bit, 1) == carry) {
      ++bit;
      continue;
    }
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(w), 256 - bit);
    // bit + carry is 1 here, so the window is odd: digit = window - 2^w when it reaches 2^(w-1).
    int digit = static_cast<int>(s.getBits(bit, count)) + static_cast<int>(carry);
    carry = (static_cast<std::uint32_t>(digit) >> (w - 1)) & 1;
    digit -= static_cast<int>(carry) << w;
    digits[bit] = digit;
    used = bit + 1;
    bit += static_cast<std::size_t>(w);
  }
  return used;
}

void ecmultVar(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& na, const Scalar& ng) {
  HalfNaf a1, a2, g1, g2;
  std::array<GroupElementAffine, tableSizeA> multiplesA, multiplesLambdaA;
  if (!a.infinity && !na.isZero()) {
    Scalar k1, k2;
    splitLambda(k1, k2, na);
    a1.set(k1, ecmultWindowA);
    a2.set(k2, ecmultWindowA);
    oddMultiplesVar(multiplesA, multiplesLambdaA, a);
  }
  if (!ng.isZero()) {
    Scalar k1, k2;
    splitLambda(k1, k2, ng);
    g1.set(k1, ecmultWindowG);
    g2.set(k2, ecmultWindowG);
  }

  const std::size_t length = std::max({a1.length, a2.length, g1.length, g2.length});
  GroupElementJacobian acc;
  acc.setInfinity();
  GroupElementAffine entry;
  for (std::size_t i = length; i-- > 0;) {
    if (!acc.infinity) acc.double_(acc);
    if (const int d = a1.digits[i]; d != 0) {
      entryOf(entry, multiplesA.data(), d);
      acc.addGeVar(acc, entry);
    }
    if (const int d = a2.digits[i]; d != 0) {
      entryOf(entry, multiplesLambdaA.data(), d);
      acc.addGeVar(acc, entry);
    }
    if (const int d = g1.digits[i]; d != 0) {
      entryOf(entry, ecmultTableG, d);
      acc.addGeVar(acc, entry);
    }
    if (const int d = g2.digits[i]; d != 0) {
      entryOf(entry, ecmultTableLambdaG, d);
      acc.addGeVar(acc, entry);
    }
  }
  r = acc;
}

}  // namespace tarkel
