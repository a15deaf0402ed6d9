// SPDX-License-Identifier: MIT
#pragma once
// Byte strings for the tests, cross-checks, fuzz targets, checkers and benchmarks: the aliases, hex in
// both directions, the curve's two moduli as big-endian bytes, and random strings from a seeded engine.

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarkel::test {

using Bytes = std::vector<std::uint8_t>;
using Bytes32 = std::array<std::uint8_t, 32>;

// p = 2^256 - 2^32 - 977 and the group order n, big-endian.
inline constexpr Bytes32 fieldPrimeBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFC, 0x2F};
inline constexpr Bytes32 groupOrderBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xBA, 0xAE, 0xDC, 0xE6, 0xAF, 0x48,
                                         0xA0, 0x3B, 0xBF, 0xD2, 0x5E, 0x8C, 0xD0, 0x36, 0x41, 0x41};

// b in lower-case hex.
inline std::string hex(std::span<const std::uint8_t> b) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  s.reserve(2 * b.size());
  for (const std::uint8_t v : b) s += {digits[v >> 4], digits[v & 15]};
  return s;
}

// The bytes of the hex digits h, either case. Throws on an odd count or a non-hex character, which
// can only be a mistake in the test data.
inline Bytes fromHex(std::string_view h) {
  const auto digit = [h](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("not hex: " + std::string(h));
  };
  if (h.size() % 2 != 0) throw std::invalid_argument("odd number of hex digits: " + std::string(h));
  Bytes b(h.size() / 2);
  for (std::size_t i = 0; i < b.size(); ++i) {
    b[i] = static_cast<std::uint8_t>(digit(h[2 * i]) << 4 | digit(h[2 * i + 1]));
  }
  return b;
}

// Exactly N bytes of hex digits.
template <std::size_t N>
std::array<std::uint8_t, N> fromHex(std::string_view h) {
  const Bytes b = fromHex(h);
  if (b.size() != N)
    throw std::invalid_argument("expected " + std::to_string(N) + " bytes: " + std::string(h));
  std::array<std::uint8_t, N> a;
  for (std::size_t i = 0; i < N; ++i) a[i] = b[i];
  return a;
}

inline Bytes randomBytes(std::mt19937_64& rng, std::size_t n) {
  Bytes b(n);
  for (auto& v : b) v = static_cast<std::uint8_t>(rng());
  return b;
}

inline Bytes32 random32(std::mt19937_64& rng) {
  Bytes32 r;
  for (auto& v : r) v = static_cast<std::uint8_t>(rng());
  return r;
}

}  // namespace tarkel::test
