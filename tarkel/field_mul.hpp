// SPDX-License-Identifier: MIT
#pragma once
// Field multiplication and squaring. These are the innermost operations of the library: inline,
// straight-line, no calls; the 128-bit steps they are built from are those of uint128.hpp.

#include <cstdint>

#include <tarkel/always_inline.hpp>
#include <tarkel/fault.hpp>
#include <tarkel/field.hpp>
#include <tarkel/uint128.hpp>

// Inlined everywhere as the rest of the field is; except in WebAssembly, where a product takes about a
// hundred 64-bit multiplications, and points' formulas with them all inlined are too large for the
// engines' register allocators (twice as slow under node): there one copy of each is called.
#if defined(__wasm__)
#define TARKEL_FIELD_PRODUCT inline __attribute__((noinline))
#else
#define TARKEL_FIELD_PRODUCT TARKEL_ALWAYS_INLINE
#endif

namespace tarkel {

// The weak normalization of an operand's limbs, safe for any limbs: the bits above each limb's width
// move up (those above 2^256 into limb 0 as multiples of 2^256 mod p) before the carry pass. That gives
// the same limbs as normalizeWeak wherever its fold fits in 64 bits; from magnitude 2048 on, limb 0 may
// be within 2^12 of 2^64, where it does not.
TARKEL_ALWAYS_INLINE void normalizeWeakAnyLimbs(std::array<std::uint64_t, 5>& t) noexcept {
  const std::uint64_t c0 = t[0] >> 52, c1 = t[1] >> 52, c2 = t[2] >> 52, c3 = t[3] >> 52, x = t[4] >> 48;
  t[0] = (t[0] & limb0Max) + x * fieldReductionConstant;
  t[1] = (t[1] & limb0Max) + c0;
  t[2] = (t[2] & limb0Max) + c1;
  t[3] = (t[3] & limb0Max) + c2;
  t[4] = (t[4] & limb4Max) + c3;
  t[1] += t[0] >> 52, t[0] &= limb0Max;
  t[2] += t[1] >> 52, t[1] &= limb0Max;
  t[3] += t[2] >> 52, t[2] &= limb0Max;
  t[4] += t[3] >> 52, t[3] &= limb0Max;
}

// The limbs to multiply: a's own up to magnitude 8, else those of a weakly normalized copy in scratch.
// The copy is made only when needed, since the common path must not pay for it.
TARKEL_ALWAYS_INLINE const std::array<std::uint64_t, 5>& weakOperand(const FieldElement& a,
                                                                     FieldElement& scratch) noexcept {
  if (a.magnitude <= 8) return a.n;
  scratch = a;
  normalizeWeakAnyLimbs(scratch.n);
  scratch.magnitude = 1;
  return scratch.n;
}

#if defined(__wasm__)
// The nine columns of the product of two operands' limbs (each below 2^56, magnitude 8 at most), for
// WebAssembly, whose multiplication gives 64 bits only: from the limbs' 26-bit halves (the high ones
// below 2^30), whose products fit in 64 bits with room for a column's sums, put together once a
// column instead of once a product.
TARKEL_ALWAYS_INLINE void productColumns(std::array<NativeU128, 9>& col,
                                         const std::array<std::uint64_t, 5>& a,
                                         const std::array<std::uint64_t, 5>& b) noexcept {
  constexpr std::uint64_t half = (std::uint64_t{1} << 26) - 1;
  std::array<std::uint64_t, 5> aLow, aHigh, bLow, bHigh;
  for (std::size_t i = 0; i < 5; ++i) {
    aLow[i] = a[i] & half, aHigh[i] = a[i] >> 26;
    bLow[i] = b[i] & half, bHigh[i] = b[i] >> 26;
  }
  for (std::size_t k = 0; k < 9; ++k) {
    std::uint64_t low = 0, middle = 0, high = 0;  // below 2^55, 2^60 and 2^63
    for (std::size_t i = k < 4 ? 0 : k - 4; i <= (k < 4 ? k : 4); ++i) {
      low += aLow[i] * bLow[k - i];
      middle += aLow[i] * bHigh[k - i] + aHigh[i] * bLow[k - i];
      high += aHigh[i] * bHigh[k - i];
    }
    col[k] = low + (static_cast<NativeU128>(middle) << 26) + (static_cast<NativeU128>(high) << 52);
  }
}

// The columns of the square of an operand's limbs, as productColumns gives them: each product of two
// distinct limbs once, doubled.
TARKEL_ALWAYS_INLINE void squareColumns(std::array<NativeU128, 9>& col,
                                        const std::array<std::uint64_t, 5>& a) noexcept {
  constexpr std::uint64_t half = (std::uint64_t{1} << 26) - 1;
  std::array<std::uint64_t, 5> aLow, aHigh;
  for (std::size_t i = 0; i < 5; ++i) aLow[i] = a[i] & half, aHigh[i] = a[i] >> 26;
  for (std::size_t k = 0; k < 9; ++k) {
    std::uint64_t low = 0, middle = 0, high = 0;  // the same sums as productColumns', so as bounded
    for (std::size_t i = k < 4 ? 0 : k - 4; 2 * i < k; ++i) {
      low += aLow[i] * aLow[k - i];
      middle += aLow[i] * aHigh[k - i] + aHigh[i] * aLow[k - i];
      high += aHigh[i] * aHigh[k - i];
    }
    low *= 2, middle *= 2, high *= 2;
    if (k % 2 == 0) {
      const std::size_t i = k / 2;
      low += aLow[i] * aLow[i];
      middle += 2 * aLow[i] * aHigh[i];
      high += aHigh[i] * aHigh[i];
    }
    col[k] = low + (static_cast<NativeU128>(middle) << 26) + (static_cast<NativeU128>(high) << 52);
  }
}

// The limbs of the product from its nine columns: mul's schedule of folds through 2^256 = 0x1000003D1
// (mod p), with each column whole.
TARKEL_ALWAYS_INLINE void reduceColumns(std::array<std::uint64_t, 5>& n,
                                        const std::array<NativeU128, 9>& col) noexcept {
  constexpr std::uint64_t M = limb0Max;
  constexpr std::uint64_t R = fieldReductionConstantShifted;

  // Column 3, with the low 64 bits of column 8 folded in.
  NativeU128 d = col[3];
  NativeU128 c = col[8];
  d += mulNative(R, low64(c));
  c >>= 64;
  const std::uint64_t t3 = low64(d) & M;
  d >>= 52;

  // Column 4, with the high half of column 8.
  d += col[4];
  d += mulNative(R << 12, low64(c));
  std::uint64_t t4 = low64(d) & M;
  d >>= 52;
  const std::uint64_t tx = t4 >> 48;
  t4 &= limb4Max;

  // Column 0, with column 5 folded in below tx.
  c = col[0];
  d += col[5];
  std::uint64_t u0 = low64(d) & M;
  d >>= 52;
  u0 = (u0 << 4) | tx;
  c += mulNative(u0, R >> 4);
  n[0] = low64(c) & M;
  c >>= 52;

  // Column 1, with column 6.
  c += col[1];
  d += col[6];
  c += mulNative(low64(d) & M, R);
  d >>= 52;
  n[1] = low64(c) & M;
  c >>= 52;

  // Column 2, with column 7.
  c += col[2];
  d += col[7];
  c += mulNative(R, low64(d));
  d >>= 64;
  n[2] = low64(c) & M;
  c >>= 52;

  // Limbs 3 and 4 from what is left.
  c += mulNative(R << 12, low64(d));
  c += t3;
  n[3] = low64(c) & M;
  c >>= 52;
  n[4] = low64(c) + t4;
}
#endif

// Schoolbook product of the five limbs by columns, folding the columns above 2^256 back in through
// 2^256 = 0x1000003D1 (mod p) on the fly. Column k collects a_i*b_j with i + j = k.
TARKEL_FIELD_PRODUCT void FieldElement::mul(const FieldElement& a, const FieldElement& b) noexcept {
  FieldElement aNorm, bNorm;
  const auto& an = weakOperand(a, aNorm);
  const auto& bn = weakOperand(b, bNorm);
#if defined(__wasm__)
  std::array<NativeU128, 9> col;
  productColumns(col, an, bn);
  reduceColumns(n, col);
#else
  constexpr std::uint64_t M = limb0Max;
  constexpr std::uint64_t R = fieldReductionConstantShifted;
  const std::uint64_t a0 = an[0], a1 = an[1], a2 = an[2], a3 = an[3], a4 = an[4];
  const std::uint64_t b0 = bn[0], b1 = bn[1], b2 = bn[2], b3 = bn[3], b4 = bn[4];

  // Column 3, with the low 64 bits of column 8 folded in.
  NativeU128 d = mulNative(a0, b3);
  d += mulNative(a1, b2);
  d += mulNative(a2, b1);
  d += mulNative(a3, b0);
  NativeU128 c = mulNative(a4, b4);
  d += mulNative(R, low64(c));
  c >>= 64;
  const std::uint64_t t3 = low64(d) & M;
  d >>= 52;

  // Column 4, with the high half of column 8.
  d += mulNative(a0, b4);
  d += mulNative(a1, b3);
  d += mulNative(a2, b2);
  d += mulNative(a3, b1);
  d += mulNative(a4, b0);
  d += mulNative(R << 12, low64(c));
  std::uint64_t t4 = low64(d) & M;
  d >>= 52;
  const std::uint64_t tx = t4 >> 48;
  t4 &= limb4Max;

  // Column 0, with column 5 folded in below tx.
  c = mulNative(a0, b0);
  d += mulNative(a1, b4);
  d += mulNative(a2, b3);
  d += mulNative(a3, b2);
  d += mulNative(a4, b1);
  std::uint64_t u0 = low64(d) & M;
  d >>= 52;
  u0 = (u0 << 4) | tx;
  c += mulNative(u0, R >> 4);
  n[0] = low64(c) & M;
  c >>= 52;

  // Column 1, with column 6.
  c += mulNative(a0, b1);
  c += mulNative(a1, b0);
  d += mulNative(a2, b4);
  d += mulNative(a3, b3);
  d += mulNative(a4, b2);
  c += mulNative(low64(d) & M, R);
  d >>= 52;
  n[1] = low64(c) & M;
  c >>= 52;

  // Column 2, with column 7.
  c += mulNative(a0, b2);
  c += mulNative(a1, b1);
  c += mulNative(a2, b0);
  d += mulNative(a3, b4);
  d += mulNative(a4, b3);
  c += mulNative(R, low64(d));
  d >>= 64;
  n[2] = low64(c) & M;
  c >>= 52;

  // Limbs 3 and 4 from what is left.
  c += mulNative(R << 12, low64(d));
  c += t3;
  n[3] = low64(c) & M;
  c >>= 52;
  n[4] = low64(c) + t4;
#endif

  magnitude = 1;
  normalized = false;
  TARKEL_FAULT(n);
}

// The schedule of mul with the symmetric products merged: each cross product once, one factor doubled.
TARKEL_FIELD_PRODUCT void FieldElement::sqr(const FieldElement& a) noexcept {
  FieldElement aNorm;
  const auto& an = weakOperand(a, aNorm);
#if defined(__wasm__)
  std::array<NativeU128, 9> col;
  squareColumns(col, an);
  reduceColumns(n, col);
#else
  constexpr std::uint64_t M = limb0Max;
  constexpr std::uint64_t R = fieldReductionConstantShifted;

  std::uint64_t a0 = an[0], a4 = an[4];
  const std::uint64_t a1 = an[1], a2 = an[2], a3 = an[3];

  NativeU128 d = mulNative(a0 * 2, a3);
  d += mulNative(a1 * 2, a2);
  NativeU128 c = mulNative(a4, a4);
  d += mulNative(R, low64(c));
  c >>= 64;
  const std::uint64_t t3 = low64(d) & M;
  d >>= 52;

  a4 *= 2;
  d += mulNative(a0, a4);
  d += mulNative(a1 * 2, a3);
  d += mulNative(a2, a2);
  d += mulNative(R << 12, low64(c));
  std::uint64_t t4 = low64(d) & M;
  d >>= 52;
  const std::uint64_t tx = t4 >> 48;
  t4 &= limb4Max;

  c = mulNative(a0, a0);
  d += mulNative(a1, a4);
  d += mulNative(a2 * 2, a3);
  std::uint64_t u0 = low64(d) & M;
  d >>= 52;
  u0 = (u0 << 4) | tx;
  c += mulNative(u0, R >> 4);
  n[0] = low64(c) & M;
  c >>= 52;

  a0 *= 2;
  c += mulNative(a0, a1);
  d += mulNative(a2, a4);
  d += mulNative(a3, a3);
  c += mulNative(low64(d) & M, R);
  d >>= 52;
  n[1] = low64(c) & M;
  c >>= 52;

  c += mulNative(a0, a2);
  c += mulNative(a1, a1);
  d += mulNative(a3, a4);
  c += mulNative(R, low64(d));
  d >>= 64;
  n[2] = low64(c) & M;
  c >>= 52;

  c += mulNative(R << 12, low64(d));
  c += t3;
  n[3] = low64(c) & M;
  c >>= 52;
  n[4] = low64(c) + t4;
#endif

  magnitude = 1;
  normalized = false;
  TARKEL_FAULT(n);
}

}  // namespace tarkel
