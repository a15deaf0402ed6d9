// SPDX-License-Identifier: MIT
#pragma once
// Public keys: derivation from a secret key, the 33- and 65-byte encodings, and comparison; the check
// of a secret key.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>
#include <type_traits>

#include <tarkel/export.hpp>
#include <tarkel/result.hpp>
#include <tarkel/seckey.hpp>

namespace tarkel {

// The affine x then y of the key's point, each 32 bytes big-endian and fully reduced; 64 zero bytes
// stand for the point at infinity. Treat as opaque.
struct PublicKey {
  std::array<std::uint8_t, 64> data{};  // x || y, or all zero for infinity
};

inline constexpr std::size_t ECPubkeyCompressedSize = 33;    // bytes of the compressed encoding
inline constexpr std::size_t ECPubkeyUncompressedSize = 65;  // bytes of the uncompressed encoding

// Serialization selector, compared for equality. Its own type so that neither a bool nor a context flag
// passes for it; any value other than the two below, made explicitly (ECFlag{3}), selects nothing.
enum class ECFlag : std::uint64_t {};
inline constexpr ECFlag ECCompressed{2};    // 33 bytes: 0x02 (y even) or 0x03 (y odd), then x
inline constexpr ECFlag ECUncompressed{4};  // 65 bytes: 0x04, then x and y

// Parses a 33-byte compressed or 65-byte uncompressed encoding. Coordinates of p or more are refused.
// On failure returns the reason and leaves pubkey unchanged. input may overlap pubkey.
[[nodiscard]] TARKEL_EXPORT std::error_code ECPubkeyParse(PublicKey& pubkey,
                                                          std::span<const std::uint8_t> input) noexcept;
// Writes the 33- or 65-byte encoding selected by flags into the front of output and returns its length;
// returns 0 and writes nothing for a key at infinity, a short output or other flags. output may overlap
// pubkey.
[[nodiscard]] TARKEL_EXPORT std::size_t ECPubkeySerialize(std::span<std::uint8_t> output,
                                                          const PublicKey& pubkey, ECFlag flags) noexcept;
#ifndef TARKEL_LEGACY_ARRAY_FORMS
// Refused at compile time: an output whose type holds fewer than the 33 bytes of the shorter encoding.
template <class Bytes>
requires FixedBytesShorterThan<std::remove_reference_t<Bytes>, ECPubkeyCompressedSize> std::size_t
ECPubkeySerialize(Bytes&& output, const PublicKey& pubkey, ECFlag flags)
= delete;
#endif
// Returns the 33-byte compressed encoding of pubkey; Errc::pubkeyInfinity for the key at infinity.
[[nodiscard]] inline Result<std::array<std::uint8_t, ECPubkeyCompressedSize>> ECPubkeySerializeCompressed(
    const PublicKey& pubkey) noexcept {
  std::array<std::uint8_t, ECPubkeyCompressedSize> out{};
  if (ECPubkeySerialize(out, pubkey, ECCompressed) == 0) return Errc::pubkeyInfinity;
  return out;
}
// Returns the 65-byte uncompressed encoding of pubkey; Errc::pubkeyInfinity for the key at infinity.
[[nodiscard]] inline Result<std::array<std::uint8_t, ECPubkeyUncompressedSize>> ECPubkeySerializeUncompressed(
    const PublicKey& pubkey) noexcept {
  std::array<std::uint8_t, ECPubkeyUncompressedSize> out{};
  if (ECPubkeySerialize(out, pubkey, ECUncompressed) == 0) return Errc::pubkeyInfinity;
  return out;
}
// Orders keys by their compressed encodings (infinity first); returns -1, 0 or 1.
[[nodiscard]] TARKEL_EXPORT int ECPubkeyCmp(const PublicKey& pubkey1, const PublicKey& pubkey2) noexcept;
// Derives the public key of a 32-byte secret key in constant time and wipes the intermediates.
// On failure returns the reason and leaves pubkey unchanged. seckey may overlap pubkey. Checked: the key
// read afresh must be the scalar multiplied, the multiplication's recoding must give it back, and the
// point must be finite and on the curve; else Errc::resultCheckFailed (a fault), not a wrong key.
[[nodiscard]] TARKEL_EXPORT std::error_code ECPubkeyCreate(PublicKey& pubkey,
                                                           std::span<const std::uint8_t> seckey) noexcept;
#ifndef TARKEL_LEGACY_ARRAY_FORMS
// Refused at compile time: raw bytes of a length fixed by their type, which a 32-byte digest has too.
// Pass a SecretKey (SecretKey::fromBytes checks the bytes), or bytes of run-time length.
template <class Bytes>
requires FixedLengthBytes<const Bytes> std::error_code ECPubkeyCreate(PublicKey& pubkey, const Bytes& seckey)
= delete;
#endif
// The same for a SecretKey; fails only for a moved-from key ("invalid private key").
[[nodiscard]] TARKEL_EXPORT std::error_code ECPubkeyCreate(PublicKey& pubkey,
                                                           const SecretKey& seckey) noexcept;
// Whether seckey is a valid secret key: 32 bytes, big-endian, from 1 to n - 1. No for another length
// ("private key must be 32 bytes") and for a value out of range ("invalid private key"). Constant time
// in the key; only the verdict is released.
[[nodiscard]] TARKEL_EXPORT Verdict ECSeckeyVerify(std::span<const std::uint8_t> seckey) noexcept;

// Equality and order are those of ECPubkeyCmp, not of the raw bytes: a key is ranked by its compressed
// encoding, so every even-y key precedes every odd-y key and the key at infinity comes first. Weak,
// because data that the library did not write (a coordinate of p or more, a point off the curve) can
// compare equal to different bytes.

// Whether a and b are the same key: ECPubkeyCmp(a, b) == 0.
[[nodiscard]] inline bool operator==(const PublicKey& a, const PublicKey& b) noexcept {
  return ECPubkeyCmp(a, b) == 0;
}
// The order of a and b by ECPubkeyCmp.
[[nodiscard]] inline std::weak_ordering operator<=>(const PublicKey& a, const PublicKey& b) noexcept {
  return ECPubkeyCmp(a, b) <=> 0;
}

}  // namespace tarkel
