// SPDX-License-Identifier: MIT
// Crypto++: its ECP curve for the point operations and encodings, its ECDSA keys, signer and verifier
// and its ECDH domain for the rest. Every key computes its table of multiples of G once (Precompute), as
// Crypto++ offers for repeated use and as the other libraries keep theirs; no key precomputes for its
// public point, which none of the others does either.

#include <cryptopp/eccrypto.h>
#include <cryptopp/oids.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>

#include "bench_peers.hpp"

namespace tarkel::bench {
namespace {

using CryptoPP::ECP;
using CryptoPP::Integer;
using Ecdsa = CryptoPP::ECDSA_RFC6979<ECP, CryptoPP::SHA256>;

// The curve by its object identifier 1.3.132.0.10.
CryptoPP::OID curveOid() { return CryptoPP::OID(1) + 3 + 132 + 0 + 10; }

Integer integer(std::span<const std::uint8_t> b) { return Integer(b.data(), b.size()); }

// Crypto++'s signers and verifiers hash their message; this stands in for the hash, so that they take
// the 32-byte digest as given, as the other peers do.
class GivenDigest final : public CryptoPP::HashTransformation {
 public:
  void Update(const CryptoPP::byte* input, std::size_t length) override {
    const std::size_t n = std::min(length, digest_.size() - filled_);
    std::copy_n(input, n, digest_.begin() + static_cast<std::ptrdiff_t>(filled_));
    filled_ += n;
  }
  unsigned int DigestSize() const override { return static_cast<unsigned int>(digest_.size()); }
  void TruncatedFinal(CryptoPP::byte* digest, std::size_t size) override {
    std::copy_n(digest_.begin(), std::min(size, digest_.size()), digest);
    filled_ = 0;
  }

 private:
  Bytes32 digest_{};
  std::size_t filled_ = 0;
};

class DigestAccumulator final : public CryptoPP::PK_MessageAccumulatorBase {
 public:
  explicit DigestAccumulator(std::span<const std::uint8_t, 32> digest) {
    Update(digest.data(), digest.size());
  }
  CryptoPP::HashTransformation& AccessHash() override { return hash_; }

 private:
  GivenDigest hash_;
};

const CryptoPP::DL_GroupParameters_EC<ECP>& group() {
  static const CryptoPP::DL_GroupParameters_EC<ECP> params(curveOid());
  return params;
}

// Crypto++'s curve in the form that encodes, decodes and adds points.
const ECP& curve() { return group().GetCurve(); }

Bytes encode(const ECP::Point& p) {
  Bytes out(curve().EncodedPointSize(true));
  curve().EncodePoint(out.data(), p, true);
  return out;
}

ECP::Point decode(std::span<const std::uint8_t> encoding) {
  ECP::Point p;
  if (!curve().DecodePoint(p, encoding.data(), encoding.size()))
    throw std::runtime_error("Crypto++ refused a point");
  return p;
}

class CryptoppPeer final : public Peer {
 public:
  // Crypto++ has no key recovery, and its keys offer no tweak.
  bool offers(Operation op) const override {
    return op != Operation::Recover && op != Operation::PubkeyTweakAdd;
  }

  // What the key's group computes, as Crypto++'s own MakePublicKey does it.
  void keyFromSecret(benchmark::State& state) override {
    Ecdsa::PrivateKey key;
    key.Initialize(group(), integer(benchSecret));
    key.AccessGroupParameters().Precompute();
    const auto& params = key.GetGroupParameters();
    Encoding out{};
    const auto derive = [&] {
      curve().EncodePoint(out.data(), params.ExponentiateBase(key.GetPrivateExponent()), true);
      benchmark::DoNotOptimize(out);
    };
    checkThenTime(
        state, derive, [&] { return same(out, expectedKey()); }, "wrong key");
  }

  void parseCompressed(benchmark::State& state) override {
    const Encoding in = encoding(expectedKey());
    ECP::Point p;
    if (!curve().DecodePoint(p, in.data(), in.size()) || encode(p) != expectedKey()) {
      state.SkipWithError("parse does not round-trip");
      return;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(in);
      benchmark::DoNotOptimize(curve().DecodePoint(p, in.data(), in.size()));
      benchmark::DoNotOptimize(p);
    }
  }

