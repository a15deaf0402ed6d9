// SPDX-License-Identifier: MIT
#pragma once
// Integers modulo the group order n of the curve.

#include <array>
#include <cstdint>
#include <span>

#include <tarkel/ct.hpp>
#include <tarkel/error_internal.hpp>
#include <tarkel/modinv.hpp>
#include <tarkel/uint128.hpp>

namespace tarkel {

// Limbs of n and of 2^256 - n, least significant first.
inline constexpr std::uint64_t scalarN0 = 0xBFD25E8CD0364141;
inline constexpr std::uint64_t scalarN1 = 0xBAAEDCE6AF48A03B;
inline constexpr std::uint64_t scalarN2 = 0xFFFFFFFFFFFFFFFE;
inline constexpr std::uint64_t scalarN3 = 0xFFFFFFFFFFFFFFFF;
inline constexpr std::uint64_t scalarNC0 = 0x402DA1732FC9BEBF;
inline constexpr std::uint64_t scalarNC1 = 0x4551231950B75FC4;
inline constexpr std::uint64_t scalarNC2 = 1;

// n in four 64-bit words, least significant first.
inline constexpr std::array<std::uint64_t, 4> scalarOrderWords{scalarN0, scalarN1, scalarN2, scalarN3};

// n = 2^256 - (2^256 - n) for the divsteps inversion, in sparse signed 62-bit limbs.
inline constexpr modinv::Modulus scalarModulusSigned62{
    {{-0x2DA1732FC9BEBF, -0x15448C6542DD7F11, -0x14, 0, 256}}, modinv::inverseMod2to62(scalarN0)};
static_assert(modinv::holds(scalarModulusSigned62, scalarOrderWords));

// An integer modulo n: value = d[0] + d[1]*2^64 + d[2]*2^128 + d[3]*2^192, limbs least significant
// first. All limbs zero is 0, so a fresh Scalar is zero. Every scalar the library makes from operands
// below n is below n. The receiver may be any operand of every operation.
struct Scalar {
  std::array<std::uint64_t, 4> d{};

  // Sets r = v. Constant time.
  void setInt(std::uint64_t v) noexcept { d = {v, 0, 0, 0}; }
  // Sets r from 32 big-endian bytes reduced mod n; returns whether the encoding was >= n. Constant time.
  // FatalError "scalar byte array must be 32 bytes" unless b has 32 bytes.
  bool setB32(std::span<const std::uint8_t> b);
  // As setB32, and returns whether the bytes are a valid secret key (1 <= value < n). Constant time.
  bool setB32Seckey(std::span<const std::uint8_t> b);
  // Writes the limbs big-endian into b. Constant time. FatalError "scalar byte array must be 32 bytes".
  void getB32(std::span<std::uint8_t> b) const;

  // Returns whether r >= n. Constant time.
  [[nodiscard]] bool checkOverflow() const noexcept;
  // Subtracts n when overflow is 1. Constant time in r. FatalError "overflow must be 0 or 1" otherwise.
  void reduce(std::int64_t overflow);

  // Sets r = a + b mod n; returns whether a + b >= n. Constant time.
  bool add(const Scalar& a, const Scalar& b) noexcept;
  // Sets r = a - b mod n. Constant time.
  void sub(const Scalar& a, const Scalar& b) noexcept;
  // Sets r = n - a, and 0 for a = 0. Constant time.
  void negate(const Scalar& a) noexcept;
  // Negates r (0 stays 0) when the lowest bit of flag is 1, else leaves r. Constant time.
  void condNegate(std::uint64_t flag) noexcept;
  // Sets r = a / 2 mod n. Constant time.
  void half(const Scalar& a) noexcept;
  // Returns the count bits starting at bit offset (bit 0 the lowest of d[0]); constant time in r, not in
  // offset and count. FatalError "count must be 1-32" or "offset + count must be <= 256".
  [[nodiscard]] std::uint32_t getBits(std::uint64_t offset, std::uint64_t count) const;

