// SPDX-License-Identifier: MIT
#pragma once
// The surface that the two field types share, FieldElement (field.hpp) and FieldElement4x64
// (field_4x64.hpp): what code written once for both (the point formulas, the engines) may call on a
// field type F. Each name has one contract over both, FieldElement's, which is the stricter; the 4x64
// field meets it and keeps no bookkeeping:
//   setInt(v)             r = v, for 0 <= v < 2^52.
//   add, sub, mulInt(k)   within FieldElement's magnitude bound; k small and not negative.
//   negate(a, m)          m at least a's magnitude and at most 31.
//   half, mul, sqr        any operands.
//   normalize             r canonical: below p.
//   isZero, isOdd, equal  on normalized operands only (FieldElement refuses others with FatalError; the
//                         4x64 field would answer for the value).
//   isZeroValue           1 when the value is 0, for any operand.
//   cmov, cmovWiden, condNegate   by a secret flag, constant time.
//   clear                 wipes r.
//   inv, invVar, sqrt     inverse (0 for 0), in constant or variable time; square root and whether a
//                         is a square.
//   toStorage, getB32     the canonical value as four words or 32 big-endian bytes.
//   fromStorage           r from four words.
// Not shared: setB32, whose result is a length error for FieldElement and "below p" for the 4x64
// field; normalizeWeak, widenMagnitude and the magnitude itself, FieldElement's bookkeeping.

#include <concepts>
#include <cstdint>
#include <span>

#include <tarkel/field.hpp>
#include <tarkel/field_4x64.hpp>

namespace tarkel {

// A field type with the shared surface above.
template <class F>
concept Field = std::semiregular<F> &&
    requires(F r, const F a, std::uint64_t flag, FieldElementStorage s, std::span<std::uint8_t, 32> bytes) {
  r.setInt(1);
  r.add(a);
  r.sub(a);
  r.mulInt(3);
  r.negate(a, 1);
  r.half(a);
  r.mul(a, a);
  r.sqr(a);
  r.normalize();
  { a.isZero() } -> std::same_as<bool>;
  { a.isOdd() } -> std::same_as<bool>;
  { a.equal(a) } -> std::same_as<bool>;
  { a.isZeroValue() } -> std::same_as<std::uint64_t>;
  r.cmov(a, flag);
  r.cmovWiden(a, flag);
  r.condNegate(flag);
  r.clear();
  r.inv(a);
  r.invVar(a);
  { r.sqrt(a) } -> std::same_as<bool>;
  a.toStorage(s);
  a.getB32(bytes);
  r.fromStorage(s);
};

static_assert(Field<FieldElement>);
#if TARKEL_HAVE_FIELD_4X64
static_assert(Field<FieldElement4x64>);
#endif

}  // namespace tarkel
