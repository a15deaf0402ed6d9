// SPDX-License-Identifier: MIT
#pragma once
// Wiping and constant-time comparison of secret bytes, and the base of the library's secret types.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <tarkel/export.hpp>

namespace tarkel {

// Zeroes bytes, also where nothing reads them afterwards: the empty assembly statement after the
// memset claims to read all memory through their address, so the optimizer keeps every store, while
// the memset itself runs in wide stores rather than a byte at a time. An empty span may have no address,
// which memset must not be given.
inline void memclear(std::span<std::uint8_t> bytes) noexcept {
  if (bytes.empty()) return;
  std::memset(bytes.data(), 0, bytes.size());
  __asm__ __volatile__("" : : "r"(bytes.data()) : "memory");
}

// True when a and b have the same length and hold the same bytes. Inputs of different lengths are
// unequal without a byte being read; for equal lengths every byte is read whatever the earlier ones
// held, so the time depends on the lengths alone, not on where the bytes differ.
[[nodiscard]] inline bool ctEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  if (a.size() != b.size()) return false;
  std::uint64_t diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint64_t d = a[i] ^ b[i];
    // Hidden from the optimizer, which could otherwise leave the loop at the first difference.
    __asm__("" : "+r"(d));
    diff |= d;
  }
  return diff == 0;
}

// N secret bytes of the type Derived: wiped when destroyed and when moved from, never copied, and
// compared in constant time with another Derived only. A moved-from value holds zeros.
template <class Derived, std::size_t N>
class SecretBytes {
 public:
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  // Takes the bytes of other and wipes them there.
  SecretBytes(SecretBytes&& other) noexcept : bytes_(other.bytes_) { memclear(other.bytes_); }
  // Takes the bytes of other and wipes them there; moving into itself changes nothing.
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      bytes_ = other.bytes_;
      memclear(other.bytes_);
    }
    return *this;
  }
  // Wipes the bytes.
  ~SecretBytes() { memclear(bytes_); }

  // The bytes themselves. Secret: pass them on only where they must go (a key file, a key derivation),
  // and wipe every copy with memclear.
  [[nodiscard]] std::span<const std::uint8_t, N> bytes() const noexcept { return bytes_; }

  // Equal bytes, compared with ctEqual.
  [[nodiscard]] friend bool operator==(const Derived& a, const Derived& b) noexcept {
    return ctEqual(a.bytes(), b.bytes());
  }

 protected:
  SecretBytes() noexcept = default;

  std::array<std::uint8_t, N> bytes_{};  // the secret, zeros until a factory or ECDH fills it
};

}  // namespace tarkel
