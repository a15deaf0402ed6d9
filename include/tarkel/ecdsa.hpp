// SPDX-License-Identifier: MIT
#pragma once
// ECDSA signatures: the 64-byte record, its compact and DER encodings, signing and verification.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>
#include <type_traits>

#include <tarkel/context.hpp>
#include <tarkel/export.hpp>
#include <tarkel/parallel.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/result.hpp>
#include <tarkel/seckey.hpp>

namespace tarkel {

// Bytes of a message digest, the input of signing and verification.
inline constexpr std::size_t MessageDigestSize = 32;

// A message digest: 32 bytes, read big-endian (SHA-256 of the message, say). Made implicitly from
// anything that is 32 bytes at compile time (std::array<std::uint8_t, 32>, std::span<const
// std::uint8_t, 32>), so that a digest of another size does not compile, and from bytes of a length
// known only at run time through the checked fromBytes().
class MessageDigest {
 public:
  // The digest held in bytes, which are 32 at compile time.
  template <class Bytes>
  requires std::convertible_to<const Bytes&, std::span<const std::uint8_t, MessageDigestSize>> MessageDigest(
      const Bytes& bytes)
  noexcept {  // NOLINT(google-explicit-constructor): on purpose
    const std::span<const std::uint8_t, MessageDigestSize> from = bytes;
    std::copy(from.begin(), from.end(), bytes_.begin());
  }

  // The digest held in bytes; "digest must be 32 bytes" for another length.
  [[nodiscard]] static Result<MessageDigest> fromBytes(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() != MessageDigestSize) return Errc::digestLength;
    return MessageDigest(bytes.first<MessageDigestSize>());
  }

  // The 32 bytes of the digest.
  [[nodiscard]] std::span<const std::uint8_t, MessageDigestSize> bytes() const noexcept { return bytes_; }

  // Whether two digests hold the same bytes.
  [[nodiscard]] friend bool operator==(const MessageDigest&, const MessageDigest&) noexcept = default;

 private:
  std::array<std::uint8_t, MessageDigestSize> bytes_{};
};

// Bytes of the compact encoding of a signature, r then s.
inline constexpr std::size_t ECDSASignatureCompactSize = 64;

// A signature: r then s, each 32 bytes big-endian. Any 64 bytes are a record; values of 0 or of n and
// more are kept as they are and never verify.
struct ECDSASignature {
  std::array<std::uint8_t, ECDSASignatureCompactSize> data{};  // r || s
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
#ifndef TARKEL_LEGACY_ARRAY_FORMS
// Refused at compile time: an output whose type holds fewer than 64 bytes, for the compact form.
template <class Bytes>
requires FixedBytesShorterThan<std::remove_reference_t<Bytes>, ECDSASignatureCompactSize> std::size_t
ECDSASignatureSerializeCompact(Bytes&& output, const ECDSASignature& sig)
= delete;
// Refused at compile time: an output whose type holds fewer than 72 bytes, which some signatures need.
template <class Bytes>
requires FixedBytesShorterThan<std::remove_reference_t<Bytes>, ECDSASignatureDERMaxSize> std::size_t
ECDSASignatureSerializeDER(Bytes&& output, const ECDSASignature& sig)
= delete;
#endif

// Returns r || s.
[[nodiscard]] inline std::array<std::uint8_t, ECDSASignatureCompactSize> ECDSASignatureSerializeCompact(
    const ECDSASignature& sig) noexcept {
  return sig.data;
}

// A DER encoding of a signature, 8 to 72 bytes, held in place: bytes() is the encoding.
struct ECDSASignatureDER {
  std::array<std::uint8_t, ECDSASignatureDERMaxSize> data{};  // the encoding, then zeros
  std::size_t size = 0;                                       // bytes of the encoding

