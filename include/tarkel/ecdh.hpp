// SPDX-License-Identifier: MIT
#pragma once
// Key agreement: the shared secret of a secret key and a public key.

#include <cstdint>
#include <span>
#include <system_error>

#include <tarkel/export.hpp>
#include <tarkel/pubkey.hpp>

namespace tarkel {

// Writes into output32 the 32-byte big-endian x coordinate of k*P, for the 32-byte secret key k and
// the point P of pubkey (SEC 1 3.3.1, the raw shared secret). Constant time in k; every intermediate
// is wiped. On failure returns the reason and leaves output32 unchanged: "output must be 32 bytes",
// "private key must be 32 bytes", "invalid private key" (0 or not below n), "public key at infinity",
// "public key not on curve". output32 may overlap pubkey and seckey.
[[nodiscard]] TARKEL_EXPORT std::error_code ECDH(std::span<std::uint8_t> output32, const PublicKey& pubkey,
                                                 std::span<const std::uint8_t> seckey) noexcept;

}  // namespace tarkel
