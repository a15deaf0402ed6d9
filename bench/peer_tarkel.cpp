// SPDX-License-Identifier: MIT
// tarkel itself, the library every peer is measured against: its public interface where it has one,
// its point records for the point operations.

#include <algorithm>
#include <memory>

#include <tarkel/context.hpp>
#include <tarkel/ecdh.hpp>
#include <tarkel/ecdsa.hpp>
#include <tarkel/ecmult.hpp>
#include <tarkel/group.hpp>
#include <tarkel/pubkey.hpp>

#include "bench_peers.hpp"

namespace tarkel::bench {
namespace {

GroupElementJacobian generatorJacobian() {
  GroupElementJacobian g;
  g.setGE(Generator);
  return g;
}

PublicKey benchPublicKey() {
  PublicKey key;
  (void)ECPubkeyCreate(key, benchSecret);
  return key;
}

class TarkelPeer final : public Peer {
 public:
  void keyFromSecret(benchmark::State& state) override {
    Encoding out{};
    for (auto _ : state) {
      PublicKey key;
      (void)ECPubkeyCreate(key, benchSecret);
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
    Encoding back{};
    (void)ECPubkeySerialize(back, key, ECCompressed);
    if (back != in) state.SkipWithError("parse does not round-trip");
  }

  void serializeCompressed(benchmark::State& state) override {
    const Encoding want = encoding(expectedKey());
    PublicKey key;
    if (ECPubkeyParse(key, want)) {
      state.SkipWithError("parse failed");
      return;
    }
    Encoding out{};
    for (auto _ : state) {
      benchmark::DoNotOptimize(key);
      benchmark::DoNotOptimize(ECPubkeySerialize(out, key, ECCompressed));
      benchmark::DoNotOptimize(out);
    }
    if (out != want) state.SkipWithError("wrong encoding");
  }

  void doublePoint(benchmark::State& state) override {
    GroupElementJacobian p = generatorJacobian();
    for (auto _ : state) {
      p.double_(p);
      benchmark::DoNotOptimize(p);
    }
  }

  void addAffine(benchmark::State& state) override {
    const GroupElementJacobian g = generatorJacobian();
    GroupElementJacobian acc;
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
    if (!ECDSAVerify(*ContextStatic, sig, benchDigest, key)) {
      state.SkipWithError("the signature does not verify");
      return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(ECDSAVerify(*ContextStatic, sig, benchDigest, key));
  }

  void multiScalarMul(benchmark::State& state) override {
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
    if (ECPubkeyCreate(peerKey, benchPeerSecret)) {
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
    const auto ctx = ContextCreate(ContextSign);
    const SecretKey& secret = benchSecretKey();
    ECDSASignature sig;
    for (auto _ : state) {
      benchmark::DoNotOptimize(ECDSASign(*ctx, sig, benchDigest, secret));
      benchmark::DoNotOptimize(sig);
    }
    if (!verifiesWithTarkel(sig.data)) state.SkipWithError("signature does not verify");
  }
};

const PeerRegistration registration("tarkel", std::make_unique<TarkelPeer>());

}  // namespace
}  // namespace tarkel::bench
