// SPDX-License-Identifier: MIT
#pragma once
// The two field types side by side for typed tests: FieldElement (five 52-bit limbs with magnitude
// bookkeeping) and, where it is built, FieldElement4x64 (four 64-bit words in assembly). FieldTraits<F>
// holds what differs: how a value goes in and comes out, the bookkeeping some operations take, and the
// multipliers each accepts. Field4x64Test skips where the processor cannot run the 4x64 field.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <tarkel/field.hpp>
#include <tarkel/field_4x64.hpp>

#include "gmp_oracle.hpp"
#include "processor.hpp"

namespace tarkel::test {

// Skips the test unless the 4x64 field is built and this processor runs it.
#define TARKEL_SKIP_UNLESS_FIELD_4X64_RUNS()                                          \
  do {                                                                                \
    if (!::tarkel::test::field4x64Runs())                                             \
      GTEST_SKIP() << "this processor lacks BMI2 or ADX, which the 4x64 field needs"; \
  } while (false)

template <class F>
struct FieldTraits;

template <>
struct FieldTraits<FieldElement> {
  static constexpr const char* name = "FieldElement";
  static constexpr bool setB32ReportsRange = false;  // setB32 refuses only a wrong length
  // Each times the magnitude 1 of an operand stays within the bound.
  static std::vector<std::uint64_t> multipliers() { return {0, 1, 2, 3, 8, 31, 32, 1024}; }
  // v in [0, 2^256) in canonical limbs, magnitude 1 (not normalized: v may be p or more).
  static FieldElement fromMpz(const mpz_class& v) { return fieldFromMpz(v); }
  static mpz_class value(const FieldElement& a) { return limbValue(a); }
  static void negate(FieldElement& r, const FieldElement& a) { r.negate(a, a.magnitude); }
  static void mulInt(FieldElement& r, std::uint64_t k) { r.mulInt(static_cast<std::int64_t>(k)); }
  static bool setB32(FieldElement& r, std::span<const std::uint8_t, 32> b) { return !r.setB32(b); }
  // The form that isZero, isOdd and equal ask for: normalized.
  static FieldElement questioned(FieldElement a) {
    a.normalize();
    return a;
  }
};

#if TARKEL_HAVE_FIELD_4X64
template <>
struct FieldTraits<FieldElement4x64> {
  static constexpr const char* name = "FieldElement4x64";
  static constexpr bool setB32ReportsRange = true;  // setB32 says whether the value is below p
  static std::vector<std::uint64_t> multipliers() {
    return {0ULL, 1ULL, 2ULL, 3ULL, 8ULL, 0x1000003D1ULL, 0xFFFFFFFFULL, ~0ULL};
  }
  // v in [0, 2^256) as its words.
  static FieldElement4x64 fromMpz(const mpz_class& v) {
    FieldElement4x64 r;
    r.n = toWords<4>(v);
    return r;
  }
  static mpz_class value(const FieldElement4x64& a) { return fromWords(a.n); }
  static void negate(FieldElement4x64& r, const FieldElement4x64& a) { r.negate(a); }
  static void mulInt(FieldElement4x64& r, std::uint64_t k) { r.mulInt(k); }
  static bool setB32(FieldElement4x64& r, std::span<const std::uint8_t, 32> b) { return r.setB32(b); }
  // Any words answer isZero, isOdd and equal.
  static FieldElement4x64 questioned(const FieldElement4x64& a) { return a; }
};
#endif

// The value of a mod p.
template <class F>
mpz_class residueOf(const F& a) {
  return mod(FieldTraits<F>::value(a), fieldP());
}

}  // namespace tarkel::test
