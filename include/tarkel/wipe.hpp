// SPDX-License-Identifier: MIT
#pragma once
// Wiping and constant-time comparison of a caller's secret bytes.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarkel {

// Zeroes n bytes at ptr, one byte at a time in increasing address order. The volatile stores and the
// barrier keep the optimizer from dropping the wipe of a buffer that is dead afterwards.
inline void memclear(void* ptr, std::size_t n) noexcept {
  auto* p = static_cast<volatile unsigned char*>(ptr);
  for (std::size_t i = 0; i < n; ++i) p[i] = 0;
  __asm__ __volatile__("" : : "r"(ptr) : "memory");
}

// True when a and b (of equal length) hold the same bytes. Reads every byte whatever the earlier ones
// held, so the time does not depend on where they differ.
inline bool ctEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  std::uint64_t diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint64_t d = a[i] ^ b[i];
    // Hidden from the optimizer, which could otherwise leave the loop at the first difference.
    __asm__("" : "+r"(d));
    diff |= d;
  }
  return diff == 0;
}

}  // namespace tarkel