  // Returns whether r is 0. Constant time.
  [[nodiscard]] bool isZero() const noexcept { return isZeroBit(d) != 0; }
  // Returns whether r is 1. Constant time.
  [[nodiscard]] bool isOne() const noexcept {
    return isZeroBit(std::array<std::uint64_t, 4>{d[0] ^ 1, d[1], d[2], d[3]}) != 0;
  }
  // Returns whether all limbs agree. Constant time.
  [[nodiscard]] bool equal(const Scalar& a) const noexcept { return ctEqualWords(d, a.d); }
  // Returns whether r < a as integers (neither needs to be below n). Constant time.
  [[nodiscard]] bool lessThan(const Scalar& a) const noexcept { return lessThanBit(d, a.d) != 0; }
  // Sets r = a when the lowest bit of flag is 1, else leaves r. Constant time.
  void cmov(const Scalar& a, std::uint64_t flag) noexcept { tarkel::cmov(d, a.d, flag); }
  // Wipes the limbs through memclear; r becomes 0. Constant time.
  void clear() noexcept { memclear(d.data(), sizeof d); }

  // Sets r = a*b mod n. Constant time.
  void mul(const Scalar& a, const Scalar& b) noexcept;
  // Writes the full 512-bit product a*b into l8, least significant limb first. Constant time.
  static void mul512(std::array<std::uint64_t, 8>& l8, const Scalar& a, const Scalar& b) noexcept;
  // Sets r = l mod n for any 512-bit l. Constant time.
  void reduce512(const std::array<std::uint64_t, 8>& l) noexcept;
  // Sets r = a^b mod n by square-and-multiply over the 256 bits of b (variable time in b).
  // The operands are copied first, so r may be a or b.
  void exp(const Scalar& a, const Scalar& b) noexcept;
  // Sets r = a^-1 mod n by divsteps (0 for a = 0 mod n); a may be any 256-bit value. Constant time.
  void inverse(const Scalar& a) noexcept;
  // As inverse, in variable time: for public values only.
  void inverseVar(const Scalar& a) noexcept;

  // Subtracts n when overflow (0 or 1) is 1, without the range check of reduce. Constant time.
  void reduceUnchecked(std::uint64_t overflow) noexcept;

  // Sets r = round(a*g / 2^384), which is below 2^128: the rounded quotients of the split by the
  // endomorphism. Constant time.
  void mulShift384(const Scalar& a, const Scalar& g) noexcept;
};

inline constexpr Scalar ScalarOne{{1, 0, 0, 0}};

inline std::uint32_t Scalar::getBits(std::uint64_t offset, std::uint64_t count) const {
  if (count == 0 || count > 32) raiseFatal("count must be 1-32");
  if (offset > 256 || offset + count > 256) raiseFatal("offset + count must be <= 256");
  const std::uint64_t limbIdx = offset / 64;
  const std::uint64_t bitIdx = offset % 64;
  if (bitIdx + count <= 64) {
    return static_cast<std::uint32_t>((d[limbIdx] >> bitIdx) & ((std::uint64_t{1} << count) - 1));
  }
  const std::uint64_t lowBits = 64 - bitIdx;
  const std::uint64_t low = (d[limbIdx] >> bitIdx) & ((std::uint64_t{1} << lowBits) - 1);
  const std::uint64_t high = d[limbIdx + 1] & ((std::uint64_t{1} << (count - lowBits)) - 1);
  return static_cast<std::uint32_t>(low | (high << lowBits));
}

namespace detail {
// Reads a secret key into s (setB32Seckey) and returns whether it is valid. The verdict is public by
// nature and declassified here; a refused key is wiped from s at once. FatalError as setB32.
bool loadSeckey(Scalar& s, std::span<const std::uint8_t> seckey);
}  // namespace detail

}  // namespace tarkel