  void serializeCompressed(benchmark::State& state) override {
    const ECP::Point p = decode(expectedKey());
    Encoding out{};
    curve().EncodePoint(out.data(), p, true);
    if (!same(out, expectedKey())) {
      state.SkipWithError("wrong encoding");
      return;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(p);
      curve().EncodePoint(out.data(), p, true);
      benchmark::DoNotOptimize(out);
    }
  }

  // Crypto++'s points are affine, so its doubling and addition each end in an inversion.
  void doublePoint(benchmark::State& state) override {
    const ECP& ec = curve();
    ECP::Point p = group().GetSubgroupGenerator();
    if (encode(ec.Double(p)) != expectedDouble()) {
      state.SkipWithError("Crypto++ doubling disagrees");
      return;
    }
    for (auto _ : state) {
      p = ec.Double(p);
      benchmark::DoNotOptimize(p);
    }
  }

  void addAffine(benchmark::State& state) override {
    const ECP& ec = curve();
    const ECP::Point g = group().GetSubgroupGenerator();
    ECP::Point acc = ec.Double(g);
    if (encode(ec.Add(acc, g)) != expectedSum()) {
      state.SkipWithError("Crypto++ addition disagrees");
      return;
    }
    for (auto _ : state) {
      acc = ec.Add(acc, g);
      benchmark::DoNotOptimize(acc);
    }
  }

  void verify(benchmark::State& state) override {
    Ecdsa::Verifier verifier;
    verifier.AccessKey().Initialize(group(), decode(expectedKey()));
    verifier.AccessKey().AccessGroupParameters().Precompute();
    const Bytes64& sig = benchSignature();
    const auto check = [&] {
      DigestAccumulator digest(benchDigest);
      verifier.InputSignature(digest, sig.data(), sig.size());
      return verifier.VerifyAndRestart(digest);
    };
    if (!check()) {
      state.SkipWithError("Crypto++ does not verify the signature");
      return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(check());
  }

  // The two-scalar multiplication that Crypto++'s verification runs.
  void multiScalarMul(benchmark::State& state) override {
    Ecdsa::PublicKey key;
    key.Initialize(group(), decode(expectedKey()));
    key.AccessGroupParameters().Precompute();
    const Integer na = integer(benchScalarA), ng = integer(benchScalarG);
    ECP::Point r;
    const auto multiply = [&] {
      r = key.CascadeExponentiateBaseAndPublicElement(ng, na);
      benchmark::DoNotOptimize(r);
    };
    checkThenTime(
        state, multiply, [&] { return encode(r) == expectedMultiScalar(); }, "Crypto++ product disagrees");
  }

  // The peer's key as the uncompressed encoding that Crypto++'s agreement takes, and checks.
  void ecdh(benchmark::State& state) override {
    const CryptoPP::ECDH<ECP>::Domain domain(curveOid());
    const Bytes& peerBytes = peerKeyUncompressed();
    Bytes32 out{};
    if (domain.AgreedValueLength() != out.size() ||
        !domain.Agree(out.data(), benchSecret.data(), peerBytes.data()) || out != expectedShared()) {
      state.SkipWithError("shared secret differs from tarkel's");
      return;
    }
    for (auto _ : state) {
      benchmark::DoNotOptimize(domain.Agree(out.data(), benchSecret.data(), peerBytes.data()));
      benchmark::DoNotOptimize(out);
    }
  }

  // RFC 6979 nonces over the digest as given: equal to tarkel's up to the sign of s.
  void sign(benchmark::State& state) override {
    Ecdsa::Signer signer;
    signer.AccessKey().Initialize(group(), integer(benchSecret));
    signer.AccessKey().AccessGroupParameters().Precompute();
    CryptoPP::AutoSeededRandomPool rng;
    Bytes64 sig{};
    if (signer.SignatureLength() != sig.size()) {
      state.SkipWithError("Crypto++'s signature has the wrong size");
      return;
    }
    const auto signDigest = [&] {
      DigestAccumulator digest(benchDigest);
      signer.SignAndRestart(rng, digest, sig.data(), false);
      benchmark::DoNotOptimize(sig);
    };
    checkThenTime(
        state, signDigest, [&] { return isTarkelsSignature(sig); },
        "Crypto++'s signature differs from tarkel's");
  }
};

const PeerRegistration registration("cryptopp", std::make_unique<CryptoppPeer>());

}  // namespace
}  // namespace tarkel::bench
