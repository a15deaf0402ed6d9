// SPDX-License-Identifier: MIT
// MuSig2 against BIP 327's eight vector files, valid and error cases, each refusal naming the signer and
// the input the file names; and the misuses of a secret nonce that are refused at run time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/musig.hpp>
#include <tarkel/musig_internal.hpp>
#include <tarkel/schnorr.hpp>

#include "support/bytes.hpp"
#include "support/musig_vectors.hpp"

namespace tarkel::test {
namespace {

using nlohmann::json;

// Builds a key pair from a hex secret key in the vector files. Both optionals are dereferenced
// unchecked, so the hex must be 32 bytes that form a valid secret key; this helper cannot be used
// for cases that expect a bad key.
KeyPair pairOf(const json& skHex) {
  const auto sk = SecretKey::fromBytes(hexArray<32>(skHex));
  return *KeyPair::fromSecretKey(*sk);
}

// The 66 bytes are two compressed points of 33 bytes each. They are copied in without validation,
// so the error cases can carry a malformed point as far as MusigNonceAgg, which is where the
// refusal is expected.
MusigPublicNonce nonceOf(const json& h) { return MusigPublicNonce{hexArray<66>(h)}; }

// Pairs each tweak with the flag at the same position: true becomes an x-only tweak, false a plain
// one. The flag list must be at least as long as values, since at() throws on a missing entry.
// Order is kept because tweaks are applied one after another.
std::vector<MusigTweak> tweaksOf(const std::vector<std::array<std::uint8_t, 32>>& values, const json& xonly) {
  std::vector<MusigTweak> out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    out.push_back({values[i], xonly.at(i).get<bool>() ? MusigTweakMode::xOnly : MusigTweakMode::plain});
  }
  return out;
}

// The indices choose from the file's shared tweak list, while the flags run parallel to the
// indices and not to that list. Indices [2, 0] with flags [true, false] give tweak 2 as x-only,
// then tweak 0 as plain.
std::vector<MusigTweak> tweaksAt(const json& tweaks, const json& indices, const json& xonly) {
  return tweaksOf(
      pick<std::array<std::uint8_t, 32>>(tweaks, indices, [](const json& t) { return hexArray<32>(t); }),
      xonly);
}

// KeyAgg then ApplyTweak in order: the first fault, as MusigError.
MusigError aggregate(MusigKeyAggCache& cache, const std::vector<MusigPublicKey>& keys,
                     const std::vector<MusigTweak>& tweaks) {
  // A MusigError tests true when there is a fault, so this returns early on a bad key. The cache
  // has to be filled here before a tweak can be applied to it.
  if (const MusigError fault = MusigKeyAgg(cache, keys)) return fault;
  for (const MusigTweak& t : tweaks) {
    // MusigApplyTweak reports a bare error_code, which converts to MusigError on return. The loop
    // stops at the first refused tweak, and the cache then still holds the tweaks applied before
    // it.
    if (const std::error_code ec = MusigApplyTweak(cache, t)) return ec;
  }
  // A default MusigError means success, which is why callers write !aggregate(...) for the good
  // case.
  return {};
}

// Decodes a fixed secret nonce directly, bypassing MusigNonceGen, so that signatures can be
// compared with the file's expected bytes. Signing consumes and wipes the nonce it is given, so
// each signing case must call this again for a fresh object.
MusigSecretNonce secretNonceOf(const json& h) {
  MusigSecretNonce n;
  detail::musigSecretNonceFromBytes(n, hexArray<97>(h));
  return n;
}

// Returns the 32-byte x coordinate of the aggregate key, for comparison with the files. It uses
// EXPECT rather than ASSERT because gtest's fatal assertions need a function returning void; a
// failure is recorded and the helper carries on. The cache must already have been filled by
// MusigKeyAgg.
std::array<std::uint8_t, 32> xOnly(const MusigKeyAggCache& cache) {
  XOnlyPublicKey key;
  EXPECT_FALSE(MusigAggregateXOnly(key, cache));
  std::array<std::uint8_t, 32> x;
  XOnlyPubkeySerialize(x, key);
  return x;
}

TEST(MusigVectors, KeySort) {
  const json v = readMusigVectors("key_sort_vectors.json");
  VectorTally tally("key_sort_vectors.json");
  auto keys = pick<MusigPublicKey>(v["pubkeys"], json{0, 1, 2, 3, 4, 5},
                                   [](const json& k) { return hexArray<33>(k); });
  // Sorts in place, so the unsorted list is gone afterwards and the comparison is with the file's
  // own sorted list, position by position.
  MusigKeySort(keys);
  const auto want = pick<MusigPublicKey>(v["sorted_pubkeys"], json{0, 1, 2, 3, 4, 5},
                                         [](const json& k) { return hexArray<33>(k); });
  tally.record(keys == want, "sorted order");
}

TEST(MusigVectors, KeyAgg) {
  const json v = readMusigVectors("key_agg_vectors.json");
  VectorTally tally("key_agg_vectors.json");
  for (const json& c : v["valid_test_cases"]) {
    MusigKeyAggCache cache;
    // The short circuit matters: xOnly reads the cache, which is meaningful just when MusigKeyAgg
    // has succeeded.
    const bool ok = !MusigKeyAgg(cache, pickKeys(v["pubkeys"], c["key_indices"])) &&
                    xOnly(cache) == hexArray<32>(c["expected"]);
    tally.record(ok, c.dump());
  }
  for (const json& c : v["error_test_cases"]) {
    MusigKeyAggCache cache;
    // The error cases go through aggregate and not MusigKeyAgg alone, because some of them have
    // good keys and fail at a tweak.
    const MusigError fault = aggregate(cache, pickKeys(v["pubkeys"], c["key_indices"]),
                                       tweaksAt(v["tweaks"], c["tweak_indices"], c["is_xonly"]));
    bool ok = blames(fault, c["error"]);
    // Errors of type "value" blame no signer's contribution, so the code is checked as well. A
    // message that mentions infinity means the tweaked key vanished; other value errors here mean
    // a tweak out of range.
    if (c["error"]["type"] == "value") {
      const std::string message = c["error"]["message"];
      ok = ok && fault.error() == (message.find("infinity") != std::string::npos ? Errc::resultInfinity
                                                                                 : Errc::tweakOutOfRange);
    }
    tally.record(ok, c.dump());
  }
}

// The first bad key is blamed, whether its prefix, its x or its root is at fault, wherever it falls in
// the groups whose roots are taken together. The vector file's keys 3 (no point has its x), 4 (prefix
// 0x04) and 5 (x not below p).
TEST(MusigKeyAggBlame, TheFirstBadKeyIsBlamed) {
  const json v = readMusigVectors("key_agg_vectors.json");
  // The signer expected is a position in the list, not the number of the key in the file. In {0,
  // 1, 2, 0, 4, 3} the bad prefix at position 4 comes before the missing root at position 5, so 4
  // is blamed; in {0, 3, 4} the missing root at position 1 comes before the bad prefix at position
  // 2, so 1 is blamed.
  const struct {
    json indices;
    std::size_t signer;
  } cases[] = {
      {{0, 3, 4}, 1},          {{0, 4, 3}, 1}, {{0, 1, 2, 0, 1, 3}, 5},
      {{0, 1, 2, 0, 4, 3}, 4}, {{5, 3}, 0},    {{1, 1, 1, 5}, 3},
  };
  for (const auto& c : cases) {
    MusigKeyAggCache cache;
    const MusigError fault = MusigKeyAgg(cache, pickKeys(v["pubkeys"], c.indices));
    EXPECT_EQ(fault.input(), MusigInput::publicKey) << c.indices.dump();
    EXPECT_EQ(fault.signer(), c.signer) << c.indices.dump();
  }
}

TEST(MusigVectors, NonceGen) {
  const json v = readMusigVectors("nonce_gen_vectors.json");
  VectorTally tally("nonce_gen_vectors.json");
  for (const json& c : v["test_cases"]) {
    // Declared outside the if because inputs keeps a pointer to the key, which must stay alive
    // until MusigNonceGen has run. The same holds for aggpk, msg and extra below, which inputs
    // views through spans.
    std::optional<SecretKey> sk;
    MusigNonceInputs inputs;
    if (!c["sk"].is_null()) {
      sk.emplace(*SecretKey::fromBytes(hexArray<32>(c["sk"])));
      inputs.secretKey = &*sk;
    }
    std::array<std::uint8_t, 32> aggpk{};
    if (!c["aggpk"].is_null()) {
      aggpk = hexArray<32>(c["aggpk"]);
      inputs.aggregateKey = std::span<const std::uint8_t, 32>(aggpk);
    }
    Bytes msg, extra;
    // A null message leaves inputs.message unset, while an empty string sets it to a span of
    // length zero. BIP 327 hashes the two differently, so they must not be merged into one case.
    if (!c["msg"].is_null()) {
      msg = fromHex(c["msg"].get<std::string>());
      inputs.message = std::span<const std::uint8_t>(msg);
    }
    if (!c["extra_in"].is_null()) {
      extra = fromHex(c["extra_in"].get<std::string>());
      inputs.extraInput = std::span<const std::uint8_t>(extra);
    }
    const auto rand = hexArray<32>(c["rand_"]);
    MusigSecretNonce secnonce;
    MusigPublicNonce pubnonce;
    const MusigError fault = MusigNonceGen(secnonce, pubnonce, hexArray<33>(c["pk"]), inputs,
                                           std::span<const std::uint8_t, 32>(rand));
    // The secret nonce is read through the internal access class, and the comparison is limited to
    // the 97 bytes the vector file gives: two 32-byte scalars followed by the 33-byte public key.
    const auto held = detail::MusigSecretNonceAccess::bytes(secnonce).first<97>();
    const auto want = hexArray<97>(c["expected_secnonce"]);
    tally.record(!fault && std::equal(held.begin(), held.end(), want.begin()) &&
                     pubnonce.data == hexArray<66>(c["expected_pubnonce"]),
                 c.dump());
  }
}

TEST(MusigVectors, NonceAgg) {
  const json v = readMusigVectors("nonce_agg_vectors.json");
  VectorTally tally("nonce_agg_vectors.json");
  for (const json& c : v["valid_test_cases"]) {
    MusigAggregateNonce agg;
    // The aggregate is compared after the call has succeeded, so a refusal counts as a failed case
    // and not as a comparison with an unset result.
    const bool ok = !MusigNonceAgg(agg, pick<MusigPublicNonce>(v["pnonces"], c["pnonce_indices"], nonceOf)) &&
                    agg.data == hexArray<66>(c["expected"]);
    tally.record(ok, c.dump());
  }
  for (const json& c : v["error_test_cases"]) {
    MusigAggregateNonce agg;
    const MusigError fault =
        MusigNonceAgg(agg, pick<MusigPublicNonce>(v["pnonces"], c["pnonce_indices"], nonceOf));
    // Blame alone would not tell a bad nonce from another fault of the same signer, so the error
    // code is required too.
    tally.record(blames(fault, c["error"]) && fault.error() == Errc::musigPublicNonceInvalid, c.dump());
  }
}

// PartialSigVerify as BIP 327 writes it: NonceAgg, KeyAgg and tweaks, the session, then the signer's
// equation; the first fault, or none.
MusigError partialVerify(const MusigPartialSignature& psig, const std::vector<MusigPublicNonce>& nonces,
                         const std::vector<MusigPublicKey>& keys, const std::vector<MusigTweak>& tweaks,
                         std::span<const std::uint8_t> msg, std::size_t signer) {
  // The order of the steps decides which fault is reported: a bad nonce is returned before the
  // keys are looked at, and a bad key or tweak before the signature is.
  MusigAggregateNonce agg;
  if (const MusigError fault = MusigNonceAgg(agg, nonces)) return fault;
  MusigKeyAggCache cache;
  if (const MusigError fault = aggregate(cache, keys, tweaks)) return fault;
  MusigSession session;
  if (const MusigError fault = MusigSessionStart(session, agg, cache, msg)) return fault;
  // The result of MusigPartialSigVerify tests true on success, the opposite of MusigError, so
  // fault() is taken to keep this helper's sense the same as the others'. The at() calls throw if
  // signer is not a position in both lists.
  return MusigPartialSigVerify(psig, nonces.at(signer), keys.at(signer), session, signer).fault();
}

// Sign as BIP 327 writes it, from the session's parts: the first fault, or none with psig set.
MusigError sign(MusigPartialSignature& psig, MusigSecretNonce&& secnonce, const KeyPair& pair,
                const MusigAggregateNonce& agg, const std::vector<MusigPublicKey>& keys,
                const std::vector<MusigTweak>& tweaks, std::span<const std::uint8_t> msg) {
  // The cache and session are rebuilt for each call, so no case inherits tweaks from another. A
  // fault in these steps returns before the secret nonce is passed on.
  MusigKeyAggCache cache;
  if (const MusigError fault = aggregate(cache, keys, tweaks)) return fault;
  MusigSession session;
  if (const MusigError fault = MusigSessionStart(session, agg, cache, msg)) return fault;
  // A named rvalue reference is an lvalue, so std::move is needed again to hand the nonce over to
  // be consumed.
  return MusigPartialSign(psig, std::move(secnonce), pair, keys, session);
}

TEST(MusigVectors, SignVerify) {
  const json v = readMusigVectors("sign_verify_vectors.json");
  VectorTally tally("sign_verify_vectors.json");
  const KeyPair pair = pairOf(v["sk"]);
  const auto msgs =
      pick<Bytes>(v["msgs"], json{0, 1, 2}, [](const json& m) { return fromHex(m.get<std::string>()); });
  for (const json& c : v["valid_test_cases"]) {
    const auto keys = pickKeys(v["pubkeys"], c["key_indices"]);
    const auto nonces = pick<MusigPublicNonce>(v["pnonces"], c["nonce_indices"], nonceOf);
    // Signing takes the aggregate nonce from the file rather than from MusigNonceAgg, so an error
    // in aggregation cannot hide one in signing. The sum of the individual nonces is compared with
    // it separately below.
    const MusigAggregateNonce agg{hexArray<66>(v["aggnonces"][c["aggnonce_index"].get<std::size_t>()])};
    const Bytes& msg = msgs.at(c["msg_index"].get<std::size_t>());
    MusigAggregateNonce summed;
    MusigPartialSignature psig;
    const bool signedOk = !sign(psig, secretNonceOf(v["secnonces"][0]), pair, agg, keys, {}, msg) &&
                          psig.data == hexArray<32>(c["expected"]);
    const bool aggOk = !MusigNonceAgg(summed, nonces) && summed.data == agg.data;
    const bool verified = !partialVerify(psig, nonces, keys, {}, msg, c["signer_index"].get<std::size_t>());
    tally.record(signedOk && aggOk && verified, c.dump());
  }
  for (const json& c : v["sign_error_test_cases"]) {
    const auto keys = pickKeys(v["pubkeys"], c["key_indices"]);
    const MusigAggregateNonce agg{hexArray<66>(v["aggnonces"][c["aggnonce_index"].get<std::size_t>()])};
    MusigPartialSignature psig;
    const MusigError fault = sign(psig, secretNonceOf(v["secnonces"][c["secnonce_index"].get<std::size_t>()]),
                                  pair, agg, keys, {}, msgs.at(c["msg_index"].get<std::size_t>()));
    bool ok = blames(fault, c["error"]);
    // Two refusals share the type "value" and are told apart by the message: one containing
    // "included" means the signer's key is not in the list, and the others mean the secret nonce
    // is unusable.
    if (c["error"]["type"] == "value") {
      const std::string message = c["error"]["message"];
      ok = ok &&
           fault.error() == (message.find("included") != std::string::npos ? Errc::musigSignerNotAmongKeys
                                                                           : Errc::musigSecretNonceInvalid);
    }
    tally.record(ok, c.dump());
  }
  // Here the nonces and keys are acceptable and the refusal must come from the last step, so the
  // fault has to name the partial signature and its signer, not a public nonce or key.
  for (const json& c : v["verify_fail_test_cases"]) {
    MusigPartialSignature psig{hexArray<32>(c["sig"])};
    const MusigError fault =
        partialVerify(psig, pick<MusigPublicNonce>(v["pnonces"], c["nonce_indices"], nonceOf),
                      pickKeys(v["pubkeys"], c["key_indices"]), {},
                      msgs.at(c["msg_index"].get<std::size_t>()), c["signer_index"].get<std::size_t>());
    tally.record(fault && fault.input() == MusigInput::partialSignature &&
                     fault.signer() == c["signer_index"].get<std::size_t>(),
                 c.dump());
  }
  // These cases fail on a bad contribution before the signature's equation is reached, so the
  // blame must match the file's entry and can fall on a signer other than the one being verified.
  for (const json& c : v["verify_error_test_cases"]) {
    MusigPartialSignature psig{hexArray<32>(c["sig"])};
    const MusigError fault =
        partialVerify(psig, pick<MusigPublicNonce>(v["pnonces"], c["nonce_indices"], nonceOf),
                      pickKeys(v["pubkeys"], c["key_indices"]), {},
                      msgs.at(c["msg_index"].get<std::size_t>()), c["signer_index"].get<std::size_t>());
    tally.record(blames(fault, c["error"]), c.dump());
  }
}

TEST(MusigVectors, Tweak) {
  const json v = readMusigVectors("tweak_vectors.json");
  VectorTally tally("tweak_vectors.json");
  const KeyPair pair = pairOf(v["sk"]);
  const Bytes msg = fromHex(v["msg"].get<std::string>());
  const MusigAggregateNonce agg{hexArray<66>(v["aggnonce"])};
  for (const json& c : v["valid_test_cases"]) {
    const auto keys = pickKeys(v["pubkeys"], c["key_indices"]);
    // The same tweaks go to signing and to verification. They change the aggregate key, which is
    // hashed into the challenge, so a signature made under one tweak list does not verify under
    // another.
    const auto tweaks = tweaksAt(v["tweaks"], c["tweak_indices"], c["is_xonly"]);
    MusigPartialSignature psig;
    const bool signedOk = !sign(psig, secretNonceOf(v["secnonce"]), pair, agg, keys, tweaks, msg) &&
                          psig.data == hexArray<32>(c["expected"]);
    const bool verified =
        !partialVerify(psig, pick<MusigPublicNonce>(v["pnonces"], c["nonce_indices"], nonceOf), keys, tweaks,
                       msg, c["signer_index"].get<std::size_t>());
    tally.record(signedOk && verified, c.dump());
  }
  for (const json& c : v["error_test_cases"]) {
    MusigPartialSignature psig;
    // The tweak is refused inside aggregate, before a session exists, so the secret nonce decoded
    // for this case is not used to sign.
    const MusigError fault =
        sign(psig, secretNonceOf(v["secnonce"]), pair, agg, pickKeys(v["pubkeys"], c["key_indices"]),
             tweaksAt(v["tweaks"], c["tweak_indices"], c["is_xonly"]), msg);
    tally.record(blames(fault, c["error"]) && fault.error() == Errc::tweakOutOfRange, c.dump());
  }
}

TEST(MusigVectors, DeterministicSign) {
  const json v = readMusigVectors("det_sign_vectors.json");
  VectorTally tally("det_sign_vectors.json");
  const KeyPair pair = pairOf(v["sk"]);
  const auto msgs =
      pick<Bytes>(v["msgs"], json{0, 1}, [](const json& m) { return fromHex(m.get<std::string>()); });
  // Runs one case for both the valid and the error lists. Unlike the other files, this one holds
  // its tweaks inside each case, so they are decoded directly and not picked by index.
  auto run = [&](const json& c, MusigPublicNonce& pubnonce, MusigPartialSignature& psig) {
    std::vector<std::array<std::uint8_t, 32>> values;
    for (const json& t : c["tweaks"]) values.push_back(hexArray<32>(t));
    const auto tweaks = tweaksOf(values, c["is_xonly"]);
    std::array<std::uint8_t, 32> rand{};
    // Stays empty when the file gives no randomness, which selects signing without it; 32 zero
    // bytes would be a different input. The array it views is declared beside it so that it
    // outlives the call.
    std::optional<std::span<const std::uint8_t, 32>> randArg;
    if (!c["rand"].is_null()) {
      rand = hexArray<32>(c["rand"]);
      randArg = std::span<const std::uint8_t, 32>(rand);
    }
    return MusigDeterministicSign(pubnonce, psig, pair, MusigAggregateNonce{hexArray<66>(c["aggothernonce"])},
                                  pickKeys(v["pubkeys"], c["key_indices"]), tweaks,
                                  msgs.at(c["msg_index"].get<std::size_t>()), randArg);
  };
  for (const json& c : v["valid_test_cases"]) {
    MusigPublicNonce pubnonce;
    MusigPartialSignature psig;
    const bool signedOk = !run(c, pubnonce, psig) && pubnonce.data == hexArray<66>(c["expected"][0]) &&
                          psig.data == hexArray<32>(c["expected"][1]);
    // The partial signature verifies under the sum of the signer's nonce and the others'.
    const std::vector<MusigPublicNonce> nonces{pubnonce, MusigPublicNonce{hexArray<66>(c["aggothernonce"])}};
    const std::size_t signer = c["signer_index"].get<std::size_t>();
    const std::vector<MusigPublicKey> keys = pickKeys(v["pubkeys"], c["key_indices"]);
    MusigAggregateNonce agg;
    MusigKeyAggCache cache;
    MusigSession session;
    std::vector<std::array<std::uint8_t, 32>> values;
    for (const json& t : c["tweaks"]) values.push_back(hexArray<32>(t));
    // Each step fills what the next one reads, and the short circuit stops at the first failure.
    // The last term is not negated because a verification result tests true on success, where the
    // errors before it test true on failure.
    const bool verified =
        !MusigNonceAgg(agg, nonces) && !aggregate(cache, keys, tweaksOf(values, c["is_xonly"])) &&
        !MusigSessionStart(session, agg, cache, msgs.at(c["msg_index"].get<std::size_t>())) &&
        MusigPartialSigVerify(psig, pubnonce, keys[signer], session, signer);
    tally.record(signedOk && verified, c.dump());
  }
  for (const json& c : v["error_test_cases"]) {
    MusigPublicNonce pubnonce;
    MusigPartialSignature psig;
    const MusigError fault = run(c, pubnonce, psig);
    bool ok = blames(fault, c["error"]);
    if (c["error"]["type"] == "value") {
      const std::string message = c["error"]["message"];
      // The mapping differs from that of the sign and verify vectors: a value error without
      // "included" is a tweak out of range here, since this call derives its own nonce and takes
      // no secret nonce that could be invalid.
      ok = ok &&
           fault.error() == (message.find("included") != std::string::npos ? Errc::musigSignerNotAmongKeys
                                                                           : Errc::tweakOutOfRange);
    }
    tally.record(ok, c.dump());
  }
}

TEST(MusigVectors, SigAgg) {
  const json v = readMusigVectors("sig_agg_vectors.json");
  VectorTally tally("sig_agg_vectors.json");
  const Bytes msg = fromHex(v["msg"].get<std::string>());
  const auto psigOf = [](const json& h) { return MusigPartialSignature{hexArray<32>(h)}; };
  // The cache is handed back to the caller because the valid cases need the tweaked aggregate key
  // afterwards to verify the finished signature.
  auto run = [&](const json& c, SchnorrSignature& sig, MusigKeyAggCache& cache) {
    const MusigAggregateNonce agg{hexArray<66>(c["aggnonce"])};
    MusigSession session;
    if (const MusigError fault = aggregate(cache, pickKeys(v["pubkeys"], c["key_indices"]),
                                           tweaksAt(v["tweaks"], c["tweak_indices"], c["is_xonly"])))
      return fault;
    if (const MusigError fault = MusigSessionStart(session, agg, cache, msg)) return fault;
    return MusigPartialSigAgg(sig, pick<MusigPartialSignature>(v["psigs"], c["psig_indices"], psigOf),
                              session);
  };
  for (const json& c : v["valid_test_cases"]) {
    SchnorrSignature sig;
    MusigKeyAggCache cache;
    MusigAggregateNonce summed;
    const bool ok =
        !run(c, sig, cache) && sig.data == hexArray<64>(c["expected"]) &&
        !MusigNonceAgg(summed, pick<MusigPublicNonce>(v["pnonces"], c["nonce_indices"], nonceOf)) &&
        summed.data == hexArray<66>(c["aggnonce"]);
    XOnlyPublicKey key;
    // The result must be an ordinary BIP 340 signature, so it is checked by the plain Schnorr
    // verifier under the x-only aggregate key, with no MuSig2 state beyond that key.
    const bool verifies = !MusigAggregateXOnly(key, cache) && SchnorrVerify(*ContextStatic, sig, msg, key);
    tally.record(ok && verifies, c.dump());
  }
  for (const json& c : v["error_test_cases"]) {
    SchnorrSignature sig;
    MusigKeyAggCache cache;
    const MusigError fault = run(c, sig, cache);
    tally.record(blames(fault, c["error"]) && fault.error() == Errc::musigPartialSignatureOutOfRange,
                 c.dump());
  }
}

// A small session of two signers on one key pair's vectors: enough to show the misuses of a secret
// nonce refused at run time.
class MusigNonceMisuse : public ::testing::Test {
 protected:
  // Runs before each test, so every test starts with an unused nonce. A failed ASSERT here makes
  // gtest skip the test body, which could otherwise read a half-built session.
  void SetUp() override {
    const json v = readMusigVectors("sign_verify_vectors.json");
    pair_.emplace(pairOf(v["sk"]));
    keys_ = pickKeys(v["pubkeys"], json{0, 1});
    ASSERT_FALSE(MusigKeyAgg(cache_, keys_));
    // Sets the first byte to 7 and the rest to zero. Fixed randomness makes the nonce the same on
    // each run.
    const std::array<std::uint8_t, 32> rand{7};
    ASSERT_FALSE(MusigNonceGen(secnonce_, pubnonce_, keys_[0], {}, std::span<const std::uint8_t, 32>(rand)));
    // The second signer's nonce comes from the file and its secret half is not needed, because the
    // tests sign for the first signer alone. Position 0 must hold this fixture's own nonce, to
    // match keys_[0].
    const std::array<MusigPublicNonce, 2> nonces{pubnonce_, nonceOf(v["pnonces"][1])};
    MusigAggregateNonce agg;
    ASSERT_FALSE(MusigNonceAgg(agg, nonces));
    ASSERT_FALSE(MusigSessionStart(session_, agg, cache_, msg_));
  }

