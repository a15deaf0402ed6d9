// SPDX-License-Identifier: MIT
#pragma once
// Records made for the tests: receivers full of junk, limbs at the bound of a magnitude, sentinels that
// show what a refused call left behind, and tarkel's public records of reference values.

#include <gmpxx.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <tarkel/ecdsa.hpp>
#include <tarkel/field.hpp>
#include <tarkel/group.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/seckey.hpp>

#include "curve_oracle.hpp"
#include "gmp_oracle.hpp"

namespace tarkel::test {

// A Jacobian point at infinity whose coordinates hold junk: only the flag may count.
inline GroupElementJacobian junkInfinity(TestRng& rng) {
  GroupElementJacobian r;
  r.x = fieldFromMpz(rng.below(fieldP()));
  r.y = fieldFromMpz(rng.below(fieldP()));
  r.z = fieldFromMpz(rng.below(fieldP()));
  r.infinity = true;
  return r;
}

// A receiver full of junk, its flag either way, so that nothing left in it from before can pass for a
// result.
inline GroupElementJacobian junkRecord(TestRng& rng) {
  GroupElementJacobian r = junkInfinity(rng);
  r.infinity = (rng.word() & 1) != 0;
  return r;
}

// Every limb at the largest value that magnitude m allows: values near 2m * 2^256, far from canonical.
inline FieldElement atMagnitudeBound(std::int64_t m) {
  const auto k = 2 * static_cast<std::uint64_t>(m);
  return {{k * limb0Max, k * limb0Max, k * limb0Max, k * limb0Max, k * limb4Max}, m, false};
}

// A key that no call is expected to produce, to show what a refused call left behind.
inline PublicKey sentinelKey() {
  PublicKey k;
  for (std::size_t i = 0; i < k.data.size(); ++i) k.data[i] = static_cast<std::uint8_t>(0xC3 ^ (7 * i));
  return k;
}

// The same for a signature.
inline ECDSASignature sentinelSignature() {
  ECDSASignature sig;
  for (std::size_t i = 0; i < sig.data.size(); ++i) sig.data[i] = static_cast<std::uint8_t>(0x5A ^ (11 * i));
  return sig;
}

// The public key of a reference point, infinity as all zeros.
inline PublicKey keyOf(const CurvePoint& p) {
  PublicKey key;
  key.data = encode64(p);
  return key;
}

// The secret key x, which must be in [1, n - 1]: reading the empty Result of another value throws.
inline SecretKey secretKeyOf(const mpz_class& x) { return *SecretKey::fromBytes(toBytes32(x)); }

// The signature r || s; r and s in [0, 2^256).
inline ECDSASignature signatureOf(const mpz_class& r, const mpz_class& s) {
  ECDSASignature sig;
  const auto rb = toBytes32(r), sb = toBytes32(s);
  std::copy(rb.begin(), rb.end(), sig.data.begin());
  std::copy(sb.begin(), sb.end(), sig.data.begin() + 32);
  return sig;
}

}  // namespace tarkel::test
