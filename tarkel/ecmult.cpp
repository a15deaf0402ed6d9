// SPDX-License-Identifier: MIT
#include <tarkel/ecmult.hpp>

#include <algorithm>

#include <tarkel/always_inline.hpp>

namespace tarkel {
namespace {

constexpr std::size_t tableSizeA = std::size_t{1} << (ecmultWindowA - 2);

// The odd multiples (2i + 1)*a and (2i + 1)*lambda*a, affine over either field type, for a finite a on
// the curve: the shared table of oddMultiples, brought back to the curve with one inversion of its z.
template <class A>
void oddMultiplesVar(std::array<A, tableSizeA>& multiples, std::array<A, tableSizeA>& lambdaMultiples,
                     const A& a) {
  FieldOf<A> z, zInv, zInv2, zInv3;
  oddMultiples(std::span(multiples), z, a);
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
// digit. The entries are products, of magnitude 1 over FieldElement.
template <class A>
TARKEL_ALWAYS_INLINE void entryOf(A& r, const A* table, int digit) {
  if (digit > 0) {
    r = table[(digit - 1) / 2];
  } else {
    const A& e = table[(-digit - 1) / 2];
    r.x = e.x;
    r.y.negate(e.y, 1);
    r.infinity = false;
  }
}

template <class A>
TARKEL_ALWAYS_INLINE void entryOf(A& r, const std::array<AffinePointStorage, ecmultTableSize>& table,
                                  int digit) {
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

// The NAF digits of both split scalars: A's halves where A is finite and na not 0.
struct Digits {
  HalfNaf a1, a2, g1, g2;
  bool withA = false;
};

// The joint loop over the field F.
template <class F>
void multiply(GroupElementJacobian& r, const GroupElementAffine& a, const Digits& d) {
  using A = AffineOver<F>;
  std::array<A, tableSizeA> multiplesA, multiplesLambdaA;
  if (d.withA) {
    A aF;
    convertPoint(aF, a);
    oddMultiplesVar(multiplesA, multiplesLambdaA, aF);
  }

  const std::size_t length = std::max({d.a1.length, d.a2.length, d.g1.length, d.g2.length});
  JacobianOver<F> acc;
  points::setInfinity(acc);
  A entry;
  for (std::size_t i = length; i-- > 0;) {
    if (!acc.infinity) points::double_(acc, acc);
    if (const int digit = d.a1.digits[i]; digit != 0) {
      entryOf(entry, multiplesA.data(), digit);
      points::addGeVar(acc, acc, entry);
    }
    if (const int digit = d.a2.digits[i]; digit != 0) {
      entryOf(entry, multiplesLambdaA.data(), digit);
      points::addGeVar(acc, acc, entry);
    }
    if (const int digit = d.g1.digits[i]; digit != 0) {
      entryOf(entry, ecmultTableG, digit);
      points::addGeVar(acc, acc, entry);
    }
    if (const int digit = d.g2.digits[i]; digit != 0) {
      entryOf(entry, ecmultTableLambdaG, digit);
      points::addGeVar(acc, acc, entry);
    }
  }
  convertPoint(r, acc);
}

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

void ecmultVarOver(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& na, const Scalar& ng,
                   EngineField field) {
  Digits d;
  if (!a.infinity && !na.isZero()) {
    Scalar k1, k2;
    splitLambda(k1, k2, na);
    d.a1.set(k1, ecmultWindowA);
    d.a2.set(k2, ecmultWindowA);
    d.withA = true;
  }
  if (!ng.isZero()) {
    Scalar k1, k2;
    splitLambda(k1, k2, ng);
    d.g1.set(k1, ecmultWindowG);
    d.g2.set(k2, ecmultWindowG);
  }
  overField(field, [&]<class F>() { multiply<F>(r, a, d); });
}

void ecmultVar(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& na, const Scalar& ng) {
  ecmultVarOver(r, a, na, ng, engineField());
}

// ---- Two points and the generator -----------------------------------------------------------------

namespace {

// The joint loop of na*A + nb*B + ng*G over the field F: the loop of multiply with a second point's
// tables beside the first's.
template <class F>
void multiplyTwo(GroupElementJacobian& r, const GroupElementAffine& a, const Digits& da,
                 const GroupElementAffine& b, const Digits& db) {
  using A = AffineOver<F>;
  std::array<A, tableSizeA> multiplesA, multiplesLambdaA, multiplesB, multiplesLambdaB;
  if (da.withA) {
    A aF;
    convertPoint(aF, a);
    oddMultiplesVar(multiplesA, multiplesLambdaA, aF);
  }
  if (db.withA) {
    A bF;
    convertPoint(bF, b);
    oddMultiplesVar(multiplesB, multiplesLambdaB, bF);
  }
  const std::size_t length =
      std::max({da.a1.length, da.a2.length, db.a1.length, db.a2.length, da.g1.length, da.g2.length});
  JacobianOver<F> acc;
  points::setInfinity(acc);
  A entry;
  for (std::size_t i = length; i-- > 0;) {
    if (!acc.infinity) points::double_(acc, acc);
    const auto addFrom = [&](const A* table, int digit) {
      if (digit == 0) return;
      entryOf(entry, table, digit);
      points::addGeVar(acc, acc, entry);
    };
    addFrom(multiplesA.data(), da.a1.digits[i]);
    addFrom(multiplesLambdaA.data(), da.a2.digits[i]);
    addFrom(multiplesB.data(), db.a1.digits[i]);
    addFrom(multiplesLambdaB.data(), db.a2.digits[i]);
    if (const int digit = da.g1.digits[i]; digit != 0) {
      entryOf(entry, ecmultTableG, digit);
      points::addGeVar(acc, acc, entry);
    }
    if (const int digit = da.g2.digits[i]; digit != 0) {
      entryOf(entry, ecmultTableLambdaG, digit);
      points::addGeVar(acc, acc, entry);
    }
  }
  convertPoint(r, acc);
}

void splitInto(Digits& d, const GroupElementAffine& a, const Scalar& na) {
  if (a.infinity || na.isZero()) return;
  Scalar k1, k2;
  splitLambda(k1, k2, na);
  d.a1.set(k1, ecmultWindowA);
  d.a2.set(k2, ecmultWindowA);
  d.withA = true;
}

}  // namespace

void ecmultTwoVar(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& na,
                  const GroupElementAffine& b, const Scalar& nb, const Scalar& ng) {
  Digits da, db;
  splitInto(da, a, na);
  splitInto(db, b, nb);
  if (!ng.isZero()) {
    Scalar k1, k2;
    splitLambda(k1, k2, ng);
    da.g1.set(k1, ecmultWindowG);
    da.g2.set(k2, ecmultWindowG);
  }
  overField(engineField(), [&]<class F>() { multiplyTwo<F>(r, a, da, b, db); });
}

}  // namespace tarkel