  // Empty until SetUp has read the key from the vector file.
  std::optional<KeyPair> pair_;
  std::vector<MusigPublicKey> keys_;
  MusigKeyAggCache cache_;
  MusigSecretNonce secnonce_;
  MusigPublicNonce pubnonce_;
  MusigSession session_;
  // The bytes 1, 2, 3 followed by 29 zeros.
  std::array<std::uint8_t, 32> msg_{1, 2, 3};
};

TEST_F(MusigNonceMisuse, SigningWipesTheNonceAndRefusesItAfterwards) {
  ASSERT_TRUE(secnonce_.usable());
  // Moving transfers the nonce and leaves the source unusable, so two objects cannot both sign
  // with it.
  MusigSecretNonce kept = std::move(secnonce_);
  EXPECT_FALSE(secnonce_.usable());
  // A view of the nonce's bytes, to see signing wipe them.
  const auto held = detail::MusigSecretNonceAccess::bytes(kept);
  MusigPartialSignature psig;
  // std::move is just a cast: kept itself lives on to the end of the test, which keeps the view
  // above valid for the check that follows.
  ASSERT_FALSE(MusigPartialSign(psig, std::move(kept), *pair_, keys_, session_));
  EXPECT_TRUE(std::all_of(held.begin(), held.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(MusigPartialSigVerify(psig, pubnonce_, keys_[0], session_, 0));
  MusigPartialSignature again;
  const MusigError reuse = MusigPartialSign(again, std::move(kept), *pair_, keys_, session_);
  EXPECT_EQ(reuse.error(), Errc::musigSecretNonceInvalid);
  // A refused call must leave no signature behind, so the output still equals a default one.
  EXPECT_EQ(again.data, MusigPartialSignature{}.data);
  // A moved-from nonce is as wiped as a used one.
  EXPECT_EQ(MusigPartialSign(again, std::move(secnonce_), *pair_, keys_, session_).error(),
            Errc::musigSecretNonceInvalid);
}

TEST_F(MusigNonceMisuse, RefusalsAlsoWipeTheNonce) {
  // Another signer's pair: the nonce was made for keys_[0], and is gone after the refusal.
  const auto other = pairOf(json("0101010101010101010101010101010101010101010101010101010101010101"));
  MusigPartialSignature psig;
  // The key mismatch is reported while the nonce is still good. The second call uses the right
  // pair and gets a different error, which shows that the first refusal consumed the nonce and
  // that correcting the pair does not bring it back.
  EXPECT_EQ(MusigPartialSign(psig, std::move(secnonce_), other, keys_, session_).error(),
            Errc::musigSecretNonceKeyMismatch);
  EXPECT_EQ(MusigPartialSign(psig, std::move(secnonce_), *pair_, keys_, session_).error(),
            Errc::musigSecretNonceInvalid);
}

// Pair, nonce and session all match, and the list holds the same two keys in the other order.
// KeyAgg depends on the order, so the swapped list stands for a different aggregate key and must
// be refused, not signed for.
TEST_F(MusigNonceMisuse, KeysOtherThanTheSessionsAreRefused) {
  const std::vector<MusigPublicKey> swapped{keys_[1], keys_[0]};
  MusigPartialSignature psig;
  EXPECT_EQ(MusigPartialSign(psig, std::move(secnonce_), *pair_, swapped, session_).error(),
            Errc::musigKeysMismatch);
}

}  // namespace
}  // namespace tarkel::test
