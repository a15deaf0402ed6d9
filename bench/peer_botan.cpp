// SPDX-License-Identifier: MIT
// Botan 2: EC_Group and PointGFp for the point operations and encodings, its public-key interface for
// signatures and ECDH.

#include <memory>
#include <vector>

#include "bench_peers.hpp"
#include "support/botan_peer.hpp"

namespace tarkel::bench {
namespace {

namespace botan = test::botan;

// Times Botan's curve operations on inputs shared by the benchmark peers and reports an error when
// a result differs from the expected bytes. Methods build their keys, points and scalars before
// the loop, so that only the operation is timed. Where the rounds repeat one computation that
// leaves a result to compare, the check follows the loop; doubling and addition carry their result
// forward and verification yields only a bool, so these check first and return early on a
// mismatch. The class has no data members, so the methods can run in any order.
class BotanPeer final : public Peer {
 public:
  void keyFromSecret(benchmark::State& state) override {
    const Botan::EC_Group& group = botan::curve();
    const Botan::BigInt k = botan::bigInt(benchSecret);
    Botan::AutoSeeded_RNG rng;
    std::vector<Botan::BigInt> ws;
    Bytes out;
    for (auto _ : state) {
      // The generator only randomises the computation, not its result, so every round gives the
      // same point.
      const Botan::PointGFp pub = group.blinded_base_point_multiply(k, rng, ws);
      out = pub.encode(Botan::PointGFp::COMPRESSED);
      benchmark::DoNotOptimize(out.data());
    }
    if (out != expectedKey()) state.SkipWithError("wrong key");
  }

  void parseCompressed(benchmark::State& state) override {
    const Botan::EC_Group& group = botan::curve();
    const Encoding in = encoding(expectedKey());
    Botan::PointGFp p;
    for (auto _ : state) {
      benchmark::DoNotOptimize(in);
      // The encoding holds x and the parity of y, so each parse has to recover y by a square root
      // in the field.
      p = group.OS2ECP(in.data(), in.size());
      benchmark::DoNotOptimize(p);
    }
    if (botan::encode(p, true) != expectedKey()) state.SkipWithError("parse does not round-trip");
  }

  void serializeCompressed(benchmark::State& state) override {
    const Botan::PointGFp p = botan::decode(expectedKey());
    Bytes out;
    for (auto _ : state) {
      benchmark::DoNotOptimize(p);
      out = p.encode(Botan::PointGFp::COMPRESSED);
      benchmark::DoNotOptimize(out.data());
    }
    if (out != expectedKey()) state.SkipWithError("wrong encoding");
  }

  void doublePoint(benchmark::State& state) override {
    Botan::PointGFp p = botan::curve().get_base_point();
    std::vector<Botan::BigInt> ws(Botan::PointGFp::WORKSPACE_SIZE);
    // mult2 works in place, so the check doubles a copy and p still enters the loop as G.
    Botan::PointGFp check = p;
    check.mult2(ws);
    if (botan::encode(check, true) != expectedDouble()) {
      state.SkipWithError("Botan doubling disagrees");
      return;
    }
    for (auto _ : state) {
      // Each round doubles the last result: G becomes 2G, then 4G, then 8G.
      p.mult2(ws);
      benchmark::DoNotOptimize(p);
    }
  }

  void addAffine(benchmark::State& state) override {
    const Botan::PointGFp g = botan::curve().get_base_point();
    std::vector<Botan::BigInt> ws(Botan::PointGFp::WORKSPACE_SIZE);
    Botan::PointGFp acc = g;
    // Starting from 2G keeps the first addition from being G + G, a doubling that addition
    // formulas treat apart. The check then expects 2G + G = 3G.
    acc.mult2(ws);
    acc.force_affine();
    Botan::PointGFp check = acc;
    check.add(g, ws);
    if (botan::encode(check, true) != expectedSum()) {
      state.SkipWithError("Botan addition disagrees");
      return;
    }
    for (auto _ : state) {
      acc.add(g, ws);
      // add leaves a projective point. Setting z back to 1 costs a field inversion, which is part
      // of the measured time, and gives the next round an affine input.
      acc.force_affine();
      benchmark::DoNotOptimize(acc);
    }
  }

  void verify(benchmark::State& state) override {
    const Botan::ECDSA_PublicKey key(botan::curve(), botan::decode(expectedKey()));
    // "Raw" takes the digest as the message representative, with no further hashing.
    Botan::PK_Verifier verifier(key, "Raw");
    const Bytes64& sig = benchSignature();
    if (!verifier.verify_message(benchDigest.data(), benchDigest.size(), sig.data(), sig.size())) {
      state.SkipWithError("Botan does not verify the signature");
      return;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(
          verifier.verify_message(benchDigest.data(), benchDigest.size(), sig.data(), sig.size()));
    }
  }

  void multiScalarMul(benchmark::State& state) override {
    const Botan::EC_Group& group = botan::curve();
    const Botan::PointGFp q = botan::decode(expectedKey());
    const Botan::BigInt na = botan::bigInt(benchScalarA), ng = botan::bigInt(benchScalarG);
    Botan::PointGFp r;
    for (auto _ : state) {
      // The argument order matters: this is ng times G plus na times q.
      r = group.point_multiply(ng, q, na);
      benchmark::DoNotOptimize(r);
    }
    if (botan::encode(r, true) != expectedMultiScalar()) state.SkipWithError("Botan product disagrees");
  }

  // The peer's key as the uncompressed encoding that Botan's key agreement takes.
  void ecdh(benchmark::State& state) override {
    Botan::AutoSeeded_RNG rng;
    const Botan::ECDH_PrivateKey key(rng, botan::curve(), botan::bigInt(benchSecret));
    // "Raw" applies no key derivation, so the output is the bare x coordinate of the shared point.
    const Botan::PK_Key_Agreement agreement(key, rng, "Raw");
    const Bytes& peerBytes = peerKeyUncompressed();
    Botan::secure_vector<std::uint8_t> out;
    for (auto _ : state) {
      out = agreement.derive_key(32, peerBytes.data(), peerBytes.size()).bits_of();
      benchmark::DoNotOptimize(out.data());
    }
    if (!same(out, expectedShared())) state.SkipWithError("shared secret differs from tarkel's");
  }

  // RFC 6979 nonces over the digest as given ("Raw(SHA-256)"): equal to tarkel's up to the sign of s.
  void sign(benchmark::State& state) override {
    Botan::AutoSeeded_RNG rng;
    const Botan::ECDSA_PrivateKey key = botan::signingKey(benchSecret, rng);
    Botan::PK_Signer signer(key, rng, "Raw(SHA-256)");
    Bytes sig;
    for (auto _ : state) {
      // The nonce depends on key and digest alone, so every round gives the same signature and
      // checking the last one suffices.
      sig = signer.sign_message(benchDigest.data(), benchDigest.size(), rng);
      benchmark::DoNotOptimize(sig.data());
    }
    if (!isTarkelsSignature(sig)) state.SkipWithError("Botan's signature differs from tarkel's");
  }
};

const PeerRegistration registration("botan", std::make_unique<BotanPeer>());

}  // namespace
}  // namespace tarkel::bench
