// SPDX-License-Identifier: MIT
#pragma once
// ECDSA signatures: the 64-byte record, its compact and DER encodings, signing and verification.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>

#include <tarkel/context.hpp>
#include <tarkel/export.hpp>
#include <tarkel/pubkey.hpp>

namespace tarkel {

// A signature: r then s, each 32 bytes big-endian. Any 64 bytes are a record; values of 0 or of n and
// more are kept as they are and never verify.
struct ECDSASignature {
  std::array<std::uint8_t, 64> data{};  // r || s
};

// Longest DER encoding of a signature: two 33-byte integers with their headers in a sequence.
inline constexpr std::size_t ECDSASignatureDERMaxSize = 72;

// Reads the 64-byte compact form r || s. Errc::signatureCompactLength for any other length; sig is
// unchanged on failure. input may overlap sig.
[[nodiscard]] TARKEL_EXPORT std::error_code ECDSASignatureParseCompact(
    ECDSASignature& sig, std::span<const std::uint8_t> input) noexcept;
// Reads a strict DER SEQUENCE of two INTEGERs: exactly the bytes a DER encoder writes (minimal lengths,
// which for a signature are always the short form; no negative integer, no superfluous leading zero,
// nothing after the sequence), each integer at most 32 bytes of value. One of the Errc::der* errors
// otherwise; sig is unchanged on failure. input may overlap sig.
[[nodiscard]] TARKEL_EXPORT std::error_code ECDSASignatureParseDER(
    ECDSASignature& sig, std::span<const std::uint8_t> input) noexcept;
// Writes r || s into output[0..63] and returns 64; returns 0 and writes nothing when output is shorter.
// output may overlap sig.
[[nodiscard]] TARKEL_EXPORT std::size_t ECDSASignatureSerializeCompact(std::span<std::uint8_t> output,
                                                                       const ECDSASignature& sig) noexcept;
// Writes the DER encoding (8 to 72 bytes) into the front of output and returns its length; returns 0
// and writes nothing when output is too short. output may overlap sig.
[[nodiscard]] TARKEL_EXPORT std::size_t ECDSASignatureSerializeDER(std::span<std::uint8_t> output,
                                                                   const ECDSASignature& sig) noexcept;
// Sets out = in with s replaced by n - s when n/2 < s < n, and returns whether it did; s of n or more is
// left as it is. out may be in.
TARKEL_EXPORT bool ECDSASignatureNormalize(ECDSASignature& out, const ECDSASignature& in) noexcept;

// Signs a 32-byte message digest with a 32-byte secret key (SEC 1, 4.1.3) into sig, in the low-s form
// (s <= (n-1)/2). The digest is read big-endian and reduced mod n. The nonce is RFC 6979's (section 3.2,
// HMAC-SHA-256), so signing is deterministic; 32 bytes of extra entropy, when given, are mixed in as
// its section 3.6 describes. Constant time in the key, the nonce and the extra entropy; every secret
// intermediate is wiped. Errc::nullContext or Errc::contextCannotSign for a context without the signing
// capability, Errc::digestLength, Errc::privateKeyLength, Errc::extraEntropyLength for inputs of
// another length, Errc::invalidPrivateKey for a key outside [1, n-1]; sig is unchanged on failure.
// sig may overlap digest32, seckey and extraEntropy32.
[[nodiscard]] TARKEL_EXPORT std::error_code ECDSASign(
    const Context* ctx, ECDSASignature& sig, std::span<const std::uint8_t> digest32,
    std::span<const std::uint8_t> seckey,
    std::optional<std::span<const std::uint8_t>> extraEntropy32 = std::nullopt) noexcept;

// Verifies sig on a 32-byte message digest against pubkey (SEC 1, 4.1.4): the digest is read big-endian
// and reduced mod n, r and s must lie in [1, n-1], both s and n - s verify. Returns an empty error code
// for a valid signature and Errc::invalidSignature for any other; Errc::nullContext,
// Errc::contextCannotVerify, Errc::digestLength, Errc::pubkeyInfinity and Errc::notOnCurve for the
// arguments that cannot be verified against. Variable time: everything it reads is public.
[[nodiscard]] TARKEL_EXPORT std::error_code ECDSAVerify(const Context* ctx, const ECDSASignature& sig,
                                                        std::span<const std::uint8_t> digest32,
                                                        const PublicKey& pubkey) noexcept;

}  // namespace tarkel
