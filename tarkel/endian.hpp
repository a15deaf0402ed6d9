// SPDX-License-Identifier: MIT
#pragma once
// Words in bytes. Big-endian as every encoding of the library writes them: field elements and scalars
// as four 64-bit words, the SHA-256 message and state as 32-bit words. Little-endian where BIP 340's
// batch hashes a length or a counter.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>

namespace tarkel {

// The sizeof(Word) bytes at p as a big-endian word.
template <std::unsigned_integral Word>
constexpr Word readBigEndian(const std::uint8_t* p) noexcept {
  Word v = 0;
  for (std::size_t i = 0; i < sizeof(Word); ++i) v = static_cast<Word>(v << 8) | p[i];
  return v;
}

// Writes v big-endian into the sizeof(Word) bytes at p.
template <std::unsigned_integral Word>
constexpr void writeBigEndian(std::uint8_t* p, Word v) noexcept {
  for (std::size_t i = sizeof(Word); i-- > 0; v = static_cast<Word>(v >> 8))
    p[i] = static_cast<std::uint8_t>(v);
}

// Writes v little-endian into the sizeof(Word) bytes at p.
template <std::unsigned_integral Word>
constexpr void writeLittleEndian(std::uint8_t* p, Word v) noexcept {
  for (std::size_t i = 0; i < sizeof(Word); ++i, v = static_cast<Word>(v >> 8))
    p[i] = static_cast<std::uint8_t>(v);
}

// The 32 big-endian bytes at p as four 64-bit words, least significant first: how field elements and
// scalars hold a 256-bit number.
constexpr std::array<std::uint64_t, 4> readBigEndian256(const std::uint8_t* p) noexcept {
  return {readBigEndian<std::uint64_t>(p + 24), readBigEndian<std::uint64_t>(p + 16),
          readBigEndian<std::uint64_t>(p + 8), readBigEndian<std::uint64_t>(p)};
}

// Writes the four 64-bit words w, least significant first, as 32 big-endian bytes at p.
constexpr void writeBigEndian256(std::uint8_t* p, const std::array<std::uint64_t, 4>& w) noexcept {
  for (std::size_t i = 0; i < 4; ++i) writeBigEndian(p + 24 - 8 * i, w[i]);
}

}  // namespace tarkel
