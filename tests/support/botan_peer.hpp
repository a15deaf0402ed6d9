// SPDX-License-Identifier: MIT
#pragma once
// Botan 2 as a peer: the curve (asked for by object identifier), conversions between its integers and
// points and byte strings, and its keys and signatures made from tarkel's inputs.
//
// Botan marks its RFC 6979 header as becoming internal; the peer target defines
// BOTAN_NO_DEPRECATED_WARNINGS, as that notice is no fault of the programs here.

#include <botan/auto_rng.h>
#include <botan/bigint.h>
#include <botan/ec_group.h>
#include <botan/ecdh.h>
#include <botan/ecdsa.h>
#include <botan/hmac_drbg.h>
#include <botan/oids.h>
#include <botan/point_gfp.h>
#include <botan/pubkey.h>
#include <botan/rfc6979.h>

#include <cstdint>
#include <span>

#include "bytes.hpp"

namespace tarkel::test::botan {

inline const Botan::EC_Group& curve() {
  static const Botan::EC_Group group(Botan::OID::from_string("1.3.132.0.10"));
  return group;
}

// The big-endian integer of b.
inline Botan::BigInt bigInt(std::span<const std::uint8_t> b) { return Botan::BigInt(b.data(), b.size()); }

// v, which must lie in [0, 2^256), as 32 big-endian bytes.
inline Bytes32 bytes32(const Botan::BigInt& v) {
  Bytes32 out{};
  Botan::BigInt::encode_1363(out.data(), out.size(), v);
  return out;
}

inline Bytes encode(const Botan::PointGFp& p, bool compressed) {
  return p.encode(compressed ? Botan::PointGFp::COMPRESSED : Botan::PointGFp::UNCOMPRESSED);
}

inline Botan::PointGFp decode(std::span<const std::uint8_t> encoding) {
  return curve().OS2ECP(encoding.data(), encoding.size());
}

// The digest reduced mod n, as RFC 6979's bits2octets makes it and as Botan's nonce function takes it.
inline Botan::BigInt reducedDigest(std::span<const std::uint8_t, 32> digest) {
  return bigInt(digest) % curve().get_order();
}

inline Botan::ECDSA_PrivateKey signingKey(std::span<const std::uint8_t, 32> secret,
                                          Botan::RandomNumberGenerator& rng) {
  return Botan::ECDSA_PrivateKey(rng, curve(), bigInt(secret));
}

// Botan's signature r || s on message. "Raw(SHA-256)" signs the 32 given bytes as the digest and takes
// HMAC-SHA-256 for its RFC 6979 nonce; "EMSA1(SHA-256)" hashes the message first.
inline Bytes sign(std::span<const std::uint8_t, 32> secret, std::span<const std::uint8_t> message,
                  const char* padding) {
  Botan::AutoSeeded_RNG rng;
  // The signer keeps references into the key.
  const Botan::ECDSA_PrivateKey key = signingKey(secret, rng);
  Botan::PK_Signer signer(key, rng, padding);
  return signer.sign_message(message.data(), message.size(), rng);
}

}  // namespace tarkel::test::botan
