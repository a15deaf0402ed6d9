// SPDX-License-Identifier: MIT
#include <tarkel/ecmult.hpp>

#include <algorithm>

namespace tarkel {
namespace {

constexpr std::size_t tableSizeA = std::size_t{1} << (ecmultWindowA - 2);

// The odd multiples (2i + 1)*a, affine, for a finite a on the curve, with one field inversion.
// With D = 2a = (X, Y, Z), the map (x, y) -> (x*Z^2, y*Z^3) onto the curve y^2 = x^3 + 7*Z^6 makes D
// affine there, so each next multiple is a mixed addition of D, whose formula does not involve the
// curve's constant. The multiples' true z are then Z times the running product of the additions' H, and
// one inversion of the last gives the inverses of all.
void oddMultiplesVar(std::array<GroupElementAffine, tableSizeA>& out, const GroupElementAffine& a) {
  GroupElementJacobian d;
  d.setGE(a);
  d.double_(d);
  GroupElementAffine dMapped;
  dMapped.setXY(d.x, d.y);

  FieldElement zz, zzz;
  zz.sqr(d.z);
  zzz.mul(zz, d.z);
  GroupElementJacobian p;
  p.x.mul(a.x, zz);
  p.y.mul(a.y, zzz);
  p.z = FieldElementOne;
  p.infinity = false;

  // The points have order n, so no odd multiple below n is 2a or -2a, and H is never 0.
  std::array<FieldElement, tableSizeA> xs, ys, hs;
  xs[0] = p.x;
  ys[0] = p.y;
  for (std::size_t i = 1; i < tableSizeA; ++i) {
    FieldElement rr;
    detail::maddDifferences(hs[i], rr, p, dMapped);
    detail::maddChord(p, p, hs[i], rr);
    xs[i] = p.x;
    ys[i] = p.y;
  }

  FieldElement zLast, zInv;
  zLast.mul(p.z, d.z);
  zInv.invVar(zLast);
  for (std::size_t i = tableSizeA; i-- > 0;) {
    FieldElement zInv2, zInv3;
    zInv2.sqr(zInv);
    zInv3.mul(zInv2, zInv);
    out[i].x.mul(xs[i], zInv2);
    out[i].y.mul(ys[i], zInv3);
    out[i].infinity = false;
    if (i > 0) zInv.mul(zInv, hs[i]);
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
  const AffinePointStorage& e = table[static_cast<std::size_t>((digit < 0 ? -digit : digit) - 1) / 2];
  r.x.fromStorage(e.x);
  r.y.fromStorage(e.y);
  r.infinity = false;
  if (digit < 0) r.y.negate(r.y, 1);
}

// One half of a split scalar in NAF: the half is taken as the integer of absolute value below 2^128 that
// it is the residue of, and a negative one gives the negated digits.
struct HalfNaf {
  std::array<int, ecmultWnafLength> digits{};
  std::size_t length = 0;

  void set(const Scalar& half, int w) {
    // Residues above n - 2^128 stand for negative halves.
    const bool negative = (half.d[2] | half.d[3]) != 0;
    Scalar magnitude = half;
    if (negative) magnitude.negate(half);
    length = wnafVar(digits, magnitude, w);
    if (negative) {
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
  for (std::size_t limb = top / 64; limb < 4; ++limb) {
    const std::uint64_t above = limb == top / 64 ? s.d[limb] >> (top % 64) : s.d[limb];
    if (above != 0) raiseFatal("scalar too large for its NAF");
  }

  std::size_t used = 0;
  std::uint32_t carry = 0;
  for (std::size_t bit = 0; bit < length;) {
    if (((s.d[bit / 64] >> (bit % 64)) & 1) == carry) {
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
    Scalar::splitLambda(k1, k2, na);
    a1.set(k1, ecmultWindowA);
    a2.set(k2, ecmultWindowA);
    oddMultiplesVar(multiplesA, a);
    for (std::size_t i = 0; i < tableSizeA; ++i) {
      multiplesLambdaA[i].x.mul(multiplesA[i].x, fieldBeta);
      multiplesLambdaA[i].y = multiplesA[i].y;
      multiplesLambdaA[i].infinity = false;
    }
  }
  if (!ng.isZero()) {
    Scalar k1, k2;
    Scalar::splitLambda(k1, k2, ng);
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
