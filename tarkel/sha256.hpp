// SPDX-License-Identifier: MIT
#pragma once
// SHA-256 (FIPS 180-4) and HMAC-SHA-256 (RFC 2104), streaming and one-shot. They serve the
// deterministic nonces of signing and stand apart from the curve arithmetic.
//
// Every record here may hold secret material (the nonce function hashes the secret key), so each one
// wipes its buffer and chaining state through memclear when it is finished or destroyed. The running
// time depends on the lengths of the inputs only, never on their bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarkel {

// A SHA-256 computation: update with the message in pieces of any length, then finalize. Constant
// time in the message bytes; only their count steers branches.
class Sha256 {
 public:
  static constexpr std::size_t digestSize = 32;
  static constexpr std::size_t blockSize = 64;

  Sha256() noexcept { reset(); }
  Sha256(const Sha256&) noexcept = default;
  Sha256& operator=(const Sha256&) noexcept = default;
  ~Sha256() { clear(); }

  // Starts a new message.
  void reset() noexcept;
  // Appends data to the message.
  void update(std::span<const std::uint8_t> data) noexcept;
  // Writes the digest of the message into out, wipes the state and starts a new message.
  void finalize(std::span<std::uint8_t, digestSize> out) noexcept;
  // Wipes the chaining state and the buffered bytes.
  void clear() noexcept;

 private:
  std::array<std::uint32_t, 8> state_{};
  std::array<std::uint8_t, blockSize> buffer_{};
  std::uint64_t length_ = 0;  // bytes hashed so far
};

// Writes SHA-256(data) into out.
void sha256(std::span<std::uint8_t, Sha256::digestSize> out, std::span<const std::uint8_t> data) noexcept;

// An HMAC-SHA-256 computation under one key: update with the message, then finalize. The key's inner
// and outer states are kept, so that after finalize another message under the same key starts without
// hashing the key again. Constant time in the key and message bytes; only their counts steer branches.
class HmacSha256 {
 public:
  // Keys of any length; one longer than a block is hashed first (RFC 2104, section 2).
  explicit HmacSha256(std::span<const std::uint8_t> key) noexcept { setKey(key); }
  HmacSha256(const HmacSha256&) = delete;
  HmacSha256& operator=(const HmacSha256&) = delete;
  ~HmacSha256() { clear(); }

  // Replaces the key and begins a new message under it.
  void setKey(std::span<const std::uint8_t> key) noexcept;
  // Appends data to the message.
  void update(std::span<const std::uint8_t> data) noexcept { inner_.update(data); }
  // Writes the tag of the message into out and begins another message under the same key.
  void finalize(std::span<std::uint8_t, Sha256::digestSize> out) noexcept;
  // Wipes the key's states and the message; the record is unusable afterwards.
  void clear() noexcept;

 private:
  Sha256 innerStart_, outerStart_;  // after the key block xor ipad / opad
  Sha256 inner_, outer_;
};

// Writes HMAC-SHA-256(key, data) into out.
void hmacSha256(std::span<std::uint8_t, Sha256::digestSize> out, std::span<const std::uint8_t> key,
                std::span<const std::uint8_t> data) noexcept;

// The compression function over whole 64-byte blocks, in its two forms, so that both can be tested on
// any machine that has the extensions; Sha256 picks one at start-up.
namespace sha256_internal {

// FIPS 180-4, section 6.2.2, in portable code.
void compressPortable(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                      std::size_t count) noexcept;
// Whether the processor has the x86 SHA extensions (and SSSE3, SSE4.1).
bool hasShaExtensions() noexcept;
// The same function by the SHA extensions; only where hasShaExtensions().
void compressShaExtensions(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                           std::size_t count) noexcept;

}  // namespace sha256_internal

}  // namespace tarkel
