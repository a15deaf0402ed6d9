// SPDX-License-Identifier: MIT
#pragma once
// Secret keys: SecretKey, which always holds a valid key and wipes it.

#include <cstddef>
#include <cstdint>
#include <span>

#include <tarkel/export.hpp>
#include <tarkel/result.hpp>
#include <tarkel/wipe.hpp>

namespace tarkel {

// Bytes of a secret key: big-endian, from 1 to n - 1.
inline constexpr std::size_t ECSeckeySize = 32;

// A secret key, valid from the moment it exists: made only by generate() or by the checked fromBytes().
// Wiped when destroyed and when moved from, never copied, never printed; == compares in constant time.
// A moved-from key holds zeros, which every function that takes a key refuses as "invalid private key".
// bytes() is the only way to its bytes, for writing the key out.
class SecretKey : public SecretBytes<SecretKey, ECSeckeySize> {
 public:
  // A new key from the system's secure random source, drawn until it is valid (a second draw is
  // needed with odds of about 2^-128). Fails only when the source does, with its errno.
  [[nodiscard]] TARKEL_EXPORT static Result<SecretKey> generate() noexcept;
  // The key held in bytes, checked in constant time: "private key must be 32 bytes" for another length,
  // "invalid private key" for 0 or a value of n or more.
  [[nodiscard]] TARKEL_EXPORT static Result<SecretKey> fromBytes(
      std::span<const std::uint8_t> bytes) noexcept;

 private:
  // Zeros, filled in by the factories. A tag rather than a default constructor, so that {} never
  // passes for a key.
  struct Unfilled {};
  explicit SecretKey(Unfilled) noexcept {}
};

}  // namespace tarkel
