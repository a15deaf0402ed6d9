// SPDX-License-Identifier: MIT
#pragma once
// Integers modulo the group order n of the curve.

#include <array>
#include <cstdint>
#include <span>

#include <tarkel/ct.hpp>
#include <tarkel/error_internal.hpp>
#include <tarkel/field_mul.hpp>

namespace tarkel {

// Limbs of n and of 2^256 - n, least significant first.
inline constexpr std::uint64_t scalarN0 = 0xBFD25E8CD0364141;
inline constexpr std::uint64_t scalarN1 = 0xBAAEDCE6AF48A03B;
inline constexpr std::uint64_t scalarN2 = 0xFFFFFFFFFFFFFFFE;
inline constexpr std::uint64_t scalarN3 = 0xFFFFFFFFFFFFFFFF;
inline constexpr std::uint64_t scalarNC0 = 0x402DA1732FC9BEBF;
inline constexpr std::uint64_t scalarNC1 = 0x4551231950B75FC4;
inline constexpr std::uint64_t scalarNC2 = 1;

// An integer modulo n: value = d[0] + d[1]*2^64 + d[2]*2^128 + d[3]*2^192, limbs least significant
// first. All limbs zero is 0, so a fresh Scalar is zero. Every scalar the library makes from operands
// below n is below n. The receiver may be any operand of every operation.
struct Scalar {
  std::array<std::uint64_t, 4> d{};

  // Sets r = v.
  void setInt(std::uint64_t v) noexcept { d = {v, 0, 0, 0}; }
  // Sets r from 32 big-endian bytes reduced mod n; returns whether the encoding was >= n.
  // FatalError "scalar byte array must be 32 bytes" unless b has 32 bytes. Branch-free in the value.
  bool setB32(std::span<const std::uint8_t> b);
  // As setB32, and returns whether the bytes are a valid secret key (1 <= value < n).
  bool setB32Seckey(std::span<const std::uint8_t> b);
  // Writes the limbs big-endian into b. FatalError "scalar byte array must be 32 bytes".
  void getB32(std::span<std::uint8_t> b) const;

  // Returns whether r >= n; branch-free.
  [[nodiscard]] bool checkOverflow() const noexcept;
  // Subtracts n when overflow is 1; branch-free. FatalError "overflow must be 0 or 1" otherwise.
  void reduce(std::int64_t overflow);

  // Sets r = a + b mod n; returns whether a + b >= n. Branch-free.
  bool add(const Scalar& a, const Scalar& b) noexcept;
  // Sets r = a - b mod n.
  void sub(const Scalar& a, const Scalar& b) noexcept;
  // Sets r = n - a, and 0 for a = 0.
  void negate(const Scalar& a) noexcept;
  // Negates r when the lowest bit of flag is 1; branch-free.
  void condNegate(std::int64_t flag) noexcept;
  // Sets r = a / 2 mod n; branch-free.
  void half(const Scalar& a) noexcept;
  // Returns the count bits starting at bit offset (bit 0 the lowest of d[0]).
  // FatalError "count must be 1-32" or "offset + count must be <= 256".
  [[nodiscard]] std::uint32_t getBits(std::uint64_t offset, std::uint64_t count) const;

  [[nodiscard]] bool isZero() const noexcept { return (d[0] | d[1] | d[2] | d[3]) == 0; }
  [[nodiscard]] bool isOne() const noexcept { return d[0] == 1 && d[1] == 0 && d[2] == 0 && d[3] == 0; }
  // Returns whether all limbs agree; constant time.
  [[nodiscard]] bool equal(const Scalar& a) const noexcept;
  // Sets r = a when the lowest bit of flag is 1; branch-free.
  void cmov(const Scalar& a, std::int64_t flag) noexcept;
  // Wipes the limbs through memclear; r becomes 0.
  void clear() noexcept { memclear(d.data(), sizeof d); }

  // Sets r = a*b mod n; branch-free.
  void mul(const Scalar& a, const Scalar& b) noexcept;
  // Writes the full 512-bit product a*b into l8, least significant limb first.
  static void mul512(std::array<std::uint64_t, 8>& l8, const Scalar& a, const Scalar& b) noexcept;
  // Sets r = l mod n for any 512-bit l; branch-free.
  void reduce512(const std::array<std::uint64_t, 8>& l) noexcept;
  // Sets r = a^b mod n by square-and-multiply over the 256 bits of b (variable time in b).
  // The operands are copied first, so r may be a or b.
  void exp(const Scalar& a, const Scalar& b) noexcept;
  // Sets r = a^-1 mod n by divsteps (0 for a = 0 mod n); a may be any 256-bit value. Constant time.
  void inverse(const Scalar& a) noexcept;
  // As inverse, in variable time: for public values only.
  void inverseVar(const Scalar& a) noexcept;

  // Subtracts n when overflow (0 or 1) is 1, without the range check of reduce.
  void reduceUnchecked(std::uint64_t overflow) noexcept;

  // Sets r1, r2 with r1 + r2*lambda = k (mod n) and |k1|, |k2| < 2^128 for the integers k1, k2 they
  // are the residues of: each of r1, r2 is below 2^128 or above n - 2^128. Gallant-Lambert-Vanstone
  // decomposition by the reduced basis (a1, b1), (a2, b2) of {(x, y) : x + y*lambda = 0 mod n} (Guide
  // to ECC, alg. 3.74), with round(b2*k/n) and round(-b1*k/n) taken as (k*g + 2^383) >> 384 for the
  // precomputed g = round(2^384 * b/n). Branch-free, so it may split a secret. r1 or r2 may be k.
  static void splitLambda(Scalar& r1, Scalar& r2, const Scalar& k) noexcept;
  // Sets r = round(a*g / 2^384), for the constants of splitLambda; branch-free.
  void mulShift384(const Scalar& a, const Scalar& g) noexcept;
};

inline constexpr Scalar ScalarOne{{1, 0, 0, 0}};

namespace detail {
// Reads a secret key into s (setB32Seckey) and returns whether it is valid. The verdict is public by
// nature and declassified here; a refused key is wiped from s at once. FatalError as setB32.
bool loadSeckey(Scalar& s, std::span<const std::uint8_t> seckey);
}  // namespace detail

// lambda, the cube root of unity mod n for which lambda*(x, y) = (beta*x, y) on the curve, with beta
// the cube root of unity mod p of ecmult.hpp.
inline constexpr Scalar scalarLambda{
    {0xDF02967C1B23BD72, 0x122E22EA20816678, 0xA5261C028812645A, 0x5363AD4CC05C30E0}};

}  // namespace tarkel
