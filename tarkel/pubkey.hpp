#pragma once
// Public keys: derivation from a secret key, the 33- and 65-byte encodings, and comparison.

#include <array>
#include <cstdint>
#include <span>
#include <system_error>

namespace tarkel {

// The affine x then y of the key's point, each 32 bytes big-endian and fully reduced; 64 zero bytes
// stand for the point at infinity. Treat as opaque.
struct PublicKey {
  std::array<std::uint8_t, 64> data{};
};

// Serialization selectors, compared for equality.
inline constexpr std::uint64_t ECCompressed = 2;
inline constexpr std::uint64_t ECUncompressed = 4;

// Parses a 33-byte compressed or 65-byte uncompressed encoding. Coordinates of p or more are refused.
// On failure returns the reason and leaves pubkey unchanged.
[[nodiscard]] std::error_code ECPubkeyParse(PublicKey& pubkey, std::span<const std::uint8_t> input);
// Writes the 33- or 65-byte encoding selected by flags into the front of output and returns its length;
// returns 0 and writes nothing for a key at infinity, a short output or other flags.
int ECPubkeySerialize(std::span<std::uint8_t> output, const PublicKey& pubkey, std::uint64_t flags);
// Orders keys by their compressed encodings (infinity first); returns -1, 0 or 1.
int ECPubkeyCmp(const PublicKey& pubkey1, const PublicKey& pubkey2);
// Derives the public key of a 32-byte secret key in constant time and wipes the intermediates.
// On failure returns the reason and leaves pubkey unchanged.
[[nodiscard]] std::error_code ECPubkeyCreate(PublicKey& pubkey, std::span<const std::uint8_t> seckey);

}  // namespace tarkel

#include <tarkel/export.hpp>

namespace tarkel {

// Checks that seckey is a valid secret key: 32 bytes, big-endian, from 1 to n - 1. Returns
// "private key must be 32 bytes" for another length and "invalid private key" for a value out of
// range. Constant time in the key; only the verdict is released.
[[nodiscard]] TARKEL_EXPORT std::error_code ECSeckeyVerify(std::span<const std::uint8_t> seckey) noexcept;

}  // namespace tarkel