  // The encoding, the first size bytes of data.
  [[nodiscard]] std::span<const std::uint8_t> bytes() const noexcept { return std::span(data).first(size); }
};

// Returns the DER encoding of sig; every signature record has one.
[[nodiscard]] inline ECDSASignatureDER ECDSASignatureSerializeDER(const ECDSASignature& sig) noexcept {
  ECDSASignatureDER der;
  der.size = ECDSASignatureSerializeDER(der.data, sig);
  return der;
}
// Sets out = in with s replaced by n - s when n/2 < s < n, and returns whether it did; s of n or more is
// left as it is. out may be in.
TARKEL_EXPORT bool ECDSASignatureNormalize(ECDSASignature& out, const ECDSASignature& in) noexcept;

// Bytes of the extra entropy that signing may mix into its nonce.
inline constexpr std::size_t ECDSAExtraEntropySize = 32;

// Borrows bytes of run-time length as the extra entropy of ECDSASign and ECDSASignRecoverable:
// Errc::extraEntropyLength unless they are 32. Nothing is copied.
[[nodiscard]] inline Result<std::span<const std::uint8_t, ECDSAExtraEntropySize>> ECDSAExtraEntropyFromBytes(
    std::span<const std::uint8_t> bytes) noexcept {
  return fixedBytes<ECDSAExtraEntropySize>(bytes, Errc::extraEntropyLength);
}

// Signs digest with seckey (SEC 1, 4.1.3) into sig, in the low-s form (s <= (n-1)/2). The digest is
// read big-endian and reduced mod n. The nonce is RFC 6979's (section 3.2, HMAC-SHA-256), so signing is
// deterministic; 32 bytes of extra entropy, when given, are mixed in as its section 3.6 describes.
// Constant time in the key, the nonce and the extra entropy; every secret intermediate is wiped.
// Checked in this order: Errc::contextCannotSign for a context without the signing capability,
// Errc::invalidPrivateKey for a moved-from key, then the check below; sig is unchanged on failure.
// extraEntropy32 may overlap sig. Checked by a verification that reads the key, digest and nonce afresh and
// multiplies G once more (blinded, constant time): a fault anywhere in computing r or s, or in the nonce,
// gives Errc::signatureCheckFailed, not a wrong signature.
[[nodiscard]] TARKEL_EXPORT std::error_code ECDSASign(
    const Context& ctx, ECDSASignature& sig, const MessageDigest& digest, const SecretKey& seckey,
    std::optional<std::span<const std::uint8_t, 32>> extraEntropy32 = std::nullopt) noexcept;

// Whether sig is a valid signature of digest by pubkey (SEC 1, 4.1.4): the digest is read big-endian
// and reduced mod n, r and s must lie in [1, n-1], both s and n - s verify. The reason for a no, in
// the order checked: Errc::contextCannotVerify, Errc::pubkeyInfinity or Errc::notOnCurve for arguments
// that cannot be verified against, then Errc::invalidSignature for a signature that does not hold. Variable
// time: everything it reads is public.
[[nodiscard]] TARKEL_EXPORT Verdict ECDSAVerify(const Context& ctx, const ECDSASignature& sig,
                                                const MessageDigest& digest,
                                                const PublicKey& pubkey) noexcept;

// One signature of ECDSAVerifyMany: the signature, the digest it signs and the key it is checked under.
struct ECDSAVerifyItem {
  ECDSASignature signature;  // the signature to check
  MessageDigest digest;      // the digest it signs
  PublicKey key;             // the key it is checked under
};

// Sets verdicts[i] to ECDSAVerify's answer for items[i], for every i: the same answer and reason, but
// sixteen multiplications at a time in the lanes of AVX-512 IFMA where the processor has it (about 0.35 of
// verifying one by one), and the items in pieces of 64 spread over up to parallelism.threads threads;
// the verdicts do not depend on either. Returns Errc::verdictsSizeMismatch, verdicts untouched, when
// the two spans differ in size; Errc::contextCannotVerify, every verdict set to it, for a context that
// cannot verify; else nothing. About 60 KB of stack per thread, no allocation but the threads. Variable
// time: everything it reads is public.
[[nodiscard]] TARKEL_EXPORT std::error_code ECDSAVerifyMany(const Context& ctx,
                                                            std::span<const ECDSAVerifyItem> items,
                                                            std::span<Verdict> verdicts,
                                                            Parallelism parallelism = {}) noexcept;

}  // namespace tarkel
