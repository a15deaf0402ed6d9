// SPDX-License-Identifier: MIT
#pragma once
// The independent oracle of the tests and the fuzz targets: GMP integers for the values that tarkel's
// limb records stand for, the two moduli, a seeded random source, and the promises of the field's
// bookkeeping. It needs no test framework.

#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <stdexcept>
#include <string>

#include <tarkel/field.hpp>
#include <tarkel/scalar.hpp>

#include "bytes.hpp"

namespace tarkel::test {

inline mpz_class pow2(unsigned k) {
  mpz_class r;
  mpz_ui_pow_ui(r.get_mpz_t(), 2, k);
  return r;
}

// The field prime p = 2^256 - 2^32 - 977.
inline const mpz_class& fieldP() {
  static const mpz_class p = pow2(256) - pow2(32) - 977;
  return p;
}

// The least non-negative residue of a modulo m.
inline mpz_class mod(const mpz_class& a, const mpz_class& m) {
  mpz_class r;
  mpz_mod(r.get_mpz_t(), a.get_mpz_t(), m.get_mpz_t());
  return r;
}

inline mpz_class powMod(const mpz_class& base, const mpz_class& e, const mpz_class& m) {
  mpz_class r;
  mpz_powm(r.get_mpz_t(), base.get_mpz_t(), e.get_mpz_t(), m.get_mpz_t());
  return r;
}

// Lower-case hexadecimal, so that failures print values in the form they are read in.
inline std::string hex(const mpz_class& v) { return v.get_str(16); }

// The integer of little-endian 64-bit words.
inline mpz_class fromWords(std::span<const std::uint64_t> w) {
  mpz_class r;
  mpz_import(r.get_mpz_t(), w.size(), -1, sizeof(std::uint64_t), 0, 0, w.data());
  return r;
}

// v as N little-endian 64-bit words; v must lie in [0, 2^(64N)).
template <std::size_t N>
std::array<std::uint64_t, N> toWords(const mpz_class& v) {
  if (sgn(v) < 0 || mpz_sizeinbase(v.get_mpz_t(), 2) > 64 * N) {
    throw std::invalid_argument("value does not fit the words: " + hex(v));
  }
  std::array<std::uint64_t, N> w{};
  std::size_t written = 0;
  mpz_export(w.data(), &written, -1, sizeof(std::uint64_t), 0, 0, v.get_mpz_t());
  return w;
}

// The big-endian integer of a byte string.
inline mpz_class fromBytes(std::span<const std::uint8_t> b) {
  mpz_class r;
  mpz_import(r.get_mpz_t(), b.size(), 1, 1, 0, 0, b.data());
  return r;
}

// The group order n.
inline const mpz_class& scalarN() {
  static const mpz_class n = fromBytes(groupOrderBytes);
  return n;
}

// v, which must lie in [0, 2^256), as 32 big-endian bytes.
inline std::array<std::uint8_t, 32> toBytes32(const mpz_class& v) {
  const auto w = toWords<4>(v);
  std::array<std::uint8_t, 32> b{};
  for (int i = 0; i < 32; ++i) b[31 - i] = static_cast<std::uint8_t>(w[i / 8] >> (8 * (i % 8)));
  return b;
}

// The integer that the limbs of a stand for, before any reduction: sum of n[i] * 2^(52i).
inline mpz_class limbValue(const FieldElement& a) {
  mpz_class r = 0;
  for (int i = 4; i >= 0; --i) r = (r << 52) + fromWords(std::span(&a.n[i], 1));
  return r;
}

// The value of a modulo p.
inline mpz_class fieldValue(const FieldElement& a) { return mod(limbValue(a), fieldP()); }

// The element with the canonical limbs of v (52 bits each, 48 in limb 4), v in [0, 2^256).
inline FieldElement fieldFromMpz(const mpz_class& v, std::int64_t magnitude = 1, bool normalized = false) {
  const auto w = toWords<4>(v);
  FieldElement r;
  r.n = {w[0] & limb0Max, ((w[0] >> 52) | (w[1] << 12)) & limb0Max, ((w[1] >> 40) | (w[2] << 24)) & limb0Max,
         ((w[2] >> 28) | (w[3] << 36)) & limb0Max, w[3] >> 16};
  r.magnitude = magnitude;
  r.normalized = normalized;
  return r;
}

inline mpz_class scalarValue(const Scalar& s) { return fromWords(s.d); }

// The scalar with the limbs of v, v in [0, 2^256); nothing is reduced.
inline Scalar scalarFromMpz(const mpz_class& v) { return Scalar{toWords<4>(v)}; }

// A seeded generator, so that every run draws the same values and a failure can be replayed.
class TestRng {
 public:
  explicit TestRng(std::uint64_t seed) : engine_(seed) {}

  std::uint64_t word() { return engine_(); }

  // A uniform k-bit value.
  mpz_class bits(unsigned k) {
    mpz_class r = 0;
    for (unsigned done = 0; done < k; done += 64) r = (r << 64) + fromWords(std::array{word()});
    return r >> (((k + 63) / 64) * 64 - k);
  }

  // A k-bit value made of random-length runs of equal bits. Uniform values almost never carry or
  // borrow through a whole limb; these do all the time.
  mpz_class runs(unsigned k) {
    mpz_class r = 0;
    bool one = (word() & 1) != 0;
    for (unsigned pos = 0; pos < k; one = !one) {
      const unsigned len = std::min<unsigned>(1 + static_cast<unsigned>(word() % 70), k - pos);
      if (one) r += (pow2(len) - 1) << pos;
      pos += len;
    }
    return r;
  }

  // A k-bit value, uniform or made of runs with equal chance.
  mpz_class value(unsigned k) { return (word() & 1) != 0 ? bits(k) : runs(k); }

  // A value in [0, bound), slightly biased, which does not matter here.
  mpz_class below(const mpz_class& bound) {
    return mod(value(static_cast<unsigned>(mpz_sizeinbase(bound.get_mpz_t(), 2)) + 64), bound);
  }

 private:
  std::mt19937_64 engine_;
};

// A field element's limbs and bookkeeping, for failure messages.
inline std::string describe(const FieldElement& a) {
  std::string s = "limbs";
  for (const std::uint64_t limb : a.n) {
    char buf[24];
    std::snprintf(buf, sizeof buf, " %llx", static_cast<unsigned long long>(limb));
    s += buf;
  }
  return s + ", magnitude " + std::to_string(a.magnitude) + (a.normalized ? ", normalized" : "");
}

// The promises an element makes: magnitude m bounds limbs 0..3 by 2m(2^52 - 1) and limb 4 by
// 2m(2^48 - 1); normalized means the canonical form. The promise a broke, or empty when a keeps them.
inline std::string brokenPromise(const FieldElement& a) {
  const auto m = static_cast<std::uint64_t>(a.magnitude);
  for (int i = 0; i < 5; ++i) {
    if (a.magnitude < 0 || a.n[i] > 2 * m * (i < 4 ? limb0Max : limb4Max)) {
      return "limb " + std::to_string(i) + " exceeds its magnitude: " + describe(a);
    }
  }
  if (a.normalized && (a.n[0] > limb0Max || a.n[1] > limb0Max || a.n[2] > limb0Max || a.n[3] > limb0Max ||
                       a.n[4] > limb4Max || limbValue(a) >= fieldP())) {
    return "flagged normalized but not canonical: " + describe(a);
  }
  return {};
}

}  // namespace tarkel::test
