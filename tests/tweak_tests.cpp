// SPDX-License-Identifier: MIT
// Key tweaks against the GMP reference: the secret tweaks modulo n, the public ones and the sum of keys
// on the reference curve, each refusal with the output left alone, and the law that ties the two sides:
// the public key of a tweaked secret key is the public key tweaked the same way.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <tarkel/pubkey.hpp>
#include <tarkel/result.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/tweak.hpp>

#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"

namespace tarkel {
namespace {

using test::Bytes32;
using test::curveG;
using test::CurvePoint;
using test::hex;
using test::keyOf;
using test::mod;
using test::pow2;
using test::scalarN;
using test::sentinelKey;
using test::toBytes32;

enum class Op { negate, add, mul };

const char* nameOf(Op op) { return op == Op::negate ? "negate" : op == Op::add ? "add" : "mul"; }

// What a secret tweak gave: the refusal, or the new key's bytes.
struct SecretResult {
  std::error_code ec;
  Bytes32 key{};
};

Result<SecretKey> tweakSecret(Op op, const SecretKey& key, const Bytes32& tweak) {
  switch (op) {
    case Op::negate:
      return ECSeckeyNegate(key);
    case Op::add:
      return ECSeckeyTweakAdd(key, tweak);
    case Op::mul:
      break;
  }
  return ECSeckeyTweakMul(key, tweak);
}

// The secret tweaks through one door: each test names the operation and its operands only. key must be
// a valid secret key.
SecretResult tweakSecret(Op op, const Bytes32& key, const Bytes32& tweak) {
  const Result<SecretKey> tweaked = tweakSecret(op, *SecretKey::fromBytes(key), tweak);
  SecretResult r{tweaked.error(), {}};
  if (tweaked) std::copy(tweaked->bytes().begin(), tweaked->bytes().end(), r.key.begin());
  return r;
}

// The same for the public tweaks; out starts as the sentinel key.
struct PublicResult {
  std::error_code ec;
  PublicKey key = sentinelKey();
};

PublicResult tweakPublic(Op op, const PublicKey& key, const Bytes32& tweak) {
  PublicResult r;
  switch (op) {
    case Op::negate:
      r.ec = ECPubkeyNegate(r.key, key);
      break;
    case Op::add:
      r.ec = ECPubkeyTweakAdd(r.key, key, tweak);
      break;
    case Op::mul:
      r.ec = ECPubkeyTweakMul(r.key, key, tweak);
      break;
  }
  if (r.ec) {
    EXPECT_EQ(r.key.data, sentinelKey().data) << nameOf(op) << ": output written although refused";
  }
  return r;
}

PublicKey publicKeyOf(const Bytes32& secret) {
  PublicKey key;
  EXPECT_FALSE(ECPubkeyCreate(key, std::span<const std::uint8_t>(secret))) << hex(secret);
  return key;
}

// Keys at the ends of [1, n-1] and at limb edges, and some drawn at random.
std::vector<mpz_class> edgeAndRandomKeys(test::TestRng& rng, int random) {
  const mpz_class& n = scalarN();
  std::vector<mpz_class> keys = {1, 2, n - 1, n - 2, (n - 1) / 2, (n + 1) / 2, pow2(255), pow2(128) - 1};
  for (int i = 0; i < random; ++i) keys.push_back(1 + rng.below(n - 1));
  return keys;
}

// Tweaks at the edges, those that cancel the key (n - key for the sum) or undo it (key^-1 for the
// product), those of n and more, and random ones.
std::vector<mpz_class> tweaksFor(const mpz_class& key, test::TestRng& rng) {
  const mpz_class& n = scalarN();
  return {0, 1, 2, n - 1, n - key, test::invModN(key), n, n + 1, pow2(256) - 1, rng.below(n), rng.value(256)};
}

TEST(SecretTweak, MatchesArithmeticModNAndRefusesOutOfRangeAndZero) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0x7EA0001);
  for (const mpz_class& k : edgeAndRandomKeys(rng, 4)) {
    const Bytes32 key = toBytes32(k);
    const SecretResult neg = tweakSecret(Op::negate, key, {});
    ASSERT_FALSE(neg.ec) << hex(key);
    EXPECT_EQ(neg.key, toBytes32(n - k)) << hex(key);
    for (const mpz_class& t : tweaksFor(k, rng)) {
      const Bytes32 tweak = toBytes32(t);
      for (const Op op : {Op::add, Op::mul}) {
        SCOPED_TRACE(std::string(nameOf(op)) + " key " + hex(key) + " tweak " + hex(tweak));
        const SecretResult got = tweakSecret(op, key, tweak);
        const mpz_class want = op == Op::add ? mod(k + t, n) : mod(k * t, n);
        if (t >= n) {
          EXPECT_EQ(got.ec, Errc::tweakOutOfRange);
        } else if (want == 0) {
          EXPECT_EQ(got.ec, Errc::tweakedSecretKeyZero);
        } else {
          ASSERT_FALSE(got.ec) << got.ec.message();
          EXPECT_EQ(got.key, toBytes32(want));
        }
      }
    }
  }
}

