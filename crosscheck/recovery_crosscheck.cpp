// SPDX-License-Identifier: MIT
// Public-key recovery against OpenSSL's point arithmetic (Q = r^-1 (s*R - e*G) on EC_POINT_mul, R
// lifted by EC_POINT_set_compressed_coordinates) and, where found, Botan 2's recovering ECDSA_PublicKey
// constructor, for every recovery id of signatures made by OpenSSL, by tarkel's recoverable signing,
// and made up with an r small enough that ids 2 and 3 name points. Every key recovered is put to
// OpenSSL's verification of the signature, and the signer's key is among those of its signature.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <tarkel/tarkel.hpp>

#include "support/bytes.hpp"
#include "support/openssl_peer.hpp"
#include "tally.hpp"

#ifdef TARKEL_HAVE_BOTAN
#include "support/botan_peer.hpp"
#endif

namespace tarkel {
namespace {

using crosscheck::count;
using crosscheck::tally;
using test::Bytes;
using test::Bytes32;
using test::hex;
using test::random32;
using test::openssl::Bn;
using test::openssl::bnBytes;
using test::openssl::bytes32;
using test::openssl::curve;
using test::openssl::randomSecret;
using Bytes64 = test::openssl::Bytes64;

using Answer = std::optional<Bytes>;  // an uncompressed key, or nothing for a refusal

std::string describe(const Answer& a) { return a ? hex(*a) : "refused"; }

// tarkel's recovery for r || s with this id, and its reason when it gives no key.
Answer recoverWithTarkel(const Bytes64& rs, std::uint8_t id, const Bytes32& digest, std::error_code& reason) {
  ECDSARecoverableSignature sig;
  std::copy(rs.begin(), rs.end(), sig.data.begin());
  sig.data[64] = id;
  PublicKey key;
  reason = ECDSARecover(*ContextStatic, key, sig, digest);
  if (reason) return std::nullopt;
  Bytes out(65);
  out.resize(ECPubkeySerialize(out, key, ECUncompressed));
  return out;
}

Answer recoverWithTarkel(const Bytes64& rs, std::uint8_t id, const Bytes32& digest) {
  std::error_code reason;
  return recoverWithTarkel(rs, id, digest, reason);
}

// The answers of tarkel, OpenSSL and Botan for each id of one signature, compared and counted; returns
// the keys tarkel recovered.
std::vector<Bytes> crossRecover(const Bytes64& rs, const Bytes32& digest) {
  std::vector<Bytes> keys;
  for (std::uint8_t id = 0; id < 4; ++id) {
    const std::string what = "r || s " + hex(rs) + " id " + std::to_string(id) + " digest " + hex(digest);
    std::error_code ourReason;
    const Answer ours = recoverWithTarkel(rs, id, digest, ourReason);
    // OpenSSL's key, or its cause for none, which must be tarkel's reason.
    const auto peer = curve().recover(rs, id, digest);
    const Answer theirs = peer.key ? Answer(curve().encode(peer.key->get(), false)) : std::nullopt;
    const bool sameCause = ours || ourReason == peer.refusal;
    if (!count(tally.recoveryOpenssl, ours == theirs && sameCause))
      ADD_FAILURE() << what << ": tarkel " << describe(ours) << " (" << ourReason.message() << "), OpenSSL "
                    << describe(theirs);
#ifdef TARKEL_HAVE_BOTAN
    const Answer botan = test::botan::recover(digest, rs, id);
    if (!count(tally.recoveryBotan, ours == botan))
      ADD_FAILURE() << what << ": tarkel " << describe(ours) << ", Botan " << describe(botan);
#endif
    if (ours) {
      const std::optional<bool> verified = curve().verify(*ours, digest, rs);
      if (!count(tally.recoveredVerified, verified == true))
        ADD_FAILURE() << what << ": OpenSSL does not verify the signature with the recovered key "
                      << hex(*ours);
      keys.push_back(*ours);
    }
  }
  return keys;
}

bool contains(const std::vector<Bytes>& keys, const Bytes& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

TEST(RecoveryCross, SignaturesByOpenSSLRecoverTheSignerForEveryId) {
  std::mt19937_64 rng(0x2C0001);
  for (int i = 0; i < 300; ++i) {
    const Bytes32 secret = randomSecret(rng), digest = random32(rng);
    const auto key = curve().key(secret);
    const Bytes64 rs = curve().sign(key.get(), digest);
    const Bytes signer = curve().encode(key.get(), false);
    const std::vector<Bytes> keys = crossRecover(rs, digest);
    EXPECT_TRUE(contains(keys, signer)) << "the signer's key is not recovered from " << hex(rs);
    // OpenSSL's s may be high: n - s with the other parity names the same key.
    Bytes64 other = rs;
    const Bytes32 negS = bytes32(curve().negateModN(bnBytes(std::span(rs).last<32>()).get()).get());
    std::copy(negS.begin(), negS.end(), other.begin() + 32);
    EXPECT_TRUE(contains(crossRecover(other, digest), signer));
    if (HasFailure()) return;
  }
}

TEST(RecoveryCross, RecoverableSignaturesByTarkelRecoverTheSigner) {
  const auto ctx = ContextCreate(ContextSign);
  std::mt19937_64 rng(0x2C0002);
  for (int i = 0; i < 300; ++i) {
    const Bytes32 secret = randomSecret(rng), digest = random32(rng);
    ECDSARecoverableSignature sig;
    ASSERT_FALSE(ECDSASignRecoverable(*ctx, sig, digest, *SecretKey::fromBytes(secret)));
    Bytes64 rs;
    std::copy_n(sig.data.begin(), rs.size(), rs.begin());
    const Bytes signer = curve().publicKeyOf(secret, false);
    // The key of the signature's own id is the signer's, by all three.
    const std::vector<Bytes> keys = crossRecover(rs, digest);
    EXPECT_EQ(recoverWithTarkel(rs, sig.data[64], digest), signer);
    const auto peer = curve().recover(rs, sig.data[64], digest);
    ASSERT_TRUE(peer.key.has_value());
    EXPECT_EQ(curve().encode(peer.key->get(), false), signer);
    EXPECT_TRUE(contains(keys, signer));
    if (HasFailure()) return;
  }
}

// r below p - n, so that x = r + n is a coordinate too: ids 2 and 3 name points when it has one. Also r
// at the ends of its range and r + n at p.
TEST(RecoveryCross, SmallROfMadeUpSignaturesForEveryId) {
  std::mt19937_64 rng(0x2C0003);
  const Bn pMinusN = test::openssl::bnNew();
  test::openssl::require(BN_sub(pMinusN.get(), curve().p(), curve().n()) == 1, "BN_sub");
  std::vector<Bytes32> rs = {bytes32(test::openssl::bnWord(1).get()), bytes32(pMinusN.get()),
                             bytes32(curve().negateModN(test::openssl::bnWord(1).get()).get())};
  const Bn last = test::openssl::bnNew();
  test::openssl::require(BN_copy(last.get(), pMinusN.get()) != nullptr && BN_sub_word(last.get(), 1) == 1,
                         "BN_sub_word");
  rs.push_back(bytes32(last.get()));
  for (int i = 0; i < 200; ++i) {
    const Bn r = bnBytes(random32(rng));
    test::openssl::require(BN_nnmod(r.get(), r.get(), pMinusN.get(), curve().ctx()) == 1, "BN_nnmod");
    if (!BN_is_zero(r.get())) rs.push_back(bytes32(r.get()));
  }
  for (const Bytes32& r : rs) {
    Bytes64 sig;
    std::copy(r.begin(), r.end(), sig.begin());
    const Bytes32 s = randomSecret(rng);
    std::copy(s.begin(), s.end(), sig.begin() + 32);
    crossRecover(sig, random32(rng));
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tarkel
