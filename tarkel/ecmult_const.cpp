// SPDX-License-Identifier: MIT
#include <tarkel/ecmult_const.hpp>

#include <array>

#include <tarkel/blinding.hpp>
#include <tarkel/ecmult_common.hpp>
#include <tarkel/fault.hpp>

namespace tarkel {
namespace {

// Signed odd windows of 5 bits (oddWindow): every digit is odd, in [-31, 31], so a table of the 16 odd
// multiples a, 3a, ..., 31a serves all of them, and the sign of a digit is a negation under a mask. An
// odd value below 2^128 has 26 digits.
constexpr unsigned windowBits = 5;
constexpr unsigned tableSize = 1U << (windowBits - 1);
constexpr unsigned digitCount = 26;

// The odd multiples (2i + 1)a and lambda*(2i + 1)a, sharing one z, over the field F: affine points of
// the curve y^2 = x^3 + 7z^6, where doubling and addition are the same formulas, and a Jacobian
// (X, Y, Z) there is the point (X, Y, Z*z) of the curve.
template <class F>
struct OddMultiples {
  std::array<AffinePointStorage, tableSize> entry;
  std::array<AffinePointStorage, tableSize> lambdaEntry;
  F z;
};

// Blinded by b: the entries, and with them every sum the multiplication forms from them, differ from
// what the public point alone would give.
template <class F>
void buildOddMultiples(OddMultiples<F>& t, const AffineOver<F>& a, const F& b) {
  std::array<AffineOver<F>, tableSize> multiples;
  oddMultiplesBlinded(std::span(multiples), t.z, a, b);
  for (unsigned i = 0; i < tableSize; ++i) {
    AffineOver<F> lambdaMultiple;
    mulLambda(lambdaMultiple, multiples[i]);
    multiples[i].x.toStorage(t.entry[i].x);
    multiples[i].y.toStorage(t.entry[i].y);
    lambdaMultiple.x.toStorage(t.lambdaEntry[i].x);
    t.lambdaEntry[i].y = t.entry[i].y;
  }
}

// One half k_i of the split as an odd value v below 2^128, whose windows are those of |k_i| (oddWindow
// runs an even |k_i| as |k_i| + 1), and the facts that lead back to k_i: k_i = -v when negative, and v
// is one more than |k_i| when even.
struct Half {
  SignedHalf h;
  std::uint64_t even = 0;
};

Half makeHalf(const Scalar& r) noexcept {
  Half half{signedHalf(r)};
  half.even = 1 ^ half.h.magnitude.getBits(0, 1);
  return half;
}

// The multiplication itself over the field F, from the split halves of k (see ecmultConst).
template <class F>
void multiply(GroupElementJacobian& r, std::uint64_t& faulty, const GroupElementAffine& point, const Half& h1,
              const Half& h2, const FieldElement& blind) {
  AffineOver<F> a;
  convertPoint(a, point);
  OddMultiples<F> table;
  F blinding;
  convert(blinding, blind);
  buildOddMultiples(table, a, blinding);
  blinding.clear();

  JacobianOver<F> acc;
  AffineOver<F> b;
  for (unsigned i = digitCount; i-- > 0;) {
    lookupOddMultiple(b, table.entry, oddWindow<windowBits, digitCount>(h1.h.magnitude, i), h1.h.negative);
    if (i == digitCount - 1) {
      points::setGE(acc, b);
    } else {
      for (unsigned w = 0; w < windowBits; ++w) points::double_(acc, acc);
      points::addGeComplete(acc, acc, b, faulty);
    }
    lookupOddMultiple(b, table.lambdaEntry, oddWindow<windowBits, digitCount>(h2.h.magnitude, i),
                      h2.h.negative);
    points::addGeComplete(acc, acc, b, faulty);
  }

  // Take off sign*a and sign*(lambda*a) where |k_i| was even: the first entry, negated unless k_i was
  // negative.
  JacobianOver<F> corrected;
  setEntry(b, table.entry[0], 1 ^ h1.h.negative);
  points::addGeComplete(corrected, acc, b, faulty);
  points::cmov(acc, corrected, h1.even);
  setEntry(b, table.lambdaEntry[0], 1 ^ h2.h.negative);
  points::addGeComplete(corrected, acc, b, faulty);
  points::cmov(acc, corrected, h2.even);

  acc.z.mul(acc.z, table.z);
  convertPoint(r, acc);

  memclear(&acc, sizeof acc);
  memclear(&corrected, sizeof corrected);
  memclear(&b, sizeof b);
}

}  // namespace

// k = k1 + k2*lambda with |k1|, |k2| < 2^128 (splitLambda), so ka = k1*a + k2*(lambda*a) takes 125
// doublings and 52 additions of table entries, plus two corrections, whatever k is. All digits are
// odd, so an even |k_i| runs as |k_i| + 1 and a (or lambda*a) is taken off again at the end by a
// masked addition. Every addition is the complete one, which handles a = b, a = -b and infinity
// without a branch: k = 0 ends in a + (-a) at the second correction, and with it no case analysis of
// the other partial sums is needed for the result to be right.
void ecmultConstOver(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& k, EngineField field,
                     const FieldElement& b) {
  if (a.infinity) {
    r.setInfinity();
    return;
  }
  Scalar r1, r2;
  splitLambda(r1, r2, k);
  Half h1 = makeHalf(r1);
  Half h2 = makeHalf(r2);
  std::uint64_t caseMismatch = 0;
  overField(field, [&]<class F>() { multiply<F>(r, caseMismatch, a, h1, h2, b); });

  // The check of the scalar path: the halves the windows ran are below 2^128 and give k back, so that
  // a fault in the split or in the signs, which still gives a point of the curve, ends at z = 0
  // instead, where the caller's check refuses it; so does an addition whose case was read two ways
  // (addGeComplete). Constant time.
  const std::uint64_t faulty =
      (splitMismatch(k, h1.h, h2.h) | caseMismatch) & static_cast<std::uint64_t>(fault::checksDecide);
  markFaulty(r, faulty);

  r1.clear();
  r2.clear();
  memclear(&h1, sizeof h1);
  memclear(&h2, sizeof h2);
}

void blindForPoint(FieldElement& b, const GroupElementAffine& a, const Scalar& k) noexcept {
  std::array<std::uint8_t, 32> x{};
  if (!a.infinity) a.x.getB32(x);
  blindFromSecret(b, k, x);
}

void ecmultConstOver(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& k,
                     EngineField field) {
  FieldElement b;
  blindForPoint(b, a, k);
  ecmultConstOver(r, a, k, field, b);
  b.clear();
}

void ecmultConst(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& k) {
  ecmultConstOver(r, a, k, engineField());
}

}  // namespace tarkel
