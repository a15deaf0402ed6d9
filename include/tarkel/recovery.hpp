// SPDX-License-Identifier: MIT
#pragma once
// Recoverable ECDSA signatures: a signature with the recovery id that names its R among the points
// whose x gives r, its 65-byte compact encoding, and recovery of the signer's public key from it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>
#include <type_traits>

#include <tarkel/context.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/export.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/result.hpp>
#include <tarkel/seckey.hpp>

namespace tarkel {

// Bytes of the compact encoding: r, s, then the recovery id.
inline constexpr std::size_t ECDSARecoverableSignatureCompactSize = 65;

// r then s, each 32 bytes big-endian, then the recovery id: bit 0 the parity of R's y, bit 1 set when
// R's x is r + n rather than r. Any 65 bytes are a record; an id above 3 or an r or s that no signature
// has is refused by the functions that read it.
struct ECDSARecoverableSignature {
  std::array<std::uint8_t, ECDSARecoverableSignatureCompactSize> data{};  // r || s || id
};

// Signs as ECDSASign does, with the same r and s and the same refusals, and records the recovery id.
// Constant time in the key, the nonce and the extra entropy; sig is unchanged on failure.
// extraEntropy32 may overlap sig. Checked as ECDSASign, the recovery id too (R's parity and whether
// its x is r + n): a fault gives Errc::signatureCheckFailed, not a wrong signature.
[[nodiscard]] TARKEL_EXPORT std::error_code ECDSASignRecoverable(
    const Context& ctx, ECDSARecoverableSignature& sig, const MessageDigest& digest, const SecretKey& seckey,
    std::optional<std::span<const std::uint8_t, 32>> extraEntropy32 = std::nullopt) noexcept;

// Reads the 65-byte compact form r || s || id. Errc::recoverableSignatureLength for another length,
// Errc::recoveryIdRange for an id above 3; r and s are kept as they are. sig is unchanged on failure.
// input may overlap sig.
[[nodiscard]] TARKEL_EXPORT std::error_code ECDSARecoverableSignatureParseCompact(
    ECDSARecoverableSignature& sig, std::span<const std::uint8_t> input) noexcept;
// Writes r || s || id into output[0..64] and returns 65; returns 0 and writes nothing when output is
// shorter or the id is above 3. output may overlap sig.
[[nodiscard]] TARKEL_EXPORT std::size_t ECDSARecoverableSignatureSerializeCompact(
    std::span<std::uint8_t> output, const ECDSARecoverableSignature& sig) noexcept;
#ifndef TARKEL_LEGACY_ARRAY_FORMS
// Refused at compile time: an output whose type holds fewer than 65 bytes.
template <class Bytes>
requires FixedBytesShorterThan<std::remove_reference_t<Bytes>, ECDSARecoverableSignatureCompactSize>
    std::size_t ECDSARecoverableSignatureSerializeCompact(Bytes&& output,
                                                          const ECDSARecoverableSignature& sig)
= delete;
#endif
// Returns r || s || id; Errc::recoveryIdRange for an id above 3.
[[nodiscard]] inline Result<std::array<std::uint8_t, ECDSARecoverableSignatureCompactSize>>
ECDSARecoverableSignatureSerializeCompact(const ECDSARecoverableSignature& sig) noexcept {
  std::array<std::uint8_t, ECDSARecoverableSignatureCompactSize> out{};
  if (ECDSARecoverableSignatureSerializeCompact(out, sig) == 0) return Errc::recoveryIdRange;
  return out;
}
// Sets out to the ordinary signature r || s of sig, dropping the recovery id. out may overlap sig.
TARKEL_EXPORT void ECDSARecoverableSignatureConvert(ECDSASignature& out,
                                                    const ECDSARecoverableSignature& sig) noexcept;

// Recovers the public key that made sig on digest (SEC 1, 4.1.6): R is the point with x = r (or r + n
// for ids 2 and 3) and the id's parity of y, and the key is r^-1 (s*R - e*G), e the digest read
// big-endian and reduced mod n. The key verifies sig with ECDSAVerify. In the order checked:
// Errc::contextCannotVerify for a
// context without the verifying capability, Errc::recoveryIdRange for an id above 3,
// Errc::invalidSignature for r or s outside [1, n-1], Errc::recoveryXRange when r + n is p or more,
// Errc::recoveryNotOnCurve when no point has that x, Errc::resultInfinity when the key would be the
// point at infinity; pubkey is unchanged on failure. pubkey may overlap sig. Variable time: everything
// it reads is public.
[[nodiscard]] TARKEL_EXPORT std::error_code ECDSARecover(const Context& ctx, PublicKey& pubkey,
                                                         const ECDSARecoverableSignature& sig,
                                                         const MessageDigest& digest) noexcept;
// Returns the public key that made sig on digest, as ECDSARecover above recovers it, with the same
// refusals in the same order. A recovered key is a value made from the inputs, so it comes as a Result;
// the form above, which writes into pubkey, stays for callers that keep the key in place.
[[nodiscard]] inline Result<PublicKey> ECDSARecover(const Context& ctx, const ECDSARecoverableSignature& sig,
                                                    const MessageDigest& digest) noexcept {
  PublicKey pubkey;
  if (const std::error_code ec = ECDSARecover(ctx, pubkey, sig, digest)) return ec;
  return pubkey;
}

}  // namespace tarkel
