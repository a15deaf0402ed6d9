// SPDX-License-Identifier: MIT
#pragma once
// What the three multiplications share: the endomorphism of the curve and the split of a scalar by it,
// the signed halves of a split, signed odd windows, the tables of odd multiples of a point and the one
// entry type of every table of points. The point operations here serve the points over either field
// type (group_formulas.hpp).

#include <algorithm>
#include <cstdint>
#include <span>
#include <type_traits>

#include <tarkel/always_inline.hpp>
#include <tarkel/ct.hpp>
#include <tarkel/group.hpp>
#include <tarkel/group_formulas.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {

// beta, the cube root of unity mod p, and lambda, the cube root of unity mod n, for which
// lambda*(x, y) = (beta*x, y) on the curve.
inline constexpr FieldElementStorage fieldBetaWords{
    {0xC1396C28719501EE, 0x9CF0497512F58995, 0x6E64479EAC3434E9, 0x7AE96A2B657C0710}};
inline constexpr Scalar scalarLambda{
    {0xDF02967C1B23BD72, 0x122E22EA20816678, 0xA5261C028812645A, 0x5363AD4CC05C30E0}};

// Sets r = lambda*a = (beta*x, y) for a finite affine a over either field type, also for the affine
// points of a curve y^2 = x^3 + 7z^6; r may be a. Constant time.
template <class A>
TARKEL_ALWAYS_INLINE void mulLambda(A& r, const A& a) noexcept {
  FieldOf<A> beta;
  beta.fromStorage(fieldBetaWords);
  r.x.mul(a.x, beta);
  r.y = a.y;
  r.infinity = false;
}

// Sets r1, r2 with r1 + r2*lambda = k (mod n) and |k1|, |k2| < 2^128 for the integers k1, k2 they are
// the residues of: each of r1, r2 is below 2^128 or above n - 2^128. Gallant-Lambert-Vanstone
// decomposition by the reduced basis (a1, b1), (a2, b2) of {(x, y) : x + y*lambda = 0 mod n} (Guide to
// ECC, alg. 3.74), with round(b2*k/n) and round(-b1*k/n) taken as (k*g + 2^383) >> 384 for the
// precomputed g = round(2^384 * b/n). Constant time, so it may split a secret. r1 or r2 may be k.
void splitLambda(Scalar& r1, Scalar& r2, const Scalar& k) noexcept;

// A half k_i of a split as the integer it stands for: |k_i| < 2^128 and its sign.
struct SignedHalf {
  Scalar magnitude;            // |k_i|
  std::uint64_t negative = 0;  // 1 when k_i < 0
};

// The signed half that a residue r of splitLambda stands for: r itself when below 2^128, r - n when
// above n - 2^128. Constant time.
SignedHalf signedHalf(const Scalar& r) noexcept;

// 1 unless the signed halves h1, h2 are below 2^128 and h1 + h2*lambda = k mod n: the check that the
// windows of the halves stand for k. Constant time; its working copies are wiped.
std::uint64_t splitMismatch(const Scalar& k, const SignedHalf& h1, const SignedHalf& h2) noexcept;

// Zeroes the limbs of r.z when the lowest bit of faulty is 1, else leaves r: how a multiplication marks a
// product whose scalar path failed its check. z = 0 is no point, which every caller's check refuses; the
// infinity flag and the bookkeeping stay as they were, public. Constant time.
inline void markFaulty(GroupElementJacobian& r, std::uint64_t faulty) noexcept {
  const std::uint64_t keep = ~maskFromBit(faulty);
  for (std::uint64_t& w : r.z.n) w &= keep;
}

// Signed odd windows. An odd k below 2^(w*count) is the sum of d_i*2^(w*i) over i < count with odd
// digits d_i = 2*b_i - (2^w - 1) in (-2^w, 2^w), where b_i are the w-bit windows of
// B = (k - 1)/2 + 2^(w*count - 1): 2B - 2^(w*count) + 1 = k. Since (k - 1)/2 = k >> 1 below the top bit,
// b_i is bits w*i + 1 ... w*i + w of k, with the top bit of B set in the last window. An even k gets
// the digits of k + 1, for the caller to correct. Returns b_i; constant time in k, not in i.
template <unsigned w, unsigned count>
std::uint64_t oddWindow(const Scalar& k, unsigned i) {
  static_assert(w >= 2 && w <= 32 && w * count >= 2);
  constexpr unsigned top = w * count - 1;
  const unsigned offset = w * i + 1;
  std::uint64_t b = offset < 256 ? k.getBits(offset, std::min(w, 256 - offset)) : 0;
  if (i == top / w) b |= std::uint64_t{1} << (top % w);
  return b;
}

// An affine point of a table of multiples: x and y fully reduced in four words each, a row of 64 bytes
// aligned as a cache line.
struct alignas(64) AffinePointStorage {
  FieldElementStorage x;
  FieldElementStorage y;
};

// Sets r to the finite point of e, an affine point over either field type, negated (y becomes p - y)
// when the lowest bit of negate is 1; magnitudes 1. Constant time.
template <class A>
TARKEL_ALWAYS_INLINE void setEntry(A& r, const AffinePointStorage& e, std::uint64_t negate) noexcept {
  FieldElementStorage y = e.y;
  condNegate(y.n, fieldModulusWords, negate);
  r.x.fromStorage(e.x);
  r.y.fromStorage(y);
  r.infinity = false;
}

// Sets e to the entry of |d| for the digit d = 2b - (2^w - 1) of window bits b, from the table of the
// odd multiples P, 3P, ..., (2^w - 1)P (table.size() = 2^(w - 1), a power of two), and returns 1 when d
// is negative, else 0. Every entry is read under a mask: constant time in b.
std::uint64_t lookupOddMultipleEntry(AffinePointStorage& e, std::span<const AffinePointStorage> table,
                                     std::uint64_t b) noexcept;

// Sets r = d*P as lookupOddMultipleEntry reads it, negated once more when the lowest bit of flip is 1;
// the sign is a masked negation: constant time in b and flip. Magnitudes 1.
template <class A>
TARKEL_ALWAYS_INLINE void lookupOddMultiple(A& r, std::span<const AffinePointStorage> table, std::uint64_t b,
                                            std::uint64_t flip) noexcept {
  AffinePointStorage e;
  const std::uint64_t negative = lookupOddMultipleEntry(e, table, b);
  TARKEL_FAULT(e.x.n);
  setEntry(r, e, negative ^ flip);
}

// Sets out to the odd multiples P, 3P, ..., (2m - 1)P (m = out.size(), 1 to 16) of a finite point P of
// order n, affine over either field type, as affine points of the curve y^2 = x^3 + 7z^6 reached by
// (x, y) -> (x*z^2, y*z^3), and z to the z that all of them share: no inversion is needed. Constant
// time. FatalError "odd multiples table must hold 1 to 16 points" for another size.
template <class A>
void oddMultiples(std::span<std::type_identity_t<A>> out, FieldOf<A>& z, const A& p);

// oddMultiples with 2P, from which every entry and z are made, rescaled by b != 0 as blindPoint does: the
// same points, their coordinates and z scaled by powers of b. Constant time, in b too.
template <class A>
void oddMultiplesBlinded(std::span<std::type_identity_t<A>> out, FieldOf<A>& z, const A& p,
                         const FieldOf<A>& b);

}  // namespace tarkel
