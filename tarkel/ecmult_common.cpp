// SPDX-License-Identifier: MIT
#include <tarkel/ecmult_common.hpp>

#include <array>
#include <bit>
#include <cstddef>

#include <tarkel/always_inline.hpp>
#include <tarkel/blinding.hpp>

namespace tarkel {
namespace {

// The table scan is the loop that wider vectors speed up: an AVX2 version where the processor has it,
// chosen once at load time from the processor's features, never from data.
// ThreadSanitizer instruments the version resolver, which the loader runs before the sanitizer is up.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARKEL_NO_SCAN_VERSIONS
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TARKEL_NO_SCAN_VERSIONS
#endif

// The entry of |d| = 2b - (2^w - 1) for b >= 2^(w-1) is b - 2^(w-1); that of |d| = 2^w - 1 - 2b for
// b < 2^(w-1) is 2^(w-1) - 1 - b, the complement of b in w - 1 bits.
template <std::size_t laneBytes>
TARKEL_ALWAYS_INLINE std::uint64_t scanOddMultiples(AffinePointStorage& e,
                                                    std::span<const AffinePointStorage> table,
                                                    std::uint64_t b) noexcept {
  const std::uint64_t negative = 1 ^ (b >> std::countr_zero(table.size()));
  const std::uint64_t index = (b ^ maskFromBit(negative)) & (table.size() - 1);
  lookup<laneBytes>(e, table, index);
  return negative;
}

// The versions by the processor's vectors, in internal linkage: g++ gives the dispatcher of an external
// function default visibility whatever the build's visibility, and a shared library would then export
// it and call it through the PLT. Clang counts the version called only through the other's name as
// unused, and g++ the default one when the build's own target has AVX2 (-march=x86-64-v3), which
// calls the other directly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#if defined(__x86_64__) && !defined(TARKEL_NO_SCAN_VERSIONS)
[[gnu::target("avx2")]] std::uint64_t oddMultipleScan(AffinePointStorage& e,
                                                      std::span<const AffinePointStorage> table,
                                                      std::uint64_t b) noexcept {
  return scanOddMultiples<32>(e, table, b);
}
[[gnu::target("default")]]
#endif
std::uint64_t
oddMultipleScan(AffinePointStorage& e, std::span<const AffinePointStorage> table, std::uint64_t b) noexcept {
  return scanOddMultiples<16>(e, table, b);
}
#pragma GCC diagnostic pop

// The largest table that oddMultiples builds.
constexpr std::size_t maxOddMultiples = 16;

// Addition of two points with the same z (Meloni, "New point addition formulae for ECC applications",
// WAIFI 2007). For d = (X1, Y1, Z) and t = (X2, Y2, Z):
// A = (X2 - X1)^2, B = X1*A, C = X2*A, D = (Y2 - Y1)^2,
// X3 = D - B - C, Y3 = (Y2 - Y1)*(B - X3) - Y1*(C - B), Z3 = Z*(X2 - X1),
// and d becomes (B, Y1*(C - B), Z3), the same point with the sum's z. Sets r = d + t and zr = Z3/Z; z
// itself is not kept. Incomplete: d = t, d = -t and infinity are not handled, and the caller must know
// that they cannot occur. Constant time; r may be t.
template <class A>
TARKEL_ALWAYS_INLINE void addCoZIncomplete(A& r, A& d, const A& t, FieldOf<A>& zr) {
  using F = FieldOf<A>;
  F dx = t.x, dy = t.y;
  dx.sub(d.x);  // X2 - X1
  dy.sub(d.y);  // Y2 - Y1
  F a, b, c, dd;
  a.sqr(dx);      // A = (X2 - X1)^2
  b.mul(d.x, a);  // B = X1*A
  c.mul(t.x, a);  // C = X2*A
  dd.sqr(dy);     // D = (Y2 - Y1)^2
  F x3 = dd, cMinusB = c, e, y3;
  x3.sub(b);
  x3.sub(c);  // X3 = D - B - C
  cMinusB.sub(b);
  e.mul(d.y, cMinusB);  // Y1*(C - B)
  y3 = b;
  y3.sub(x3);
  y3.mul(y3, dy);
  y3.sub(e);  // Y3 = (Y2 - Y1)*(B - X3) - Y1*(C - B)
  d.x = b;
  d.y = e;
  r.x = x3;
  r.y = y3;
  r.infinity = false;
  zr = dx;  // Z3/Z = X2 - X1
}

}  // namespace

// The reduced basis of the lattice of splitLambda: a1 = b2 = 0x3086D221A7D46BCDE86C90E49284EB15,
// -b1 = 0xE4437ED6010E88286F547FA90ABFE4C3, a2 = 0x114CA50F7A8E2F3F657C1108D9D44CFD8. Then
// k2 = -(c1*b1 + c2*b2) and k1 = k - k2*lambda; with the rounding at most 2^-129 off, |k1| stays below
// (|a1| + |a2|)/2 + 1 < 2^128 and |k2| below (|b1| + |b2|)/2 + 1 < 2^128.
void splitLambda(Scalar& r1, Scalar& r2, const Scalar& k) noexcept {
  constexpr Scalar g1{{0xE893209A45DBB031, 0x3DAA8A1471E8CA7F, 0xE86C90E49284EB15, 0x3086D221A7D46BCD}};
  constexpr Scalar g2{{0x1571B4AE8AC47F71, 0x221208AC9DF506C6, 0x6F547FA90ABFE4C4, 0xE4437ED6010E8828}};
  constexpr Scalar minusB1{{0x6F547FA90ABFE4C3, 0xE4437ED6010E8828, 0, 0}};
  constexpr Scalar minusB2{{0xD765CDA83DB1562C, 0x8A280AC50774346D, 0xFFFFFFFFFFFFFFFE, 0xFFFFFFFFFFFFFFFF}};

  const Scalar kCopy = k;
  Scalar c1, c2;
  c1.mulShift384(kCopy, g1);  // round(b2*k/n)
  c2.mulShift384(kCopy, g2);  // round(-b1*k/n)
  c1.mul(c1, minusB1);
  c2.mul(c2, minusB2);
  r2.add(c1, c2);  // k2 = -c1*b1 - c2*b2
  Scalar t;
  t.mul(r2, scalarLambda);
  r1.sub(kCopy, t);  // k1 = k - k2*lambda
}

SignedHalf signedHalf(const Scalar& r) noexcept {
  constexpr Scalar twoTo128{{0, 0, 1, 0}};
  SignedHalf h{r, static_cast<std::uint64_t>(!r.lessThan(twoTo128))};
  h.magnitude.condNegate(h.negative);
  return h;
}

std::uint64_t splitMismatch(const Scalar& k, const SignedHalf& h1, const SignedHalf& h2) noexcept {
  Scalar k1 = h1.magnitude, k2 = h2.magnitude;
  const std::uint64_t high = k1.d[2] | k1.d[3] | k2.d[2] | k2.d[3];
  k1.condNegate(h1.negative);
  k2.condNegate(h2.negative);
  k2.mul(k2, scalarLambda);
  k1.add(k1, k2);
  const std::uint64_t same = static_cast<std::uint64_t>(k1.equal(k));
  k1.clear();
  k2.clear();
  return (1 ^ same) | static_cast<std::uint64_t>(high != 0);
}

std::uint64_t lookupOddMultipleEntry(AffinePointStorage& e, std::span<const AffinePointStorage> table,
                                     std::uint64_t b) noexcept {
  return oddMultipleScan(e, table, b);
}

// On the curve of scale Z = the z of D = 2P (Jacobian, from P with z = 1), D is the affine (X, Y) and P
// is (x*Z^2, y*Z^3), both with z = 1, so every step (2i + 1)P = (2i - 1)P + D is an addition of points
// with the same z. The points have order n, so no odd multiple below n meets D or -D. The entries are
// then brought to the last one's z with the recorded z ratios. A blinding b rescales D before anything
// is made from it.
namespace {

template <class A>
void oddMultiplesFrom(std::span<A> out, FieldOf<A>& z, const A& p, const FieldOf<A>* b) {
  using F = FieldOf<A>;
  JacobianOver<F> d;
  points::setGE(d, p);
  points::double_(d, d);
  if (b != nullptr) blindPoint(d, *b);
  F zz, zzz;
  zz.sqr(d.z);       // Z^2
  zzz.mul(zz, d.z);  // Z^3

  // j[i] and twice share the z Z_i = zr[1]*...*zr[i], Z_0 = 1.
  const std::size_t m = out.size();
  if (m == 0 || m > maxOddMultiples) raiseFatal("odd multiples table must hold 1 to 16 points");
  std::array<A, maxOddMultiples> j;
  std::array<F, maxOddMultiples> zr;
  A twice;
  twice.x = d.x;
  twice.y = d.y;
  twice.infinity = false;
  j[0].x.mul(p.x, zz);
  j[0].y.mul(p.y, zzz);
  j[0].infinity = false;
  for (std::size_t i = 1; i < m; ++i) addCoZIncomplete(j[i], twice, j[i - 1], zr[i]);

  // Entry i is scaled by f = Z_last/Z_i = zr[i+1]*...*zr[last]: x by f^2, y by f^3.
  F f;
  f.setInt(1);
  for (std::size_t i = m; i-- > 0;) {
    F f2, f3;
    f2.sqr(f);
    f3.mul(f2, f);
    out[i].x.mul(j[i].x, f2);
    out[i].y.mul(j[i].y, f3);
    out[i].infinity = false;
    if (i > 0) f.mul(f, zr[i]);
  }
  z.mul(f, d.z);  // f is now Z_last
}

}  // namespace

template <class A>
void oddMultiples(std::span<std::type_identity_t<A>> out, FieldOf<A>& z, const A& p) {
  oddMultiplesFrom<A>(out, z, p, nullptr);
}

template <class A>
void oddMultiplesBlinded(std::span<std::type_identity_t<A>> out, FieldOf<A>& z, const A& p,
                         const FieldOf<A>& b) {
  oddMultiplesFrom<A>(out, z, p, &b);
}

template void oddMultiples(std::span<GroupElementAffine>, FieldElement&, const GroupElementAffine&);
template void oddMultiplesBlinded(std::span<GroupElementAffine>, FieldElement&, const GroupElementAffine&,
                                  const FieldElement&);
#if TARKEL_HAVE_FIELD_4X64
template void oddMultiples(std::span<AffinePoint4x64>, FieldElement4x64&, const AffinePoint4x64&);
template void oddMultiplesBlinded(std::span<AffinePoint4x64>, FieldElement4x64&, const AffinePoint4x64&,
                                  const FieldElement4x64&);
#endif

}  // namespace tarkel
