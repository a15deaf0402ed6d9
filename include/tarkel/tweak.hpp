// SPDX-License-Identifier: MIT
#pragma once
// Key tweaks: negating a key, adding a tweak t to it (the secret key + t mod n, the public key + t*G)
// and multiplying it by t, for secret and public keys alike, and the sum of public keys. The two sides
// agree: tweaking a secret key and deriving its public key gives the public key tweaked the same way.
// A secret tweak gives a new SecretKey and leaves the one it was given alone; a public tweak writes its
// output only when it succeeds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

#include <tarkel/export.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/result.hpp>
#include <tarkel/seckey.hpp>

namespace tarkel {

// Bytes of a tweak: an integer below n, big-endian.
inline constexpr std::size_t ECTweakSize = 32;

// Borrows bytes of run-time length as a tweak, for every function here and the x-only, key-pair and
// taproot tweaks of <tarkel/schnorr.hpp>: Errc::tweakLength unless they are 32. Only the length is
// checked (the range is the tweak's function's to check) and nothing is copied, so the tweak stays in
// the caller's bytes, to be wiped there when it is secret.
[[nodiscard]] inline Result<std::span<const std::uint8_t, ECTweakSize>> ECTweakFromBytes(
    std::span<const std::uint8_t> bytes) noexcept {
  return fixedBytes<ECTweakSize>(bytes, Errc::tweakLength);
}

// Returns the key n - seckey, whose public key is the negated one. Constant time in the key; the
// intermediates and the stack below are wiped. Errc::invalidPrivateKey for a moved-from key.
[[nodiscard]] TARKEL_EXPORT Result<SecretKey> ECSeckeyNegate(const SecretKey& seckey) noexcept;
// Returns the key seckey + tweak mod n, whose public key is seckey's plus tweak*G. Constant time in
// the key and the tweak, which are both secret: only whether the call is refused is released, and the
// intermediates and the stack below are wiped. In the order checked: Errc::invalidPrivateKey for a
// moved-from key, Errc::tweakOutOfRange for a tweak of n or more, Errc::tweakedSecretKeyZero when the
// sum is 0 (tweak = n - seckey).
[[nodiscard]] TARKEL_EXPORT Result<SecretKey> ECSeckeyTweakAdd(
    const SecretKey& seckey, std::span<const std::uint8_t, ECTweakSize> tweak) noexcept;
// Returns the key seckey * tweak mod n, whose public key is tweak times seckey's. Constant time in the
// key and the tweak, as ECSeckeyTweakAdd. In the order checked: Errc::invalidPrivateKey for a
// moved-from key, Errc::tweakOutOfRange for a tweak of n or more, Errc::tweakedSecretKeyZero for 0.
[[nodiscard]] TARKEL_EXPORT Result<SecretKey> ECSeckeyTweakMul(
    const SecretKey& seckey, std::span<const std::uint8_t, ECTweakSize> tweak) noexcept;

// Sets out = -pubkey. Errc::pubkeyInfinity or Errc::notOnCurve for a key that names no point; out is
// unchanged on failure. out may be pubkey. Variable time: the key is public.
[[nodiscard]] TARKEL_EXPORT std::error_code ECPubkeyNegate(PublicKey& out, const PublicKey& pubkey) noexcept;
// Sets out = pubkey + tweak*G, through the variable-time multi-scalar multiplication.
// Errc::pubkeyInfinity or Errc::notOnCurve for a key that names no point, Errc::tweakOutOfRange for a
// tweak of n or more, Errc::resultInfinity when the sum is the point at infinity; out is unchanged on
// failure. out may be pubkey and may overlap tweak. Variable time: the key and the tweak are public.
[[nodiscard]] TARKEL_EXPORT std::error_code ECPubkeyTweakAdd(
    PublicKey& out, const PublicKey& pubkey, std::span<const std::uint8_t, ECTweakSize> tweak) noexcept;
// Sets out = tweak*pubkey, through the variable-time multi-scalar multiplication.
// Errc::pubkeyInfinity or Errc::notOnCurve for a key that names no point, Errc::tweakOutOfRange for a
// tweak of n or more, Errc::resultInfinity for a tweak of 0; out is unchanged on failure. out may be
// pubkey and may overlap tweak. Variable time: the key and the tweak are public.
[[nodiscard]] TARKEL_EXPORT std::error_code ECPubkeyTweakMul(
    PublicKey& out, const PublicKey& pubkey, std::span<const std::uint8_t, ECTweakSize> tweak) noexcept;
// Sets out to the sum of pubkeys. Errc::combineEmpty for no keys, Errc::pubkeyInfinity or
// Errc::notOnCurve for a key that names no point, Errc::resultInfinity when the sum is the point at
// infinity; out is unchanged on failure. out may be one of pubkeys. Variable time: the keys are public.
[[nodiscard]] TARKEL_EXPORT std::error_code ECPubkeyCombine(PublicKey& out,
                                                            std::span<const PublicKey> pubkeys) noexcept;

}  // namespace tarkel
