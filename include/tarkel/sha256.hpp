// SPDX-License-Identifier: MIT
#pragma once
// SHA-256 (FIPS 180-4), HMAC-SHA-256 (RFC 2104) and BIP 340's tagged hash, one call or in pieces. Hash a
// message here and sign or verify its digest in the same line: `ECDSASign(*ctx, sig, tarkel::sha256(message),
// secret)`.
//
// Every record here may hold secret material (signing hashes the secret key into its nonce), so each
// one wipes its buffer and chaining state when it is finished or destroyed. The running time depends on
// the lengths of the inputs only, never on their bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <tarkel/export.hpp>

namespace tarkel {

// A SHA-256 computation: update with the message in pieces of any length, then finalize. Constant
// time in the message bytes; only their count steers branches.
class Sha256 {
 public:
  static constexpr std::size_t digestSize = 32;  // bytes of a digest
  static constexpr std::size_t blockSize = 64;   // bytes of a compression block

  // Starts an empty message.
  Sha256() noexcept { reset(); }
  // A copy of the computation, which goes on from the same message.
  Sha256(const Sha256&) noexcept = default;
  // Makes this computation a copy of the other one, going on from the same message.
  Sha256& operator=(const Sha256&) noexcept = default;
  // Wipes the state.
  ~Sha256() { clear(); }

  // Discards the message so far and starts a new one.
  TARKEL_EXPORT void reset() noexcept;
  // Appends data to the message.
  TARKEL_EXPORT void update(std::span<const std::uint8_t> data) noexcept;
  // Writes the digest of the message into out, wipes the state and starts a new message.
  TARKEL_EXPORT void finalize(std::span<std::uint8_t, digestSize> out) noexcept;
  // Returns the digest of the message, wipes the state and starts a new message.
  [[nodiscard]] std::array<std::uint8_t, digestSize> finalize() noexcept {
    std::array<std::uint8_t, digestSize> digest;
    finalize(digest);
    return digest;
  }
  // Wipes the chaining state and the buffered bytes; reset() before another use.
  TARKEL_EXPORT void clear() noexcept;

 private:
  std::array<std::uint32_t, 8> state_{};
  std::array<std::uint8_t, blockSize> buffer_{};
  std::uint64_t length_ = 0;  // bytes hashed so far
};

// Writes SHA-256(data) into out.
TARKEL_EXPORT void sha256(std::span<std::uint8_t, Sha256::digestSize> out,
                          std::span<const std::uint8_t> data) noexcept;

// Returns SHA-256(data).
[[nodiscard]] inline std::array<std::uint8_t, Sha256::digestSize> sha256(
    std::span<const std::uint8_t> data) noexcept {
  std::array<std::uint8_t, Sha256::digestSize> digest;
  sha256(digest, data);
  return digest;
}

// A tagged hash of BIP 340, hash_tag(x) = SHA-256(SHA-256(tag) || SHA-256(tag) || x): update with x in
// pieces, then finalize. The state after the tag's two hashes is kept, so that after finalize another
// message under the same tag starts without hashing the tag again; a copy goes on from the same message.
// Constant time in the tag and message bytes; only their counts steer branches.
class TaggedSha256 {
 public:
  // Starts an empty message under tag, the tag's bytes (of any length) as they stand.
  TARKEL_EXPORT explicit TaggedSha256(std::string_view tag) noexcept;
  // Appends data to the message.
  void update(std::span<const std::uint8_t> data) noexcept { hash_.update(data); }
  // Writes the hash of the message into out and begins another message under the same tag.
  void finalize(std::span<std::uint8_t, Sha256::digestSize> out) noexcept {
    hash_.finalize(out);
    hash_ = start_;
  }
  // Returns the hash of the message and begins another message under the same tag.
  [[nodiscard]] std::array<std::uint8_t, Sha256::digestSize> finalize() noexcept {
    std::array<std::uint8_t, Sha256::digestSize> digest;
    finalize(digest);
    return digest;
  }

 private:
  Sha256 start_;  // after SHA-256(tag) || SHA-256(tag)
  Sha256 hash_;
};

// Writes hash_tag(data) of BIP 340, for the tag's bytes as they stand, into out.
TARKEL_EXPORT void taggedSha256(std::span<std::uint8_t, Sha256::digestSize> out, std::string_view tag,
                                std::span<const std::uint8_t> data) noexcept;

// Returns hash_tag(data) of BIP 340, for the tag's bytes as they stand.
[[nodiscard]] inline std::array<std::uint8_t, Sha256::digestSize> taggedSha256(
    std::string_view tag, std::span<const std::uint8_t> data) noexcept {
  std::array<std::uint8_t, Sha256::digestSize> digest;
  taggedSha256(digest, tag, data);
  return digest;
}

// An HMAC-SHA-256 computation under one key: update with the message, then finalize. The key's inner
// and outer states are kept, so that after finalize another message under the same key starts without
// hashing the key again. Constant time in the key and message bytes; only their counts steer branches.
class HmacSha256 {
 public:
  // Starts an empty message under key, of any length; one longer than a block is hashed first (RFC
  // 2104, section 2).
  explicit HmacSha256(std::span<const std::uint8_t> key) noexcept { setKey(key); }
  HmacSha256(const HmacSha256&) = delete;
  HmacSha256& operator=(const HmacSha256&) = delete;
  // Wipes the key's states and the message.
  ~HmacSha256() { clear(); }

  // Replaces the key and begins a new message under it.
  TARKEL_EXPORT void setKey(std::span<const std::uint8_t> key) noexcept;
  // Appends data to the message.
  void update(std::span<const std::uint8_t> data) noexcept { inner_.update(data); }
  // Writes the tag of the message into out and begins another message under the same key.
  TARKEL_EXPORT void finalize(std::span<std::uint8_t, Sha256::digestSize> out) noexcept;
  // Returns the tag of the message and begins another message under the same key.
  [[nodiscard]] std::array<std::uint8_t, Sha256::digestSize> finalize() noexcept {
    std::array<std::uint8_t, Sha256::digestSize> tag;
    finalize(tag);
    return tag;
  }
  // Wipes the key's states and the message; setKey() before another use.
  TARKEL_EXPORT void clear() noexcept;

 private:
  Sha256 innerStart_, outerStart_;  // after the key block xor ipad / opad
  Sha256 inner_, outer_;
};

// Writes HMAC-SHA-256(key, data) into out.
TARKEL_EXPORT void hmacSha256(std::span<std::uint8_t, Sha256::digestSize> out,
                              std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) noexcept;

// Returns HMAC-SHA-256(key, data).
[[nodiscard]] inline std::array<std::uint8_t, Sha256::digestSize> hmacSha256(
    std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) noexcept {
  std::array<std::uint8_t, Sha256::digestSize> tag;
  hmacSha256(tag, key, data);
  return tag;
}

}  // namespace tarkel