// A moved-from key holds zeros, the only invalid key a SecretKey can hold; it is judged before the
// tweak.
TEST(SecretTweak, RefusesAMovedFromKeyWhateverTheTweak) {
  SecretKey key = *SecretKey::fromBytes(toBytes32(7));
  const SecretKey taken = std::move(key);
  for (const Bytes32& tweak : {toBytes32(1), test::groupOrderBytes}) {
    for (const Op op : {Op::negate, Op::add, Op::mul}) {
      const Result<SecretKey> tweaked = tweakSecret(op, key, tweak);  // NOLINT(bugprone-use-after-move)
      EXPECT_EQ(tweaked.error(), Errc::invalidPrivateKey) << nameOf(op);
    }
  }
  // The key moved into holds the key: adding 0 gives it back.
  EXPECT_EQ(*ECSeckeyTweakAdd(taken, Bytes32{}), taken);
}

// The public tweaks on the reference curve: key + t*G, t*key and -key, for keys with and without a
// known secret.
TEST(PublicTweak, MatchesTheReferenceCurveAndRefusesOutOfRangeAndInfinity) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0x7EA0003);
  std::vector<std::pair<mpz_class, CurvePoint>> keys;  // secret (0 when unknown) and point
  for (const mpz_class& k : edgeAndRandomKeys(rng, 2)) keys.emplace_back(k, test::curveMul(k, curveG()));
  for (int i = 0; i < 2; ++i) keys.emplace_back(0, test::randomCurvePoint(rng));

  for (const auto& [k, point] : keys) {
    const PublicKey key = keyOf(point);
    const PublicResult neg = tweakPublic(Op::negate, key, {});
    ASSERT_FALSE(neg.ec);
    EXPECT_EQ(neg.key.data, test::encode64(test::curveNeg(point)));
    std::vector<mpz_class> tweaks = {0, 1, 2, n - 1, n, pow2(256) - 1, rng.below(n)};
    if (k != 0) tweaks.push_back(n - k);  // key + t*G at infinity
    for (const mpz_class& t : tweaks) {
      const Bytes32 tweak = toBytes32(t);
      for (const Op op : {Op::add, Op::mul}) {
        SCOPED_TRACE(std::string(nameOf(op)) + " key " + hex(key.data) + " tweak " + hex(tweak));
        const PublicResult got = tweakPublic(op, key, tweak);
        if (t >= n) {
          EXPECT_EQ(got.ec, Errc::tweakOutOfRange);
          continue;
        }
        const CurvePoint want =
            op == Op::add ? test::curveAdd(point, test::curveMul(t, curveG())) : test::curveMul(t, point);
        if (want.infinity) {
          EXPECT_EQ(got.ec, Errc::resultInfinity);
        } else {
          ASSERT_FALSE(got.ec) << got.ec.message();
          EXPECT_EQ(got.key.data, test::encode64(want));
        }
      }
    }
  }
}

// Keys that name no point, in every operation on public keys; the sum is refused wherever in the list
// such a key stands.
TEST(PublicTweak, RefusesKeysThatNameNoPoint) {
  PublicKey offCurve = keyOf(curveG());
  offCurve.data[63] ^= 1;
  const PublicKey g = keyOf(curveG());
  const struct {
    PublicKey key;
    Errc error;
  } bad[] = {{PublicKey{}, Errc::pubkeyInfinity}, {offCurve, Errc::notOnCurve}};
  for (const auto& b : bad) {
    for (const Op op : {Op::negate, Op::add, Op::mul})
      EXPECT_EQ(tweakPublic(op, b.key, toBytes32(1)).ec, b.error) << nameOf(op);
    const std::vector<std::vector<PublicKey>> lists = {{b.key}, {g, b.key}, {b.key, g, g}};
    for (const std::vector<PublicKey>& list : lists) {
      PublicKey out = sentinelKey();
      EXPECT_EQ(ECPubkeyCombine(out, list), b.error);
      EXPECT_EQ(out.data, sentinelKey().data);
    }
  }
}

