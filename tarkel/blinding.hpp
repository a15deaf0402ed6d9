// SPDX-License-Identifier: MIT
#pragma once
// Blinding of the multiplications by a secret scalar: each starts from its point rescaled by a secret
// field element b != 0, (X, Y, Z) -> (b^2 X, b^3 Y, b Z), the same point in another representation, so
// that the values its field operations take differ from call to call and from what an observer who
// knows the inputs can compute. b comes from what the call already holds: the signers' nonce
// derivation, or for key derivation and ECDH a hash of the secret with a value drawn at start-up.

#include <array>
#include <cstdint>
#include <span>

#include <tarkel/field.hpp>
#include <tarkel/group_formulas.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {

// Sets b to the 32 big-endian bytes reduced mod p, with 0 taken to 1: below p and nonzero, magnitude 1,
// normalized. Constant time in the bytes.
void blindFromBytes(FieldElement& b, std::span<const std::uint8_t, 32> bytes) noexcept;

// Sets b to the blinding of a multiplication by k with no nonce derivation behind it: blindFromBytes of
// SHA-256(start-up seed || bytes(k) || extra), extra being public bytes of the call (the point of ECDH;
// empty for the generator). Without a seed (the draw failed) the secret alone makes it. Constant time in
// k and the seed; only the length of extra steers branches. Its working copies are wiped.
void blindFromSecret(FieldElement& b, const Scalar& k, std::span<const std::uint8_t> extra = {}) noexcept;

// The bytes of the seed of blindFromSecret, drawn once from the system's random source when the library
// is loaded (zero when the draw failed), for the constant-time checker to mark secret.
[[nodiscard]] std::span<std::uint8_t> blindingSeed() noexcept;

// Sets p to the same point as (b^2 X, b^3 Y, b Z), for a Jacobian p over either field type and b != 0
// (infinity stays infinity); magnitudes 1. Constant time; the powers of b are wiped.
template <class J>
TARKEL_ALWAYS_INLINE void blindPoint(J& p, const FieldOf<J>& b) noexcept {
  FieldOf<J> b2, b3;
  b2.sqr(b);
  b3.mul(b2, b);
  p.x.mul(p.x, b2);
  p.y.mul(p.y, b3);
  p.z.mul(p.z, b);
  b2.clear();
  b3.clear();
}

}  // namespace tarkel
