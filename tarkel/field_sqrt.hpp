// SPDX-License-Identifier: MIT
#pragma once
// The power a^((p+1)/4) that gives square roots, written once for every field type: FieldElement,
// FieldElement4x64, and FieldLanes of either, which runs the chain on several elements at once.

#include <array>
#include <cstddef>

#include <tarkel/always_inline.hpp>
#include <tarkel/ct.hpp>

namespace tarkel {

// N elements of the field type F taken as one: each operation applies to every lane. The lanes'
// products do not depend on each other, so the processor overlaps them, where one long chain of
// squarings waits on every product in turn.
template <class F, std::size_t N>
struct FieldLanes {
  std::array<F, N> lane;

  // Sets r = a*b, lane by lane; a, b may be r.
  TARKEL_ALWAYS_INLINE void mul(const FieldLanes& a, const FieldLanes& b) noexcept {
    for (std::size_t i = 0; i < N; ++i) lane[i].mul(a.lane[i], b.lane[i]);
  }
  // Sets r = a^2, lane by lane; a may be r.
  TARKEL_ALWAYS_INLINE void sqr(const FieldLanes& a) noexcept {
    for (std::size_t i = 0; i < N; ++i) lane[i].sqr(a.lane[i]);
  }
  // Sets r = r + a, lane by lane; a may be r.
  TARKEL_ALWAYS_INLINE void add(const FieldLanes& a) noexcept {
    for (std::size_t i = 0; i < N; ++i) lane[i].add(a.lane[i]);
  }
  // Sets r = r - a, lane by lane; a may be r.
  TARKEL_ALWAYS_INLINE void sub(const FieldLanes& a) noexcept {
    for (std::size_t i = 0; i < N; ++i) lane[i].sub(a.lane[i]);
  }
  // Wipes every lane.
  void clear() noexcept {
    for (F& f : lane) f.clear();
  }
};

namespace field_sqrt {

// Sets r = r^(2^k), squaring in place.
template <class F>
TARKEL_ALWAYS_INLINE void sqrTimes(F& r, int k) noexcept {
  for (int i = 0; i < k; ++i) r.sqr(r);
}

}  // namespace field_sqrt

// Sets r = a^((p+1)/4), a square root of a when a has one, since p = 3 (mod 4); r may be a. (p+1)/4 is
// 223 one-bits, a zero, 22 one-bits, four zeros, two one-bits and two zeros: the powers
// x_k = a^(2^k - 1) build the runs, 253 squarings and 13 products in all. Over FieldElement, a of
// magnitude at most 8. Constant time.
template <class F>
TARKEL_ALWAYS_INLINE void sqrtPower(F& r, const F& a) noexcept {
  using field_sqrt::sqrTimes;
  F x2, x3, x6, x9, x11, x22, x44, x88, x176, x220, x223;
  x2.sqr(a), x2.mul(x2, a);
  x3.sqr(x2), x3.mul(x3, a);
  x6 = x3, sqrTimes(x6, 3), x6.mul(x6, x3);
  x9 = x6, sqrTimes(x9, 3), x9.mul(x9, x3);
  x11 = x9, sqrTimes(x11, 2), x11.mul(x11, x2);
  x22 = x11, sqrTimes(x22, 11), x22.mul(x22, x11);
  x44 = x22, sqrTimes(x44, 22), x44.mul(x44, x22);
  x88 = x44, sqrTimes(x88, 44), x88.mul(x88, x44);
  x176 = x88, sqrTimes(x176, 88), x176.mul(x176, x88);
  x220 = x176, sqrTimes(x220, 44), x220.mul(x220, x44);
  x223 = x220, sqrTimes(x223, 3), x223.mul(x223, x3);
  r = x223, sqrTimes(r, 23), r.mul(r, x22);
  sqrTimes(r, 6), r.mul(r, x2);
  sqrTimes(r, 2);
}

}  // namespace tarkel
