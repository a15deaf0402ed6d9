// SPDX-License-Identifier: MIT
// Random MuSig2 sessions of 1 to 8 signers, some keys repeated, tweaks of both kinds, messages of 0, 32
// and 100 bytes, the last signer deterministic in half of them: every partial signature verifies and
// the sum passes SchnorrVerify. With TARKEL_MUSIG_SESSIONS set, the sessions are written there for the
// oracle (support/musig_oracle.py), which recomputes each from its inputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <tarkel/context.hpp>
#include <tarkel/musig.hpp>
#include <tarkel/schnorr.hpp>

#include "support/bytes.hpp"

namespace tarkel::test {
namespace {

using nlohmann::json;

// One process plays all signers of a session: it makes and aggregates keys, applies tweaks,
// gathers public nonces, signs, checks each share and sums them. Signer records carry state from
// step to step, while a JSON record of inputs and results grows beside them. The session index
// fixes the shape, such as signer count, message length and optional inputs, and the shared
// generator supplies the random bytes. It is not passed to SecretKey::generate, so its seed does
// not determine those keys.
template <std::size_t N>
std::array<std::uint8_t, N> randomArray(std::mt19937_64& rng) {
  std::array<std::uint8_t, N> a;
  for (auto& b : a) b = static_cast<std::uint8_t>(rng());
  return a;
}

// The keys are optional because the vector default-constructs its signers before any key exists.
struct Signer {
  std::optional<KeyPair> pair;
  std::optional<SecretKey> sk;
  MusigPublicKey pk{};
  std::array<std::uint8_t, 32> rand{};
  Bytes extra;
  bool deterministic = false;
  MusigSecretNonce secnonce;
  MusigPublicNonce pubnonce;
  MusigPartialSignature psig;
};

// One session, checked here and described in out for the oracle.
void runSession(std::mt19937_64& rng, std::size_t index, json& out) {
  // Index 10, for example, gives 3 signers, a 32-byte message and 2 tweaks. As 8 and 3 share no
  // factor, any 24 consecutive indices meet every pairing of signer count and message length.
  const std::size_t count = 1 + index % 8;
  const std::size_t msgLength = std::array<std::size_t, 3>{0, 32, 100}[index % 3];
  Bytes msg(msgLength);
  for (auto& b : msg) b = static_cast<std::uint8_t>(rng());

  std::vector<Signer> signers(count);
  std::vector<MusigPublicKey> keys;
  for (std::size_t i = 0; i < count; ++i) {
    Signer& s = signers[i];
    // A quarter of the signers after the first repeat an earlier signer's key.
    if (i > 0 && rng() % 4 == 0) {
      // The draw modulo i picks a signer already filled in. The key is rebuilt from its bytes
      // because a SecretKey cannot be copied.
      s.sk.emplace(*SecretKey::fromBytes(signers[rng() % i].sk->bytes()));
    } else {
      s.sk.emplace(*SecretKey::generate());
    }
    s.pair.emplace(*KeyPair::fromSecretKey(*s.sk));
    PublicKey pub = s.pair->publicKey();
    ASSERT_EQ(ECPubkeySerialize(s.pk, pub, ECCompressed), 33u);
    s.rand = randomArray<32>(rng);
    if (index % 4 != 3) {
      s.extra.resize(rng() % 10);
      for (auto& b : s.extra) b = static_cast<std::uint8_t>(rng());
    }
    keys.push_back(s.pk);
  }
  // An odd index gives at least two signers, so the deterministic one always has other nonces to
  // aggregate. It stands last because it needs them all first.
  signers.back().deterministic = count > 1 && index % 2 == 1;

  MusigKeyAggCache cache;
  ASSERT_FALSE(MusigKeyAgg(cache, keys));
  std::vector<MusigTweak> tweaks;
  for (std::size_t t = 0; t < index % 4; ++t) {
    MusigTweak tweak{randomArray<32>(rng), rng() % 2 ? MusigTweakMode::xOnly : MusigTweakMode::plain};
    // Clearing the top bit keeps the value under 2^255, while n lies just below 2^256.
    tweak.tweak[0] &= 0x7F;  // below n
    ASSERT_FALSE(MusigApplyTweak(cache, tweak));
    // The list repeats, in the same order, what the cache has absorbed, because
    // MusigDeterministicSign takes keys and tweaks instead of the cache.
    tweaks.push_back(tweak);
  }
  XOnlyPublicKey aggregate;
  ASSERT_FALSE(MusigAggregateXOnly(aggregate, cache));
  std::array<std::uint8_t, 32> aggX;
  XOnlyPubkeySerialize(aggX, aggregate);
  PublicKey plain;
  ASSERT_FALSE(MusigAggregatePlain(plain, cache));
  MusigPublicKey plainBytes;
  ASSERT_EQ(ECPubkeySerialize(plainBytes, plain, ECCompressed), 33u);

  std::vector<MusigPublicNonce> nonces;
  json described = json::array();
  for (Signer& s : signers) {
    json d{{"sk", hex(s.sk->bytes())},
           {"pk", hex(s.pk)},
           {"rand", hex(s.rand)},
           {"deterministic", s.deterministic}};
    if (!s.deterministic) {
      MusigNonceInputs inputs;
      // Null marks an input that was not given, as distinct from one given but empty, such as a
      // zero-length message.
      d["nonce_sk"] = nullptr;
      d["nonce_aggpk"] = nullptr;
      d["nonce_msg"] = nullptr;
      d["extra"] = nullptr;
      // The four conditions vary independently: session 0 gives every optional input, session 11
      // none.
      if (index % 3 != 2) {
        inputs.secretKey = &*s.sk;
        d["nonce_sk"] = hex(s.sk->bytes());
      }
      if (index % 2 == 0) {
        inputs.aggregateKey = std::span<const std::uint8_t, 32>(aggX);
        d["nonce_aggpk"] = hex(aggX);
      }
      if (index % 3 == 0) {
        inputs.message = std::span<const std::uint8_t>(msg);
        d["nonce_msg"] = hex(msg);
      }
      if (index % 4 != 3) {
        inputs.extraInput = std::span<const std::uint8_t>(s.extra);
        d["extra"] = hex(s.extra);
      }
      ASSERT_FALSE(
          MusigNonceGen(s.secnonce, s.pubnonce, s.pk, inputs, std::span<const std::uint8_t, 32>(s.rand)));
      nonces.push_back(s.pubnonce);
    }
    described.push_back(d);
  }
  if (signers.back().deterministic) {
    Signer& s = signers.back();
    MusigAggregateNonce others;
    ASSERT_FALSE(MusigNonceAgg(others, nonces));
    // Half of the deterministic signers give auxiliary randomness.
    std::optional<std::span<const std::uint8_t, 32>> rand;
    if (index % 4 == 1)
      rand = std::span<const std::uint8_t, 32>(s.rand);
    else
      described.back()["rand"] = nullptr;
    // This yields nonce and partial signature in one step, before the session exists, so the nonce
    // joins the list only now, ahead of the full aggregation.
    ASSERT_FALSE(MusigDeterministicSign(s.pubnonce, s.psig, *s.pair, others, keys, tweaks, msg, rand));
    nonces.push_back(s.pubnonce);
  }

  MusigAggregateNonce aggnonce;
  ASSERT_FALSE(MusigNonceAgg(aggnonce, nonces));
  MusigSession session;
  ASSERT_FALSE(MusigSessionStart(session, aggnonce, cache, msg));
  std::vector<MusigPartialSignature> psigs;
  for (std::size_t i = 0; i < count; ++i) {
    Signer& s = signers[i];
    if (!s.deterministic) {
      ASSERT_FALSE(MusigPartialSign(s.psig, std::move(s.secnonce), *s.pair, keys, session));
    }
    // The position i is passed along with the key, since a repeated key alone would not tell which
    // signer is meant.
    EXPECT_TRUE(MusigPartialSigVerify(s.psig, s.pubnonce, s.pk, session, i))
        << "session " << index << " signer " << i;
    // Another signer's partial signature is not this one's.
    if (i > 0 && signers[i - 1].pk != s.pk) {
      EXPECT_FALSE(MusigPartialSigVerify(signers[i - 1].psig, s.pubnonce, s.pk, session, i));
    }
    psigs.push_back(s.psig);
    described[i]["pubnonce"] = hex(s.pubnonce.data);
    described[i]["psig"] = hex(s.psig.data);
  }
  SchnorrSignature sig;
  ASSERT_FALSE(MusigPartialSigAgg(sig, psigs, session));
  EXPECT_TRUE(SchnorrVerify(*ContextStatic, sig, msg, aggregate)) << "session " << index;

  json tweaksOut = json::array();
  for (const MusigTweak& t : tweaks)
    tweaksOut.push_back({{"tweak", hex(t.tweak)}, {"xonly", t.mode == MusigTweakMode::xOnly}});
  out = {{"msg", hex(msg)},     {"signers", described},           {"tweaks", tweaksOut},
         {"aggpk", hex(aggX)},  {"plain_aggpk", hex(plainBytes)}, {"aggnonce", hex(aggnonce.data)},
         {"sig", hex(sig.data)}};
}

TEST(MusigRandomSessions, VerifyAndAreWrittenForTheOracle) {
  std::mt19937_64 rng(327);
  json sessions = json::array();
  for (std::size_t i = 0; i < 48; ++i) {
    json s;
    runSession(rng, i, s);
    // A failed ASSERT returns only from runSession, so the test must stop here or it would store
    // an incomplete record.
    if (HasFatalFailure()) return;
    sessions.push_back(s);
  }
  if (const char* path = std::getenv("TARKEL_MUSIG_SESSIONS")) {
    std::ofstream(path) << sessions.dump(1) << '\n';
  }
}

}  // namespace
}  // namespace tarkel::test
