// SPDX-License-Identifier: MIT
#pragma once
// The Jacobi symbol of public values, far cheaper than an exponentiation to tell a square from a
// non-square mod p. Two algorithms: divsteps in batches of 62 on the low bits (as the variable-time
// inverse runs them), and the binary algorithm, simpler and slower, which the first falls back to.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include <tarkel/modinv.hpp>
#include <tarkel/uint128.hpp>

namespace tarkel::jacobi {

// Flips the sign held in bit 1 of t when 2 is a non-residue mod n (n = 3 or 5 mod 8), for an odd shift.
inline unsigned twoFlip(unsigned shift, std::uint64_t n) noexcept {
  return (shift & 1u) * static_cast<unsigned>(((n >> 1) ^ (n >> 2)) & 1u) << 1;
}
// The sign flip of reciprocity for odd a, n: both 3 mod 4.
inline unsigned swapFlip(std::uint64_t a, std::uint64_t n) noexcept {
  return static_cast<unsigned>(a & n & 2u);
}

// The Jacobi symbol (a/n) of two values below 2^128, n odd; t holds the sign so far in bit 1.
inline int small(NativeU128 a, NativeU128 n, unsigned t) noexcept {
  while (a != 0) {
    const auto lo = static_cast<std::uint64_t>(a);
    const unsigned k =
        lo != 0 ? static_cast<unsigned>(std::countr_zero(lo))
                : 64u + static_cast<unsigned>(std::countr_zero(static_cast<std::uint64_t>(a >> 64)));
    a >>= k;
    t ^= twoFlip(k, static_cast<std::uint64_t>(n));
    if (a < n) {
      t ^= swapFlip(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(n));
      const NativeU128 s = a;
      a = n;
      n = s;
    }
    a -= n;
  }
  if (n != 1) return 0;
  return (t & 2u) != 0 ? -1 : 1;
}

// The binary algorithm: halve a (the symbol of 2 decides the sign), swap so that a >= n (reciprocity
// decides it), subtract. For a and n of four 64-bit words, least significant first, n odd and a < n.
// Variable time: for public values only.
inline int symbolBinaryVar(std::array<std::uint64_t, 4> a, std::array<std::uint64_t, 4> n) noexcept {
  unsigned t = 0;
  std::size_t len = 4;  // the words that a and n occupy
  for (;;) {
    while (len > 2 && a[len - 1] == 0 && n[len - 1] == 0) --len;
    if (len <= 2) {
      return small(static_cast<NativeU128>(a[1]) << 64 | a[0], static_cast<NativeU128>(n[1]) << 64 | n[0], t);
    }
    // Halve a by its trailing zeros; a = 0 means a common factor n (n > 1 here).
    std::size_t zeroWords = 0;
    while (zeroWords < len && a[zeroWords] == 0) ++zeroWords;
    if (zeroWords == len) return 0;
    const auto k = static_cast<unsigned>(std::countr_zero(a[zeroWords]));
    if (zeroWords != 0 || k != 0) {
      t ^= twoFlip(static_cast<unsigned>(zeroWords) * 64u + k, n[0]);
      for (std::size_t i = 0; i < len; ++i) {
        const std::uint64_t lo = i + zeroWords < len ? a[i + zeroWords] : 0;
        const std::uint64_t hi = i + zeroWords + 1 < len ? a[i + zeroWords + 1] : 0;
        a[i] = k == 0 ? lo : (lo >> k | hi << (64 - k));
      }
    }
    // Swap so that a >= n.
    std::size_t i = len;
    while (i > 0 && a[i - 1] == n[i - 1]) --i;
    if (i == 0) return 0;  // a = n > 1: a common factor
    if (a[i - 1] < n[i - 1]) {
      t ^= swapFlip(a[0], n[0]);
      std::swap(a, n);
    }
    std::uint64_t borrow = 0;
    for (std::size_t j = 0; j < len; ++j) {
      const std::uint64_t d = a[j] - n[j];
      const std::uint64_t b1 = a[j] < n[j];
      a[j] = d - borrow;
      borrow = b1 | (d < borrow);
    }
  }
}

// The divsteps of the inverse take f and g through negative values, where reciprocity would need
// their signs, which the low bits do not tell. This variant adds in both cases, so that f and g stay
// non-negative and the symbol (g/f) changes by rules of the low bits alone:
//   (1 - delta, g, (g + f)/2)            if delta > 0 and g is odd  (f/g against g/f: reciprocity),
//   (1 + delta, f, (g + (g mod 2)*f)/2)  otherwise;
// each halving then multiplies the symbol by (2/f) of the f it is taken with. Neither f nor g ever
// exceeds the larger of the two, and f reaches gcd(f, g) = 1 in some 750 steps from 256-bit values
// (not a proven bound: the caller counts batches and gives up).
//
// 62 such steps from eta = -delta on the low 64 bits of f (odd) and g; returns the new eta and flips
// bit 1 of sign as the symbol changes. The s-th halving reads f mod 8 with 64 - s >= 3 bits of f and
// g still exact. The matrix has no negative entry.
inline std::int64_t posDivsteps62Var(std::int64_t eta, std::uint64_t f, std::uint64_t g,
                                     modinv::Transition& t, unsigned& sign) noexcept {
  std::uint64_t u = 1, v = 0, q = 0, r = 1;
  int left = 62;
  for (;;) {
    const int zeros = std::countr_zero(g | (std::uint64_t{1} << left));
    g >>= zeros, u <<= zeros, v <<= zeros;
    eta -= zeros, left -= zeros;
    sign ^= twoFlip(static_cast<unsigned>(zeros), f);
    if (left == 0) break;
    // g is odd: swap when delta > 0 (by mask: the outcome is unpredictable), and add. The sum is the
    // same either way, so that g need not wait for the swap.
    const auto swap = static_cast<std::uint64_t>(eta >> 63);
    sign ^= static_cast<unsigned>(f & g & swap & 2u);
    const std::uint64_t sf = (f ^ g) & swap, su = (u ^ q) & swap, sv = (v ^ r) & swap;
    g += f, q += u, r += v;
    f ^= sf, u ^= su, v ^= sv;
    eta = static_cast<std::int64_t>((static_cast<std::uint64_t>(eta) ^ swap) - swap);
  }
  t = {static_cast<std::int64_t>(u), static_cast<std::int64_t>(v), static_cast<std::int64_t>(q),
       static_cast<std::int64_t>(r)};
  return eta;
}

// Ample for the field: 256-bit values take 11 to 15 batches.
inline constexpr int divstepsBatches = 40;

// The symbol (a/n) by the steps above for any a and odd n of four 64-bit words, least significant
// first; 2 when f has not reached 1 after maxBatches batches (as it never does when gcd(a, n) > 1).
// Variable time: for public values only.
inline int symbolDivstepsVar(const std::array<std::uint64_t, 4>& a, const std::array<std::uint64_t, 4>& n,
                             int maxBatches = divstepsBatches) noexcept {
  if ((a[0] | a[1] | a[2] | a[3]) == 0) return n == std::array<std::uint64_t, 4>{1, 0, 0, 0} ? 1 : 0;
  modinv::Signed62 f = modinv::fromWords(n), g = modinv::fromWords(a);
  modinv::Transition t{};
  std::int64_t eta = -1;  // delta = 1
  unsigned sign = 0;
  std::size_t len = 5;  // the limbs that f and g occupy
  for (int batch = 0;; ++batch) {
    std::int64_t high = 0;
    for (std::size_t i = 1; i < len; ++i) high |= f.v[i];
    if (f.v[0] == 1 && high == 0) return (sign & 2u) != 0 ? -1 : 1;
    if (batch == maxBatches) return 2;
    const auto low = [len](const modinv::Signed62& x) {
      const auto next = len > 1 ? static_cast<std::uint64_t>(x.v[1]) : 0;
      return static_cast<std::uint64_t>(x.v[0]) | next << 62;
    };
    eta = posDivsteps62Var(eta, low(f), low(g), t, sign);
    modinv::updateFG(f, g, t, len);
    // Both non-negative and no larger than before: a top limb of zeros in both is dropped for good.
    if (len > 1 && f.v[len - 1] == 0 && g.v[len - 1] == 0) --len;
  }
}

// The Jacobi symbol (a/n) for a and n of four 64-bit words, least significant first, n odd and a < n:
// by divsteps, or by the binary algorithm when they run long. Variable time: for public values only.
inline int symbolVar(const std::array<std::uint64_t, 4>& a, const std::array<std::uint64_t, 4>& n) noexcept {
  const int s = symbolDivstepsVar(a, n);
  return s != 2 ? s : symbolBinaryVar(a, n);
}

}  // namespace tarkel::jacobi
