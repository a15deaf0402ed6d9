// SPDX-License-Identifier: MIT
// Key tweaks and combination against OpenSSL's BN and EC_POINT arithmetic as an independent peer: the
// secret tweaks as BN_mod_sub, BN_mod_add and BN_mod_mul over n, the public ones as EC_POINT_invert,
// EC_POINT_mul (t*G + 1*P and t*P) and EC_POINT_add, on random and edge keys and tweaks. A refusal
// agrees when OpenSSL's numbers show its cause: a tweak of n or more, a zero secret, a point at
// infinity.

#include <gtest/gtest.h>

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

namespace tarkel {
namespace {

using crosscheck::count;
using crosscheck::PeerTally;
using crosscheck::tally;
using test::Bytes;
using test::Bytes32;
using test::hex;
using test::random32;
using test::openssl::Bn;
using test::openssl::bnBytes;
using test::openssl::bnWord;
using test::openssl::bytes32;
using test::openssl::curve;
using test::openssl::Point;
using test::openssl::randomSecret;

// An answer: the bytes of the result, or nothing for a refusal.
using Answer = std::optional<Bytes>;

void compare(PeerTally& t, const std::string& what, const Answer& ours, const Answer& theirs) {
  if (!count(t, ours == theirs)) {
    ADD_FAILURE() << what << ": tarkel " << (ours ? hex(*ours) : "refused") << ", OpenSSL "
                  << (theirs ? hex(*theirs) : "refused");
  }
}

Answer secretAnswer(const Result<SecretKey>& key) {
  if (!key) return std::nullopt;
  return Bytes(key->bytes().begin(), key->bytes().end());
}

Answer publicAnswer(const std::error_code& ec, const PublicKey& key) {
  if (ec) return std::nullopt;
  Bytes out(65);
  out.resize(ECPubkeySerialize(out, key, ECUncompressed));
  return out;
}

// A secret of OpenSSL's, or nothing when it is 0, as the secret tweaks refuse it.
Answer peerSecret(const Bn& v) {
  if (BN_is_zero(v.get())) return std::nullopt;
  const Bytes32 b = bytes32(v.get());
  return Bytes(b.begin(), b.end());
}

// A point of OpenSSL's, uncompressed, or nothing at infinity.
Answer peerPoint(const Point& q) {
  if (curve().isInfinity(q.get())) return std::nullopt;
  return curve().encode(q.get(), false);
}

bool belowN(const Bytes32& v) { return BN_cmp(bnBytes(v).get(), curve().n()) < 0; }

// Big-endian n - v for v <= n.
Bytes32 orderMinus(const Bytes32& v) { return bytes32(curve().negateModN(bnBytes(v).get()).get()); }

// Secrets at the ends of [1, n-1] and at limb edges, then random ones.
std::vector<Bytes32> secrets(std::mt19937_64& rng, int random) {
  std::vector<Bytes32> out;
  for (const std::uint64_t small : {1, 2, 3}) out.push_back(bytes32(bnWord(small).get()));
  for (const std::uint64_t small : {1, 2}) out.push_back(orderMinus(bytes32(bnWord(small).get())));
  for (const int bit : {64, 128, 192, 255}) {
    const Bn b = bnWord(1);
    test::openssl::require(BN_lshift(b.get(), b.get(), bit) == 1, "BN_lshift");
    out.push_back(bytes32(b.get()));
  }
  for (int i = 0; i < random; ++i) out.push_back(randomSecret(rng));
  return out;
}

// Tweaks for the secret key: 0, 1, n - 1, the one that cancels it, its inverse, n and more, random.
std::vector<Bytes32> tweaksFor(const Bytes32& key, std::mt19937_64& rng) {
  Bytes32 allOnes;
  allOnes.fill(0xFF);
  return {Bytes32{},
          bytes32(bnWord(1).get()),
          orderMinus(bytes32(bnWord(1).get())),
          orderMinus(key),
          bytes32(curve().inverseModN(bnBytes(key).get()).get()),
          test::groupOrderBytes,
          allOnes,
          randomSecret(rng),
          random32(rng)};
}

TEST(TweakCross, SecretTweaksMatchBnArithmetic) {
  std::mt19937_64 rng(0x7C0001);
  for (const Bytes32& key : secrets(rng, 200)) {
    const Bn k = bnBytes(key);
    const SecretKey seckey = *SecretKey::fromBytes(key);
    compare(tally.seckeyNegate, "negate " + hex(key), secretAnswer(ECSeckeyNegate(seckey)),
            peerSecret(curve().negateModN(k.get())));
    for (const Bytes32& tweak : tweaksFor(key, rng)) {
      const Bn t = bnBytes(tweak);
      const bool inRange = belowN(tweak);
      compare(tally.seckeyTweakAdd, "add " + hex(key) + " + " + hex(tweak),
              secretAnswer(ECSeckeyTweakAdd(seckey, tweak)),
              inRange ? peerSecret(curve().addModN(k.get(), t.get())) : std::nullopt);
      compare(tally.seckeyTweakMul, "mul " + hex(key) + " * " + hex(tweak),
              secretAnswer(ECSeckeyTweakMul(seckey, tweak)),
              inRange ? peerSecret(curve().mulModN(k.get(), t.get())) : std::nullopt);
    }
  }
}

// Public keys with a known secret (whose tweaks include the one that cancels the key) and without.
TEST(TweakCross, PublicTweaksMatchPointArithmetic) {
  std::mt19937_64 rng(0x7C0002);
  std::vector<std::pair<Bytes, Bytes32>> keys;  // encoding, and the secret or 1
  for (const Bytes32& secret : secrets(rng, 120))
    keys.emplace_back(curve().publicKeyOf(secret, true), secret);
  while (keys.size() < 150) {
    Bytes enc = {static_cast<std::uint8_t>(0x02 | (rng() & 1))};
    const Bytes32 x = random32(rng);
    enc.insert(enc.end(), x.begin(), x.end());
    if (curve().publicPoint(enc)) keys.emplace_back(enc, bytes32(bnWord(1).get()));
  }

  for (const auto& [enc, secret] : keys) {
    PublicKey key, out;
    ASSERT_FALSE(ECPubkeyParse(key, enc)) << hex(enc);
    const Point p = *curve().publicPoint(enc);
    const std::error_code negated = ECPubkeyNegate(out, key);
    compare(tally.pubkeyNegate, "negate " + hex(enc), publicAnswer(negated, out),
            peerPoint(curve().negate(p.get())));
    for (const Bytes32& tweak : tweaksFor(secret, rng)) {
      const Bn t = bnBytes(tweak);
      const bool inRange = belowN(tweak);
      const std::error_code added = ECPubkeyTweakAdd(out, key, tweak);
      compare(tally.pubkeyTweakAdd, "add " + hex(enc) + " + " + hex(tweak) + "*G", publicAnswer(added, out),
              inRange ? peerPoint(curve().multiply(t.get(), p.get(), bnWord(1).get())) : std::nullopt);
      const std::error_code multiplied = ECPubkeyTweakMul(out, key, tweak);
      compare(tally.pubkeyTweakMul, "mul " + hex(tweak) + " * " + hex(enc), publicAnswer(multiplied, out),
              inRange ? peerPoint(curve().multiply(nullptr, p.get(), t.get())) : std::nullopt);
      if (HasFailure()) return;
    }
  }
}

// Sums of one to eight keys, some of which cancel an earlier key or repeat it.
TEST(TweakCross, CombinationMatchesPointAddition) {
  std::mt19937_64 rng(0x7C0003);
  for (int i = 0; i < 400; ++i) {
    std::vector<Bytes32> secretsOfList;
    const std::size_t size = 1 + rng() % 8;
    for (std::size_t j = 0; j < size; ++j) {
      const std::uint64_t kind = rng() % 8;
      if (j > 0 && kind == 0) {
        secretsOfList.push_back(orderMinus(secretsOfList[rng() % j]));
      } else if (j > 0 && kind == 1) {
        secretsOfList.push_back(secretsOfList[rng() % j]);
      } else {
        secretsOfList.push_back(randomSecret(rng));
      }
    }
    // The last key cancels the sum of the others, now and then.
    if (size > 1 && rng() % 6 == 0) {
      Bn sum = bnWord(0);
      for (std::size_t j = 0; j + 1 < size; ++j)
        sum = curve().addModN(sum.get(), bnBytes(secretsOfList[j]).get());
      if (!BN_is_zero(sum.get())) secretsOfList.back() = orderMinus(bytes32(sum.get()));
    }

    std::vector<PublicKey> keys;
    Point sum = curve().point();
    std::string what = "sum of";
    for (const Bytes32& s : secretsOfList) {
      const Point q = curve().multiplyG(bnBytes(s).get());
      const Bytes enc = curve().encode(q.get(), true);
      keys.emplace_back();
      ASSERT_FALSE(ECPubkeyParse(keys.back(), enc));
      sum = curve().add(sum.get(), q.get());
      what += ' ';
      what += hex(enc);
    }
    PublicKey out;
    const std::error_code ec = ECPubkeyCombine(out, keys);
    compare(tally.pubkeyCombine, what, publicAnswer(ec, out), peerPoint(sum));
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tarkel
