// SPDX-License-Identifier: MIT
#pragma once
// 128-bit products and sums, and the carry and borrow chains of multi-word arithmetic: the ground the
// field and scalar arithmetic stand on. Everything here is straight-line code without a branch.

#include <cstdint>

#include <tarkel/always_inline.hpp>

namespace tarkel {

__extension__ using NativeU128 = unsigned __int128;

// The full product a*b as a native 128-bit value: one instruction, for the column sums of products.
// WebAssembly has none: a 128-bit product there is a call to __multi3, which multiplies the whole of
// both 128-bit operands, and four 32-bit products inline take about half its time.
TARKEL_ALWAYS_INLINE constexpr NativeU128 mulNative(std::uint64_t a, std::uint64_t b) noexcept {
#if defined(__wasm__)
  const std::uint64_t aLow = a & 0xffffffffU, aHigh = a >> 32, bLow = b & 0xffffffffU, bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xffffffffU) + (highLow & 0xffffffffU);
  const std::uint64_t high = aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
  return (static_cast<NativeU128>(high) << 64) | ((middle << 32) | (lowLow & 0xffffffffU));
#else
  return static_cast<NativeU128>(a) * b;
#endif
}

// An unsigned 128-bit value. Callers keep every sum below 2^128; a carry out of bit 127 is lost.
struct uint128 {
  std::uint64_t high = 0;
  std::uint64_t low = 0;

  static constexpr uint128 fromNative(NativeU128 v) noexcept {
    return {static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v)};
  }
  [[nodiscard]] constexpr NativeU128 native() const noexcept {
    return (static_cast<NativeU128>(high) << 64) | low;
  }
  // Returns this shifted right by n bits, 0 < n < 64.
  [[nodiscard]] constexpr uint128 rshift(unsigned n) const noexcept {
    return {high >> n, (low >> n) | (high << (64 - n))};
  }
  // Returns this + y.
  [[nodiscard]] constexpr uint128 addU64(std::uint64_t y) const noexcept { return fromNative(native() + y); }
  // Returns this + a*b.
  [[nodiscard]] constexpr uint128 addMul(std::uint64_t a, std::uint64_t b) const noexcept {
    return fromNative(native() + mulNative(a, b));
  }
};

// Returns the full product a*b.
constexpr uint128 mulU64ToU128(std::uint64_t a, std::uint64_t b) noexcept {
  return uint128::fromNative(mulNative(a, b));
}

// Returns c + a*b.
constexpr uint128 addMulU128(uint128 c, std::uint64_t a, std::uint64_t b) noexcept { return c.addMul(a, b); }

// Returns c + a.
constexpr uint128 addU128(uint128 c, std::uint64_t a) noexcept { return c.addU64(a); }

// The low 64 bits of v.
TARKEL_ALWAYS_INLINE std::uint64_t low64(NativeU128 v) noexcept { return static_cast<std::uint64_t>(v); }

// Returns a + b + carry and sets carry to the carry out; carry is 0 or 1 on entry and exit.
TARKEL_ALWAYS_INLINE std::uint64_t addCarry(std::uint64_t a, std::uint64_t b, std::uint64_t& carry) noexcept {
  const NativeU128 t = static_cast<NativeU128>(a) + b + carry;
  carry = static_cast<std::uint64_t>(t >> 64);
  return static_cast<std::uint64_t>(t);
}

// Returns a - b - borrow and sets borrow to the borrow out; borrow is 0 or 1 on entry and exit.
TARKEL_ALWAYS_INLINE std::uint64_t subBorrow(std::uint64_t a, std::uint64_t b,
                                             std::uint64_t& borrow) noexcept {
  const NativeU128 t = static_cast<NativeU128>(a) - b - borrow;
  borrow = static_cast<std::uint64_t>(t >> 64) & 1;
  return static_cast<std::uint64_t>(t);
}

}  // namespace tarkel
