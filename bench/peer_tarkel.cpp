// SPDX-License-Identifier: MIT
// tarkel itself, the library every peer is measured against: its public interface where it has one,
// its point records for the point operations.

#include <algorithm>
#include <memory>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/ecdh.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/ecmult.hpp>
#include <tarkel/group.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/recovery.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/tweak.hpp>

#include "bench_peers.hpp"

namespace tarkel::bench {
namespace {

// The generator with its affine coordinates loaded into a Jacobian record, the form that the
// in-place point operations of doublePoint and addAffine work on.
GroupElementJacobian generatorJacobian() {
  GroupElementJacobian g;
  g.setGE(Generator);
  return g;
}

// The public key of benchSecret for the benchmarks that start from a finished key. The error is
// dropped here; a failed derivation shows in the callers' own comparisons or verification.
PublicKey benchPublicKey() {
  PublicKey key;
  (void)ECPubkeyCreate(key, std::span<const std::uint8_t>(benchSecret));
  return key;
}

// The methods share one shape: inputs are prepared outside the loop so that their cost is not
// timed, results go through DoNotOptimize so that the compiler cannot drop the work, and where a
// result is checked after the loop, that is the one the last round left. Error codes and verdicts
// are not tested inside the loop, which would add to the measured time.
class TarkelPeer final : public Peer {
 public:
  void keyFromSecret(benchmark::State& state) override {
    Encoding out{};
    for (auto _ : state) {
      // Derivation and compression are timed together, as one step from secret to encoded key. The
      // key is new in each round, so nothing carries over from the one before.
      PublicKey key;
      (void)ECPubkeyCreate(key, std::span<const std::uint8_t>(benchSecret));
      benchmark::DoNotOptimize(ECPubkeySerialize(out, key, ECCompressed));
      benchmark::DoNotOptimize(out);
    }
    if (!same(out, expectedKey())) state.SkipWithError("wrong key");
  }

  void parseCompressed(benchmark::State& state) override {
    const Encoding in = encoding(expectedKey());
    PublicKey key;
    for (auto _ : state) {
      benchmark::DoNotOptimize(in);
      benchmark::DoNotOptimize(ECPubkeyParse(key, in));
      benchmark::DoNotOptimize(key);
    }
    // A compressed key has a single encoding, so writing the parsed key back must give the input
    // bytes again.
    Encoding back{};
    (void)ECPubkeySerialize(back, key, ECCompressed);
    if (back != in) state.SkipWithError("parse does not round-trip");
  }

  void serializeCompressed(benchmark::State& state) override {
    const Encoding want = encoding(expectedKey());
    PublicKey key;
    // The error codes of this interface are true on failure, whereas a Verdict is true when the
    // signature is valid; the tests in this class read in opposite senses for that reason.
    if (ECPubkeyParse(key, want)) {
      state.SkipWithError("parse failed");
      return;
    }
    Encoding out{};
    for (auto _ : state) {
      // The key does not change between rounds; passing it through DoNotOptimize keeps the
      // compiler from serialising it once and reusing the result.
      benchmark::DoNotOptimize(key);
      benchmark::DoNotOptimize(ECPubkeySerialize(out, key, ECCompressed));
      benchmark::DoNotOptimize(out);
    }
    if (out != want) state.SkipWithError("wrong encoding");
  }

  void doublePoint(benchmark::State& state) override {
    GroupElementJacobian p = generatorJacobian();
    for (auto _ : state) {
      // Each round doubles the result of the one before, giving 2G, 4G, 8G and so on, so the
      // rounds depend on each other and cannot overlap freely. The group order is an odd prime, so
      // the chain never reaches infinity.
      p.double_(p);
      benchmark::DoNotOptimize(p);
    }
  }

  void addAffine(benchmark::State& state) override {
    const GroupElementJacobian g = generatorJacobian();
    GroupElementJacobian acc;
    // The sum starts at 2G because G + G would have equal operands, the special case of point
    // addition. From here the rounds give 3G, 4G, 5G, which are ordinary additions.
    acc.double_(g);
    for (auto _ : state) {
      acc.addVar(acc, g);
      benchmark::DoNotOptimize(acc);
    }
  }

