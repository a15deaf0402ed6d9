// SPDX-License-Identifier: MIT
#pragma once
// Deterministic signature nonces: RFC 6979, section 3.2, with HMAC-SHA-256 and the curve's 256-bit n,
// with the additional data of section 3.6. Used by signing alone.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include <tarkel/scalar.hpp>
#include <tarkel/sha256.hpp>

namespace tarkel {

// The HMAC_DRBG state (K, V) of one signature. Its candidates depend on the secret key, the digest and
// the extra data alone; the state is wiped when the record ends. Constant time in all three, except
// that whether a candidate lies outside [1, n - 1] (probability below 2^-127) is released.
class NonceGenerator {
 public:
  // Steps a to f for x = seckey (a valid secret key, 32 bytes) and h1 = digest (32 bytes, reduced
  // mod n here as bits2octets asks), with extra (32 bytes) appended after bits2octets(h1) in steps d
  // and f when present.
  NonceGenerator(std::span<const std::uint8_t, 32> seckey, std::span<const std::uint8_t, 32> digest,
                 std::optional<std::span<const std::uint8_t, 32>> extra) noexcept;
  NonceGenerator(const NonceGenerator&) = delete;
  NonceGenerator& operator=(const NonceGenerator&) = delete;
  ~NonceGenerator() { memclear(v_.data(), sizeof v_); }

  // Step h: sets k to the next candidate in [1, n - 1]. After the first call each call first moves
  // the state on (K = HMAC_K(V || 0x00), V = HMAC_K(V)), as the RFC asks when a candidate is out of
  // range or gives r = 0 or s = 0.
  void next(Scalar& k) noexcept;
  // Writes into out the block that step h would draw after the last candidate, HMAC_K(V), without
  // moving the state on: secret bytes, from the same inputs as k and unknown with k, that no later
  // candidate depends on. Constant time.
  void extraBlock(std::span<std::uint8_t, 32> out) noexcept;

 private:
  HmacSha256 k_;                    // HMAC under the current K
  std::array<std::uint8_t, 32> v_;  // V
  bool started_ = false;

  // V = HMAC_K(V).
  void updateV() noexcept;
  // K = HMAC_K(V || sep || rest...), then V = HMAC_K(V).
  void reseed(std::uint8_t sep, std::span<const std::span<const std::uint8_t>> rest) noexcept;
};

}  // namespace tarkel