// Sums on the reference curve, including those that pass through infinity, double a key, or cancel.
TEST(Combine, SumsOnTheReferenceCurve) {
  test::TestRng rng(0x7EA0005);
  const CurvePoint p = test::randomCurvePoint(rng), q = test::randomCurvePoint(rng);
  const CurvePoint minusP = test::curveNeg(p);
  struct Case {
    const char* name;
    std::vector<CurvePoint> points;
  };
  std::vector<Case> cases = {{"one key", {p}},
                             {"two", {p, q}},
                             {"a key twice", {p, p}},
                             {"through infinity", {p, minusP, q}},
                             {"cancelling", {p, q, minusP, test::curveNeg(q)}},
                             {"G and -G", {curveG(), test::curveNeg(curveG())}}};
  Case many{"twenty", {}};
  for (int i = 0; i < 20; ++i) many.points.push_back(test::randomCurvePoint(rng));
  cases.push_back(many);
  for (const Case& c : cases) {
    std::vector<PublicKey> keys;
    CurvePoint want;
    for (const CurvePoint& point : c.points) {
      keys.push_back(keyOf(point));
      want = test::curveAdd(want, point);
    }
    PublicKey out = sentinelKey();
    const std::error_code ec = ECPubkeyCombine(out, keys);
    if (want.infinity) {
      EXPECT_EQ(ec, Errc::resultInfinity) << c.name;
      EXPECT_EQ(out.data, sentinelKey().data) << c.name;
    } else {
      ASSERT_FALSE(ec) << c.name << ": " << ec.message();
      EXPECT_EQ(out.data, test::encode64(want)) << c.name;
    }
  }

  PublicKey out = sentinelKey();
  EXPECT_EQ(ECPubkeyCombine(out, {}), Errc::combineEmpty);
  EXPECT_EQ(out.data, sentinelKey().data);
}

// The law: for every secret key k and tweak t, the public key of the tweaked secret is the tweaked public
// key (of k + t it is public(k) + t*G, of k*t it is t*public(k), of -k it is -public(k)), the sum of
// public(a) and public(b) is public(a + b), and the two sides refuse together: a zero secret where the
// point is at infinity, a tweak out of range on both.
TEST(TweakLaw, PublicKeyOfTheTweakedSecretIsTheTweakedPublicKey) {
  const mpz_class& n = scalarN();
  test::TestRng rng(0x7EA0006);
  for (const mpz_class& k : edgeAndRandomKeys(rng, 40)) {
    const Bytes32 key = toBytes32(k);
    const PublicKey pub = publicKeyOf(key);
    const PublicResult negated = tweakPublic(Op::negate, pub, {});
    ASSERT_FALSE(negated.ec);
    EXPECT_EQ(publicKeyOf(tweakSecret(Op::negate, key, {}).key), negated.key) << hex(key);
    std::vector<mpz_class> tweaks = tweaksFor(k, rng);
    tweaks.push_back(k);  // the sum 2k, the product k^2
    for (const mpz_class& t : tweaks) {
      const Bytes32 tweak = toBytes32(t);
      for (const Op op : {Op::add, Op::mul}) {
        SCOPED_TRACE(std::string(nameOf(op)) + " key " + hex(key) + " tweak " + hex(tweak));
        const SecretResult secret = tweakSecret(op, key, tweak);
        const PublicResult tweaked = tweakPublic(op, pub, tweak);
        if (secret.ec == Errc::tweakedSecretKeyZero) {
          EXPECT_EQ(tweaked.ec, Errc::resultInfinity);
        } else {
          EXPECT_EQ(tweaked.ec, secret.ec);
        }
        if (!secret.ec && !tweaked.ec) {
          EXPECT_EQ(publicKeyOf(secret.key), tweaked.key);
        }
      }
    }

    // public(k) + public(b) = public(k + b), for b in the table's range.
    for (const mpz_class& b : std::vector<mpz_class>{1, n - 1, n - k, k, 1 + rng.below(n - 1)}) {
      const std::array<PublicKey, 2> pair = {pub, publicKeyOf(toBytes32(b))};
      PublicKey sum = sentinelKey();
      const std::error_code ec = ECPubkeyCombine(sum, pair);
      const SecretResult secretSum = tweakSecret(Op::add, key, toBytes32(b));
      if (mod(k + b, n) == 0) {
        EXPECT_EQ(ec, Errc::resultInfinity);
        EXPECT_EQ(secretSum.ec, Errc::tweakedSecretKeyZero);
      } else {
        ASSERT_FALSE(ec || secretSum.ec) << hex(b);
        EXPECT_EQ(sum, publicKeyOf(secretSum.key)) << hex(b);
      }
    }
  }
}

}  // namespace
}  // namespace tarkel
