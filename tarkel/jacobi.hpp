// SPDX-License-Identifier: MIT
#pragma once
// The Jacobi symbol of public values by the binary algorithm: halve a (the symbol of 2 decides the sign),
// swap so that a >= n (reciprocity decides it), subtract. Far cheaper than an exponentiation to tell a
// square from a non-square mod p.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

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

// The Jacobi symbol (a/n) for a and n of four 64-bit words, least significant first, n odd and a < n.
// Variable time: for public values only.
inline int symbolVar(std::array<std::uint64_t, 4> a, std::array<std::uint64_t, 4> n) noexcept {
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

}  // namespace tarkel::jacobi
