// SPDX-License-Identifier: MIT
#pragma once
// Wiping and constant-time comparison of a caller's secret bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tarkel {

// Zeroes the n bytes at ptr, also where nothing reads them afterwards: the empty assembly statement
// after the memset claims to read all memory through ptr, so the optimizer keeps every store, while the
// memset itself runs in wide stores rather than a byte at a time.
inline void memclear(void* ptr, std::size_t n) noexcept {
  std::memset(ptr, 0, n);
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