  void verify(benchmark::State& state) override {
    ECDSASignature sig;
    sig.data = benchSignature();
    const PublicKey key = benchPublicKey();
    // Checked before timing, since the inputs stay the same throughout and a rejected signature
    // could leave verification early and give a meaningless time.
    if (!ECDSAVerify(*ContextStatic, sig, benchDigest, key)) {
      state.SkipWithError("the signature does not verify");
      return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(ECDSAVerify(*ContextStatic, sig, benchDigest, key));
  }

  void multiScalarMul(benchmark::State& state) override {
    // The point and both scalars are decoded once, ahead of the loop, and r is encoded only after
    // it, so the time is that of the multiplication alone.
    GroupElementAffine q;
    q.fromBytes(benchPublicKey().data);
    Scalar na, ng;
    (void)na.setB32(benchScalarA);
    (void)ng.setB32(benchScalarG);
    GroupElementJacobian r;
    for (auto _ : state) {
      ecmultVar(r, q, na, ng);
      benchmark::DoNotOptimize(r);
    }
    if (encodeTarkel(r) != expectedMultiScalar()) state.SkipWithError("wrong product");
  }

  void ecdh(benchmark::State& state) override {
    PublicKey peerKey;
    if (ECPubkeyCreate(peerKey, std::span<const std::uint8_t>(benchPeerSecret))) {
      state.SkipWithError("key derivation failed");
      return;
    }
    const SecretKey& secret = benchSecretKey();
    SharedSecret out;
    for (auto _ : state) {
      benchmark::DoNotOptimize(ECDH(out, peerKey, secret));
      benchmark::DoNotOptimize(out);
    }
    // The answer itself is checked against OpenSSL's by the peer's benchmark and by the cross-check.
    if (!std::ranges::equal(out.bytes(), expectedShared())) state.SkipWithError("wrong shared secret");
  }

  void sign(benchmark::State& state) override {
    // Signing takes a context made for it, while verification makes do with the static one.
    // Creating it belongs outside the loop, as it is not part of a signature's cost.
    const auto ctx = ContextCreate(ContextSign);
    const SecretKey& secret = benchSecretKey();
    ECDSASignature sig;
    for (auto _ : state) {
      benchmark::DoNotOptimize(ECDSASign(*ctx, sig, benchDigest, secret));
      benchmark::DoNotOptimize(sig);
    }
    if (!verifiesWithTarkel(sig.data)) state.SkipWithError("signature does not verify");
  }

  void recover(benchmark::State& state) override {
    ECDSARecoverableSignature sig;
    sig.data = benchRecoverableSignature();
    PublicKey key;
    for (auto _ : state) {
      benchmark::DoNotOptimize(ECDSARecover(*ContextStatic, key, sig, benchDigest));
      benchmark::DoNotOptimize(key);
    }
    Encoding out{};
    (void)ECPubkeySerialize(out, key, ECCompressed);
    if (!same(out, expectedKey())) state.SkipWithError("wrong key recovered");
  }

  void pubkeyTweakAdd(benchmark::State& state) override {
    const PublicKey key = benchPublicKey();
    // The tweaked key goes to a separate record, so each round tweaks the same key. Writing back
    // into key would add the tweak again every round, and the result would no longer match the
    // single expected value.
    PublicKey out;
    for (auto _ : state) {
      benchmark::DoNotOptimize(ECPubkeyTweakAdd(out, key, benchScalarG));
      benchmark::DoNotOptimize(out);
    }
    Encoding enc{};
    (void)ECPubkeySerialize(enc, out, ECCompressed);
    if (!same(enc, expectedTweakAdd())) state.SkipWithError("wrong tweaked key");
  }

  void schnorrSign(benchmark::State& state) override {
    const auto ctx = ContextCreate(ContextSign);
    // The result is dereferenced without a test, so benchSecret must be a valid secret key: not
    // zero, and below the group order.
    const KeyPair pair = *KeyPair::fromSecretKey(benchSecretKey());
    SchnorrSignature sig;
    for (auto _ : state) {
      benchmark::DoNotOptimize(SchnorrSign(*ctx, sig, benchDigest, pair, benchScalarA));
      benchmark::DoNotOptimize(sig);
    }
    if (!SchnorrVerify(*ContextStatic, sig, benchDigest, pair.xOnlyPublicKey())) {
      state.SkipWithError("signature does not verify");
    }
  }

  void schnorrVerify(benchmark::State& state) override {
    const auto ctx = ContextCreate(ContextSign);
    const KeyPair pair = *KeyPair::fromSecretKey(benchSecretKey());
    const XOnlyPublicKey key = pair.xOnlyPublicKey();
    SchnorrSignature sig;
    if (SchnorrSign(*ctx, sig, benchDigest, pair, benchScalarA)) {
      state.SkipWithError("signing failed");
      return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(SchnorrVerify(*ContextStatic, sig, benchDigest, key));
    // The loop discards its verdicts, so one more call, outside the timing, decides whether the
    // run counts.
    if (!SchnorrVerify(*ContextStatic, sig, benchDigest, key))
      state.SkipWithError("signature does not verify");
  }

  void schnorrBatch64(benchmark::State& state) override { schnorrBatch(state, 64); }
  void schnorrBatch1024(benchmark::State& state) override { schnorrBatch(state, 1024); }

  void ecdsaVerifyMany64(benchmark::State& state) override {
    constexpr std::size_t count = 64;
    const auto ctx = ContextCreate(ContextSign);
    std::vector<ECDSAVerifyItem> items;
    Bytes32 secret = benchSecret, digest = benchDigest;
    for (std::size_t i = 0; i < count; ++i) {
      // Only the last byte is stepped. It may wrap, but 64 steps cannot repeat a byte value, so
      // the keys all differ. The step comes before the first use, so benchSecret itself signs
      // nothing here.
      ++secret[31];
      digest[31] = static_cast<std::uint8_t>(i);
      const SecretKey key = *SecretKey::fromBytes(secret);
      ECDSAVerifyItem item{{}, MessageDigest(digest), {}};
      // Key first, then signature, both written into the item; if the key fails, signing is not
      // attempted.
      if (ECPubkeyCreate(item.key, key) || ECDSASign(*ctx, item.signature, item.digest, key)) {
        state.SkipWithError("signing failed");
        return;
      }
      items.push_back(item);
    }
    std::vector<Verdict> verdicts(count);
    for (auto _ : state) {
      benchmark::DoNotOptimize(ECDSAVerifyMany(*ContextStatic, items, verdicts));
      benchmark::DoNotOptimize(verdicts.data());
    }
    if (!std::all_of(verdicts.begin(), verdicts.end(), [](const Verdict& v) { return v.valid(); }))
      state.SkipWithError("a signature does not verify");
  }

  void schnorrVerifyMany64(benchmark::State& state) override {
    // The messages live here beside the items built from them, and so last through the loop rather
    // than ending with the helper.
    std::vector<Bytes32> messages;
    std::vector<SchnorrBatchItem> items;
    if (!schnorrItems(items, messages, 64)) {
      state.SkipWithError("signing failed");
      return;
    }
    std::vector<Verdict> verdicts(items.size());
    for (auto _ : state) {
      benchmark::DoNotOptimize(SchnorrVerifyMany(*ContextStatic, items, verdicts));
      benchmark::DoNotOptimize(verdicts.data());
    }
    if (!std::all_of(verdicts.begin(), verdicts.end(), [](const Verdict& v) { return v.valid(); }))
      state.SkipWithError("a signature does not verify");
  }

 private:
  // count signatures by keys and on messages of their own: the i-th key is benchSecret + i, the message
  // the 32 bytes of benchDigest with i in its last two.
  static void schnorrBatch(benchmark::State& state, std::size_t count) {
    std::vector<Bytes32> messages;
    std::vector<SchnorrBatchItem> items;
    if (!schnorrItems(items, messages, count)) {
      state.SkipWithError("signing failed");
      return;
    }
    // One verdict covers the whole batch, unlike SchnorrVerifyMany, which fills in one for each
    // item.
    for (auto _ : state) benchmark::DoNotOptimize(SchnorrVerifyBatch(*ContextStatic, items));
    if (!SchnorrVerifyBatch(*ContextStatic, items)) state.SkipWithError("the batch does not verify");
  }

  // The signatures of the batches, as above; false when signing fails.
  static bool schnorrItems(std::vector<SchnorrBatchItem>& items, std::vector<Bytes32>& messages,
                           std::size_t count) {
    const auto ctx = ContextCreate(ContextSign);
    // Sized once before any item is built, so no message moves in memory while items are made from
    // it.
    messages.assign(count, benchDigest);
    Bytes32 secret = benchSecret;
    for (std::size_t i = 0; i < count; ++i) {
      ++secret[31];
      // Carries into the next byte when the last one wraps: an ending of 01 FF becomes 02 00. In
      // 1024 steps this happens four times; without it the keys would repeat after 256.
      if (secret[31] == 0) ++secret[30];
      // The index is written big-endian over the last two bytes: for i = 300 they become 01 and
      // 2C. One byte alone would give the same message again after 256 items.
      messages[i][30] = static_cast<std::uint8_t>(i >> 8);
      messages[i][31] = static_cast<std::uint8_t>(i);
      const KeyPair pair = *KeyPair::fromSecretKey(*SecretKey::fromBytes(secret));
      SchnorrBatchItem item{{}, messages[i], pair.xOnlyPublicKey()};
      if (SchnorrSign(*ctx, item.signature, item.message, pair)) return false;
      items.push_back(item);
    }
    return true;
  }
};

// Built during static initialisation, so the peer is registered under its name before main runs;
// ownership of the object passes to the registration.
const PeerRegistration registration("tarkel", std::make_unique<TarkelPeer>());

}  // namespace
}  // namespace tarkel::bench
