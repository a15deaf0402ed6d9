// SPDX-License-Identifier: MIT
#pragma once
// ElligatorSwift (BIP 324): public keys as 64 bytes that look uniformly random, any 64 bytes read back as
// an x-only key, and the x-only key agreement over two such encodings.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

#include <tarkel/ecdh.hpp>
#include <tarkel/export.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/result.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/seckey.hpp>

namespace tarkel {

// Bytes of an ElligatorSwift encoding: u then t, 32 big-endian bytes each.
inline constexpr std::size_t EllSwiftSize = 64;
// Bytes of the randomness that picks one encoding among the many of a key.
inline constexpr std::size_t EllSwiftRandomnessSize = 32;

// Borrows bytes of run-time length as the randomness of EllSwiftEncode and EllSwiftCreate:
// Errc::randomnessLength unless they are 32. Nothing is copied.
[[nodiscard]] inline Result<std::span<const std::uint8_t, EllSwiftRandomnessSize>>
EllSwiftRandomnessFromBytes(std::span<const std::uint8_t> bytes) noexcept {
  return fixedBytes<EllSwiftRandomnessSize>(bytes, Errc::randomnessLength);
}

// An ElligatorSwift encoding. Public, and any 64 bytes are one: each decodes to some x on the curve.
struct EllSwiftPublicKey {
  std::array<std::uint8_t, EllSwiftSize> data{};  // u || t
};

// Which side of the key agreement the caller is: the initiator's encoding comes first in the hash.
enum class EllSwiftRole : unsigned char {
  initiator,  // the side that opened the connection
  responder,  // the side that accepted it
};

// Sets out to an encoding of the x of pubkey, picked by randomness from the uniform distribution over
// its encodings (the same randomness gives the same encoding). Variable time: key and randomness are
// public. "public key at infinity" or "public key not on curve" for a key that names no point, out
// unchanged.
[[nodiscard]] TARKEL_EXPORT std::error_code EllSwiftEncode(
    EllSwiftPublicKey& out, const PublicKey& pubkey,
    std::span<const std::uint8_t, EllSwiftRandomnessSize> randomness) noexcept;
// As EllSwiftEncode with randomness drawn from the system's source (fillRandom), whose errno it returns
// when that fails.
[[nodiscard]] TARKEL_EXPORT std::error_code EllSwiftEncode(EllSwiftPublicKey& out,
                                                           const PublicKey& pubkey) noexcept;

// Sets out to an encoding of the public key of seckey, picked by randomness as EllSwiftEncode does:
// ellswift_create for a key the caller has. Constant time in the key, wiped with the stack below;
// the encoding of its public key is variable time, in that public key and the randomness. "invalid
// private key" for a moved-from key, out unchanged.
[[nodiscard]] TARKEL_EXPORT std::error_code EllSwiftCreate(
    EllSwiftPublicKey& out, const SecretKey& seckey,
    std::span<const std::uint8_t, EllSwiftRandomnessSize> randomness) noexcept;
// As EllSwiftCreate with randomness drawn from the system's source, whose errno it returns when that
// fails.
[[nodiscard]] TARKEL_EXPORT std::error_code EllSwiftCreate(EllSwiftPublicKey& out,
                                                           const SecretKey& seckey) noexcept;

// Sets out to the x-only key (even y) of the x that encoding decodes to, u and t read mod p; every
// encoding decodes. Variable time: the encoding is public.
TARKEL_EXPORT void EllSwiftDecode(XOnlyPublicKey& out, const EllSwiftPublicKey& encoding) noexcept;

// Writes into output the 32-byte x of k*P, for the secret key k and a point P with the x that theirs
// decodes to (ellswift_ecdh_xonly). Constant time in k, the encoding being public; every intermediate
// and the stack below are wiped. "invalid private key" for a moved-from key, and the check of ECDH
// (Errc::resultCheckFailed, a fault), output unchanged.
[[nodiscard]] TARKEL_EXPORT std::error_code EllSwiftECDHXOnly(SharedSecret& output,
                                                              const EllSwiftPublicKey& theirs,
                                                              const SecretKey& seckey) noexcept;

// Writes into output BIP 324's shared secret: the tagged hash "bip324_ellswift_xonly_ecdh" of the
// initiator's encoding, the responder's and the x of EllSwiftECDHXOnly(theirs, seckey), where ours is the
// caller's own encoding and role its side. Constant time in k as EllSwiftECDHXOnly, and wiped the same
// way. "invalid private key" for a moved-from key, and the check of EllSwiftECDHXOnly;
// output unchanged.
[[nodiscard]] TARKEL_EXPORT std::error_code EllSwiftECDH(SharedSecret& output,
                                                         const EllSwiftPublicKey& theirs,
                                                         const EllSwiftPublicKey& ours,
                                                         const SecretKey& seckey, EllSwiftRole role) noexcept;

}  // namespace tarkel
