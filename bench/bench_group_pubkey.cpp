// SPDX-License-Identifier: MIT
// Timings of the point operations, generator multiplication and the public-key interface. Points are
// fed back in so that every iteration works on a new value.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include <tarkel/ecmult_gen.hpp>
#include <tarkel/group.hpp>
#include <tarkel/pubkey.hpp>

namespace tarkel {
namespace {

constexpr std::array<std::uint8_t, 32> benchSecret = {
    0x3A, 0x91, 0x5C, 0x27, 0xE4, 0x08, 0xB6, 0x4D, 0x71, 0xF2, 0x19, 0x8E, 0x05, 0xCB, 0x6A, 0xD3,
    0x42, 0x9F, 0x17, 0xE0, 0x8B, 0x36, 0xC5, 0x5E, 0xA4, 0x0D, 0x73, 0xFA, 0x21, 0x98, 0x6C, 0xB7};

PublicKey benchKey() {
  PublicKey key;
  (void)ECPubkeyCreate(key, std::span<const std::uint8_t>(benchSecret));
  return key;
}

void BenchmarkGroupDoubleInPlace(benchmark::State& state) {
  GroupElementJacobian p;
  p.setGE(Generator);
  for (auto _ : state) {
    p.double_(p);
    benchmark::DoNotOptimize(p);
  }
}

void BenchmarkGroupAddVar(benchmark::State& state) {
  GroupElementJacobian p, g;
  g.setGE(Generator);
  p.double_(g);
  for (auto _ : state) {
    p.addVar(p, g);
    benchmark::DoNotOptimize(p);
  }
}

void BenchmarkGroupSetGEJ(benchmark::State& state) {
  GroupElementJacobian p;
  p.setGE(Generator);
  p.double_(p);
  GroupElementAffine a;
  for (auto _ : state) {
    a.setGEJ(p);
    benchmark::DoNotOptimize(a);
    // A new point-shaped value each time; the work does not depend on it. The weak normalization keeps
    // the magnitude from growing by one an iteration past the bound.
    p.x.add(FieldElementOne);
    p.x.normalizeWeak();
  }
}

void BenchmarkGroupSetXOVar(benchmark::State& state) {
  FieldElement x = GeneratorX;
  GroupElementAffine a;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.setXOVar(x, true));
    x.add(FieldElementOne);
    x.normalizeWeak();  // else the magnitude grows by one an iteration, past the bound
  }
}

void BenchmarkEcmultGen(benchmark::State& state) {
  Scalar n;
  n.setB32(benchSecret);
  GroupElementJacobian r;
  for (auto _ : state) {
    EcmultGen(r, n);
    benchmark::DoNotOptimize(r);
  }
}

void BenchmarkPubkeyCreate(benchmark::State& state) {
  PublicKey key;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ECPubkeyCreate(key, std::span<const std::uint8_t>(benchSecret)));
    benchmark::DoNotOptimize(key);
  }
}

void BenchmarkPubkeyParse(benchmark::State& state, ECFlag flags) {
  std::array<std::uint8_t, 65> encoded{};
  const PublicKey source = benchKey();
  const std::size_t length = ECPubkeySerialize(encoded, source, flags);
  PublicKey key;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ECPubkeyParse(key, std::span(encoded).first(length)));
    benchmark::DoNotOptimize(key);
  }
}

void BenchmarkPubkeySerialize(benchmark::State& state, ECFlag flags) {
  const PublicKey key = benchKey();
  std::array<std::uint8_t, 65> out{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ECPubkeySerialize(out, key, flags));
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(BenchmarkGroupDoubleInPlace);
BENCHMARK(BenchmarkGroupAddVar);
BENCHMARK(BenchmarkGroupSetGEJ);
BENCHMARK(BenchmarkGroupSetXOVar);
BENCHMARK(BenchmarkEcmultGen);
BENCHMARK(BenchmarkPubkeyCreate);
BENCHMARK_CAPTURE(BenchmarkPubkeyParse, compressed, ECCompressed);
BENCHMARK_CAPTURE(BenchmarkPubkeyParse, uncompressed, ECUncompressed);
BENCHMARK_CAPTURE(BenchmarkPubkeySerialize, compressed, ECCompressed);
BENCHMARK_CAPTURE(BenchmarkPubkeySerialize, uncompressed, ECUncompressed);

}  // namespace
}  // namespace tarkel
