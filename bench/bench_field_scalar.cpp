// SPDX-License-Identifier: MIT
// Timings of the field and scalar operations that everything above them is built from. Each loop
// feeds its result back in, or hides its input, so the work cannot be hoisted or dropped.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include <tarkel/field.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {
namespace {

constexpr std::array<std::uint8_t, 32> benchBytesA = {
    0x79, 0xBE, 0x66, 0x7E, 0xF9, 0xDC, 0xBB, 0xAC, 0x55, 0xA0, 0x62, 0x95, 0xCE, 0x87, 0x0B, 0x07,
    0x02, 0x9B, 0xFC, 0xDB, 0x2D, 0xCE, 0x28, 0xD9, 0x59, 0xF2, 0x81, 0x5B, 0x16, 0xF8, 0x17, 0x98};
constexpr std::array<std::uint8_t, 32> benchBytesB = {
    0x48, 0x3A, 0xDA, 0x77, 0x26, 0xA3, 0xC4, 0x65, 0x5D, 0xA4, 0xFB, 0xFC, 0x0E, 0x11, 0x08, 0xA8,
    0xFD, 0x17, 0xB4, 0x48, 0xA6, 0x85, 0x54, 0x19, 0x9C, 0x47, 0xD0, 0x8F, 0xFB, 0x10, 0xD4, 0xB8};

FieldElement benchField(const std::array<std::uint8_t, 32>& b) {
  FieldElement r;
  (void)r.setB32(b);
  return r;
}

Scalar benchScalar(const std::array<std::uint8_t, 32>& b) {
  Scalar r;
  r.setB32(b);
  return r;
}

void BenchmarkFieldMul(benchmark::State& state) {
  FieldElement a = benchField(benchBytesA);
  const FieldElement b = benchField(benchBytesB);
  for (auto _ : state) {
    a.mul(a, b);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BenchmarkFieldMul);

void BenchmarkFieldSqr(benchmark::State& state) {
  FieldElement a = benchField(benchBytesA);
  for (auto _ : state) {
    a.sqr(a);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BenchmarkFieldSqr);

void BenchmarkFieldInv(benchmark::State& state) {
  FieldElement a = benchField(benchBytesA);
  for (auto _ : state) {
    a.inv(a);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BenchmarkFieldInv);

// The variable-time inversions get a new operand every time (1/a + 1), not the two values that
// inverting in place alternates between: the branch predictor would learn those.
void BenchmarkFieldInvVar(benchmark::State& state) {
  FieldElement a = benchField(benchBytesA);
  for (auto _ : state) {
    a.invVar(a);
    a.add(FieldElementOne);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BenchmarkFieldInvVar);

void BenchmarkFieldSqrt(benchmark::State& state) {
  FieldElement a = benchField(benchBytesA);
  for (auto _ : state) {
    // Half of all inputs are squares; the result is fed back either way.
    benchmark::DoNotOptimize(a.sqrt(a));
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BenchmarkFieldSqrt);

void BenchmarkFieldNormalize(benchmark::State& state) {
  // Limbs at the bound of magnitude 8, the widest that products take in unreduced.
  FieldElement loose = benchField(benchBytesA);
  loose.mulInt(8);
  for (auto _ : state) {
    FieldElement t = loose;
    benchmark::DoNotOptimize(t);
    t.normalize();
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BenchmarkFieldNormalize);

void BenchmarkScalarMul(benchmark::State& state) {
  Scalar a = benchScalar(benchBytesA);
  const Scalar b = benchScalar(benchBytesB);
  for (auto _ : state) {
    a.mul(a, b);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BenchmarkScalarMul);

void BenchmarkScalarInverse(benchmark::State& state) {
  Scalar a = benchScalar(benchBytesA);
  for (auto _ : state) {
    a.inverse(a);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BenchmarkScalarInverse);

void BenchmarkScalarInverseVar(benchmark::State& state) {
  Scalar a = benchScalar(benchBytesA);
  for (auto _ : state) {
    a.inverseVar(a);
    a.add(a, ScalarOne);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BenchmarkScalarInverseVar);

void BenchmarkScalarSetB32(benchmark::State& state) {
  std::array<std::uint8_t, 32> bytes = benchBytesB;
  Scalar r;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(r.setB32(bytes));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BenchmarkScalarSetB32);

}  // namespace
}  // namespace tarkel
