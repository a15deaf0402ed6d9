// SPDX-License-Identifier: MIT
#pragma once
// Key tweaks: negating a key, adding a tweak t to it (the secret key + t mod n, the public key + t*G)
// and multiplying it by t, for secret and public keys alike, and the sum of public keys. The two sides
// agree: tweaking a secret key and deriving its public key gives the public key tweaked the same way.

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

#include <tarkel/export.hpp>
#include <tarkel/pubkey.hpp>

namespace tarkel {

// Bytes of a tweak: an integer below n, big-endian.
inline constexpr std::size_t ECTweakSize = 32;

// Sets out = n - seckey, the secret key of the negated public key. Constant time in the key.
// Errc::invalidPrivateKey for a key outside [1, n-1]; out is unchanged on failure. out may overlap seckey.
[[nodiscard]] TARKEL_EXPORT std::error_code ECSeckeyNegate(std::span<std::uint8_t, 32> out,
                                                           std::span<const std::uint8_t, 32> seckey) noexcept;
// Sets out = seckey + tweak mod n. Constant time in the key and the tweak; only whether the call is
// refused is released. Errc::invalidPrivateKey for a key outside [1, n-1], Errc::tweakOutOfRange for a
// tweak of n or more, Errc::tweakedSecretKeyZero when the sum is 0 (tweak = n - seckey); out is
// unchanged on failure. out may overlap seckey and tweak.
[[nodiscard]] TARKEL_EXPORT std::error_code ECSeckeyTweakAdd(
    std::span<std::uint8_t, 32> out, std::span<const std::uint8_t, 32> seckey,
    std::span<const std::uint8_t, 32> tweak) noexcept;
// Sets out = seckey * tweak mod n. Constant time in the key and the tweak; only whether the call is
// refused is released. Errc::invalidPrivateKey for a key outside [1, n-1], Errc::tweakOutOfRange for a
// tweak of n or more, Errc::tweakedSecretKeyZero for a tweak of 0; out is unchanged on failure. out may
// overlap seckey and tweak.
[[nodiscard]] TARKEL_EXPORT std::error_code ECSeckeyTweakMul(
    std::span<std::uint8_t, 32> out, std::span<const std::uint8_t, 32> seckey,
    std::span<const std::uint8_t, 32> tweak) noexcept;

// Sets out = -pubkey. Errc::pubkeyInfinity or Errc::notOnCurve for a key that names no point; out is
// unchanged on failure. out may be pubkey. Variable time: the key is public.
[[nodiscard]] TARKEL_EXPORT std::error_code ECPubkeyNegate(PublicKey& out, const PublicKey& pubkey) noexcept;
// Sets out = pubkey + tweak*G, through the variable-time multi-scalar multiplication.
// Errc::pubkeyInfinity or Errc::notOnCurve for a key that names no point, Errc::tweakOutOfRange for a
// tweak of n or more, Errc::resultInfinity when the sum is the point at infinity; out is unchanged on
// failure. out may be pubkey and may overlap tweak. Variable time: the key and the tweak are public.
[[nodiscard]] TARKEL_EXPORT std::error_code ECPubkeyTweakAdd(
    PublicKey& out, const PublicKey& pubkey, std::span<const std::uint8_t, 32> tweak) noexcept;
// Sets out = tweak*pubkey, through the variable-time multi-scalar multiplication.
// Errc::pubkeyInfinity or Errc::notOnCurve for a key that names no point, Errc::tweakOutOfRange for a
// tweak of n or more, Errc::resultInfinity for a tweak of 0; out is unchanged on failure. out may be
// pubkey and may overlap tweak. Variable time: the key and the tweak are public.
[[nodiscard]] TARKEL_EXPORT std::error_code ECPubkeyTweakMul(
    PublicKey& out, const PublicKey& pubkey, std::span<const std::uint8_t, 32> tweak) noexcept;
// Sets out to the sum of pubkeys. Errc::combineEmpty for no keys, Errc::pubkeyInfinity or
// Errc::notOnCurve for a key that names no point, Errc::resultInfinity when the sum is the point at
// infinity; out is unchanged on failure. out may be one of pubkeys. Variable time: the keys are public.
[[nodiscard]] TARKEL_EXPORT std::error_code ECPubkeyCombine(PublicKey& out,
                                                            std::span<const PublicKey> pubkeys) noexcept;

}  // namespace tarkel
