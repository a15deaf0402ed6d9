// SPDX-License-Identifier: MIT
// The key-exchange forms beyond the raw ECDH (the shared point compressed and hashed), ElligatorSwift's
// decoding, a key pair's encoding and the x-only ECDH over encodings, with the field operations their
// costs are measured against. Named BM_<Operation>/tarkel, so that bench/ratios.py reads them beside
// BM_ECDH/tarkel and BM_KeyFromSecret/tarkel of the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include <tarkel/ecdh.hpp>
#include <tarkel/ellswift.hpp>
#include <tarkel/field.hpp>
#include <tarkel/jacobi.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/sha256.hpp>

#include "bench_peers.hpp"

namespace tarkel::bench {
namespace {

PublicKey peerKey() {
  PublicKey key;
  (void)ECPubkeyCreate(key, std::span<const std::uint8_t>(benchPeerSecret));
  return key;
}

EllSwiftPublicKey peerEncoding() {
  EllSwiftPublicKey e;
  (void)EllSwiftCreate(e, *SecretKey::fromBytes(benchPeerSecret), benchScalarA);
  return e;
}

void ecdhPoint(benchmark::State& state) {
  const PublicKey key = peerKey();
  SharedPoint out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ECDHPoint(out, key, benchSecretKey()));
    benchmark::DoNotOptimize(out);
  }
  if (!std::equal(expectedShared().begin(), expectedShared().end(), out.bytes().begin() + 1))
    state.SkipWithError("wrong shared point");
}

void ecdhHashed(benchmark::State& state) {
  const PublicKey key = peerKey();
  SharedHash out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ECDHHashed(out, key, benchSecretKey()));
    benchmark::DoNotOptimize(out);
  }
  SharedPoint point;
  if (ECDHPoint(point, key, benchSecretKey()) || !same(out.digest(), sha256(point.bytes())))
    state.SkipWithError("wrong hash of the shared point");
}

// 64 encodings in turn, of 64 keys: which of the three candidates decoding takes varies with the input,
// and the mean over many is what a peer pays.
void ellSwiftDecode(benchmark::State& state) {
  std::array<EllSwiftPublicKey, 64> encodings;
  std::array<PublicKey, 64> keys;
  Bytes32 secret = benchSecret;
  for (std::size_t i = 0; i < encodings.size(); ++i) {
    secret[31] = static_cast<std::uint8_t>(i);
    (void)ECPubkeyCreate(keys[i], std::span<const std::uint8_t>(secret));
    (void)EllSwiftEncode(encodings[i], keys[i], secret);
  }
  XOnlyPublicKey key;
  std::size_t i = 0;
  for (auto _ : state) {
    EllSwiftDecode(key, encodings[i++ % encodings.size()]);
    benchmark::DoNotOptimize(key);
  }
  for (std::size_t j = 0; j < encodings.size(); ++j) {
    EllSwiftDecode(key, encodings[j]);
    if (!same(std::span(key.data).first<32>(), std::span(keys[j].data).first<32>()))
      state.SkipWithError("wrong x decoded");
  }
}

void ellSwiftCreate(benchmark::State& state) {
  EllSwiftPublicKey e;
  // A new randomness for each call, so that the time is the mean over the tries the loop needs.
  Bytes32 randomness = benchScalarG;
  for (auto _ : state) {
    ++randomness[0];
    if (randomness[0] == 0) ++randomness[1];
    benchmark::DoNotOptimize(EllSwiftCreate(e, benchSecretKey(), randomness));
    benchmark::DoNotOptimize(e);
  }
  XOnlyPublicKey key;
  EllSwiftDecode(key, e);
  if (!same(std::span(key.data).first<32>(), std::span(expectedKey()).subspan(1)))
    state.SkipWithError("the encoding decodes to another x");
}

void ellSwiftECDH(benchmark::State& state) {
  const EllSwiftPublicKey theirs = peerEncoding();
  SharedSecret out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(EllSwiftECDHXOnly(out, theirs, benchSecretKey()));
    benchmark::DoNotOptimize(out);
  }
  if (!same(out.bytes(), expectedShared())) state.SkipWithError("wrong shared x");
}

FieldElement benchElement() {
  FieldElement a;
  (void)a.setB32(benchScalarA);
  return a;
}

void fieldSqrt(benchmark::State& state) {
  FieldElement a = benchElement(), r;
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.sqrt(a));
    a.add(FieldElementOne);
    a.normalizeWeak();
  }
  benchmark::DoNotOptimize(r);
}

void fieldInv(benchmark::State& state) {
  FieldElement a = benchElement();
  for (auto _ : state) {
    a.inv(a);
    benchmark::DoNotOptimize(a);
  }
}

void fieldInvVar(benchmark::State& state) {
  FieldElement a = benchElement();
  for (auto _ : state) {
    a.invVar(a);
    benchmark::DoNotOptimize(a);
  }
}

// The symbol of a new value each time, about half of them squares.
void fieldIsSquareVar(benchmark::State& state) {
  FieldElement a = benchElement();
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.isSquareVar());
    a.add(FieldElementOne);
    a.normalizeWeak();
  }
}

// The binary algorithm that the divsteps fall back to, on the same values.
void jacobiBinaryVar(benchmark::State& state) {
  FieldElement a = benchElement();
  for (auto _ : state) {
    FieldElement aNorm = a;
    aNorm.normalize();
    FieldElementStorage s;
    aNorm.toStorage(s);
    benchmark::DoNotOptimize(jacobi::symbolBinaryVar(s.n, fieldModulusWords));
    a.add(FieldElementOne);
    a.normalizeWeak();
  }
}

BENCHMARK(ecdhPoint)->Name("BM_ECDHPoint/tarkel");
BENCHMARK(ecdhHashed)->Name("BM_ECDHHashed/tarkel");
BENCHMARK(ellSwiftDecode)->Name("BM_EllSwiftDecode/tarkel");
BENCHMARK(ellSwiftCreate)->Name("BM_EllSwiftCreate/tarkel");
BENCHMARK(ellSwiftECDH)->Name("BM_EllSwiftECDH/tarkel");
BENCHMARK(fieldSqrt)->Name("BM_FieldSqrt/tarkel");
BENCHMARK(fieldInv)->Name("BM_FieldInv/tarkel");
BENCHMARK(fieldInvVar)->Name("BM_FieldInvVar/tarkel");
BENCHMARK(fieldIsSquareVar)->Name("BM_FieldIsSquareVar/tarkel");
BENCHMARK(jacobiBinaryVar)->Name("BM_JacobiBinaryVar/tarkel");

}  // namespace
}  // namespace tarkel::bench
