// SPDX-License-Identifier: MIT
// tarkel's ECDH against OpenSSL's ECDH_compute_key as an independent peer: the same secret key and the
// same public point give the same 32-byte x, for random pairs, for secrets at the ends of the range and
// around lambda, and for points that come from parsing rather than derivation; both sides of each
// exchange agree.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include <tarkel/tarkel.hpp>

#include "support/bytes.hpp"
#include "support/openssl_peer.hpp"
#include "tally.hpp"

namespace tarkel {
namespace {

using crosscheck::tally;
using test::Bytes;
using test::Bytes32;
using test::hex;
using test::openssl::curve;
using test::openssl::randomSecret;

// The uncompressed encoding of secret*G by OpenSSL.
Bytes peerPubkey(const Bytes32& secret) { return curve().publicKeyOf(secret, false); }

const Bytes32 order = test::groupOrderBytes;
const Bytes32 lambda = test::fromHex<32>("5363AD4CC05C30E0A5261C028812645A122E22EA20816678DF02967C1B23BD72");

// Big-endian a - b mod 2^256.
Bytes32 minus(const Bytes32& a, const Bytes32& b) {
  Bytes32 r{};
  int borrow = 0;
  for (int i = 31; i >= 0; --i) {
    const int d = a[i] - b[i] - borrow;
    r[i] = static_cast<std::uint8_t>(d & 0xFF);
    borrow = d < 0 ? 1 : 0;
  }
  return r;
}

Bytes32 plus(const Bytes32& a, const Bytes32& b) {
  Bytes32 r{};
  int carry = 0;
  for (int i = 31; i >= 0; --i) {
    const int d = a[i] + b[i] + carry;
    r[i] = static_cast<std::uint8_t>(d & 0xFF);
    carry = d >> 8;
  }
  return r;
}

Bytes32 halved(const Bytes32& a) {
  Bytes32 r{};
  for (int i = 0, carry = 0; i < 32; ++i) {
    r[i] = static_cast<std::uint8_t>((a[i] >> 1) | (carry << 7));
    carry = a[i] & 1;
  }
  return r;
}

Bytes32 small(std::uint8_t v) {
  Bytes32 r{};
  r[31] = v;
  return r;
}

// tarkel's secret for secret and the key of encoding, compared with OpenSSL's.
void crossShared(const Bytes32& secret, std::span<const std::uint8_t> encoding) {
  PublicKey key;
  ASSERT_FALSE(ECPubkeyParse(key, encoding)) << hex(encoding);
  SharedSecret ours;
  ASSERT_FALSE(ECDH(ours, key, *SecretKey::fromBytes(secret)));
  const Bytes32 theirs = curve().ecdh(secret, encoding);
  if (std::ranges::equal(ours.bytes(), theirs)) {
    ++tally.sharedAgreed;
  } else {
    ++tally.sharedDisagreed;
    ADD_FAILURE() << "secret " << hex(secret) << ", key " << hex(encoding) << ": tarkel " << hex(ours.bytes())
                  << ", OpenSSL " << hex(theirs);
  }
}

TEST(Ecdh, RandomExchangesMatchPeerBothWays) {
  std::mt19937_64 rng(0xEC0D0001);
  for (int i = 0; i < 500; ++i) {
    const Bytes32 a = randomSecret(rng), b = randomSecret(rng);
    const Bytes pubA = peerPubkey(a), pubB = peerPubkey(b);
    crossShared(a, pubB);
    crossShared(b, pubA);
    PublicKey keyA, keyB;
    ASSERT_FALSE(ECPubkeyParse(keyA, pubA));
    ASSERT_FALSE(ECPubkeyParse(keyB, pubB));
    SharedSecret sharedA, sharedB;
    ASSERT_FALSE(ECDH(sharedA, keyB, *SecretKey::fromBytes(a)));
    ASSERT_FALSE(ECDH(sharedB, keyA, *SecretKey::fromBytes(b)));
    ASSERT_EQ(hex(sharedA.bytes()), hex(sharedB.bytes()));
    if (HasFatalFailure()) return;
  }
}

TEST(Ecdh, EdgeSecretsMatchPeer) {
  const Bytes32 one = small(1);
  const Bytes32 half = halved(minus(order, one));  // (n - 1)/2
  std::vector<Bytes32> secrets = {one,
                                  small(2),
                                  small(3),
                                  small(31),
                                  small(32),
                                  minus(order, one),
                                  minus(order, small(2)),
                                  minus(order, small(3)),
                                  half,
                                  plus(half, one),
                                  lambda,
                                  minus(order, lambda),
                                  minus(lambda, one),
                                  plus(lambda, one)};
  for (int bit : {64, 127, 128, 129, 192, 255}) {
    Bytes32 p{};
    p[31 - bit / 8] = static_cast<std::uint8_t>(1 << (bit % 8));
    secrets.push_back(p);
    secrets.push_back(minus(p, one));
  }
  std::mt19937_64 rng(0xEC0D0002);
  std::vector<Bytes> keys = {peerPubkey(one), peerPubkey(minus(order, one))};
  for (int i = 0; i < 4; ++i) keys.push_back(peerPubkey(randomSecret(rng)));
  for (const Bytes32& s : secrets) {
    for (const Bytes& k : keys) {
      crossShared(s, k);
      if (HasFatalFailure()) return;
    }
  }
}

// Keys that reach tarkel through the compressed encoding, x chosen at random: no secret is behind them
// on either side.
TEST(Ecdh, ParsedCompressedKeysMatchPeer) {
  std::mt19937_64 rng(0xEC0D0003);
  int done = 0;
  while (done < 200) {
    std::array<std::uint8_t, 33> enc{};
    enc[0] = static_cast<std::uint8_t>(0x02 | (rng() & 1));
    for (std::size_t i = 1; i < enc.size(); ++i) enc[i] = static_cast<std::uint8_t>(rng());
    PublicKey key;
    if (ECPubkeyParse(key, enc)) continue;  // about half of all x have no point
    crossShared(randomSecret(rng), enc);
    if (HasFatalFailure()) return;
    ++done;
  }
}

}  // namespace
}  // namespace tarkel
