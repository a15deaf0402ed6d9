// SPDX-License-Identifier: MIT
// The 4x64 field beside FieldElement: products and squarings as a dependent chain (latency) and as
// eight independent chains (throughput), the other operations, and what choosing the path costs.
// Besides the time, each benchmark reports "tsc" (time-stamp counter ticks per operation) and
// "cycles" (core cycles per operation, the ticks divided by those of a one-cycle add). Run pinned:
//   taskset -c 2 build/release/tarkel_bench --benchmark_filter=Field4x64 --benchmark_repetitions=10
//   --benchmark_enable_random_interleaving=true

#include <tarkel/cpu_features.hpp>

#if TARKEL_HAVE_FIELD_4X64

#include <benchmark/benchmark.h>
#include <x86intrin.h>

#include <array>
#include <cstdint>

#include <tarkel/field.hpp>
#include <tarkel/field_4x64.hpp>

namespace tarkel {
namespace {

constexpr std::array<std::uint8_t, 32> benchBytesA = {
    0x79, 0xBE, 0x66, 0x7E, 0xF9, 0xDC, 0xBB, 0xAC, 0x55, 0xA0, 0x62, 0x95, 0xCE, 0x87, 0x0B, 0x07,
    0x02, 0x9B, 0xFC, 0xDB, 0x2D, 0xCE, 0x28, 0xD9, 0x59, 0xF2, 0x81, 0x5B, 0x16, 0xF8, 0x17, 0x98};
constexpr std::array<std::uint8_t, 32> benchBytesB = {
    0x48, 0x3A, 0xDA, 0x77, 0x26, 0xA3, 0xC4, 0x65, 0x5D, 0xA4, 0xFB, 0xFC, 0x0E, 0x11, 0x08, 0xA8,
    0xFD, 0x17, 0xB4, 0x48, 0xA6, 0x85, 0x54, 0x19, 0x9C, 0x47, 0xD0, 0x8F, 0xFB, 0x10, 0xD4, 0xB8};

constexpr int lanes = 8;  // independent chains in the throughput benchmarks

// Time-stamp counter ticks per core cycle, from a chain of dependent adds (one cycle each).
double ticksPerCycle() {
  static const double ratio = [] {
    constexpr int adds = 1 << 24;
    std::uint64_t x = 0;
    const std::uint64_t start = __rdtsc();
    for (int i = 0; i < adds / 8; ++i) {
      __asm__ volatile(
          "addq $1, %0\n\taddq $1, %0\n\taddq $1, %0\n\taddq $1, %0\n\t"
          "addq $1, %0\n\taddq $1, %0\n\taddq $1, %0\n\taddq $1, %0"
          : "+r"(x));
    }
    return static_cast<double>(__rdtsc() - start) / adds;
  }();
  return ratio;
}

// Measures the ticks of the timing loop and reports them per operation.
class Ticks {
 public:
  explicit Ticks(benchmark::State& state, int perIteration = 1) : state_(state), per_(perIteration) {
    (void)ticksPerCycle();
  }
  void start() { start_ = __rdtsc(); }
  void stop() {
    const double ticks =
        static_cast<double>(__rdtsc() - start_) / (static_cast<double>(state_.iterations()) * per_);
    state_.counters["tsc"] = ticks;
    state_.counters["cycles"] = ticks / ticksPerCycle();
  }

 private:
  benchmark::State& state_;
  int per_;
  std::uint64_t start_ = 0;
};

FieldElement field(const std::array<std::uint8_t, 32>& b) {
  FieldElement r;
  (void)r.setB32(b);
  return r;
}

FieldElement4x64 field4x64(const std::array<std::uint8_t, 32>& b) {
  FieldElement4x64 r;
  (void)r.setB32(b);
  return r;
}

bool skipWithoutMulxAdx(benchmark::State& state) {
  if (cpuHasMulxAdx()) return false;
  state.SkipWithError("this processor lacks BMI2 or ADX");
  return true;
}

// A dependent chain of f(a), one per iteration.
template <class Field, class Step>
void latency(benchmark::State& state, Field a, Step step) {
  Ticks ticks(state);
  ticks.start();
  for (auto _ : state) {
    step(a);
    benchmark::DoNotOptimize(a);
  }
  ticks.stop();
}

// Eight independent chains, advanced one step each per iteration; reported per step.
template <class Field, class Step>
void throughput(benchmark::State& state, const Field& seed, Step step) {
  std::array<Field, lanes> a;
  a.fill(seed);
  for (int i = 0; i < lanes; ++i) a[i].n[0] ^= static_cast<std::uint64_t>(i);
  Ticks ticks(state, lanes);
  ticks.start();
  for (auto _ : state) {
    for (auto& x : a) step(x);
    benchmark::DoNotOptimize(a);
  }
  ticks.stop();
  state.SetItemsProcessed(state.iterations() * lanes);
}

void BenchmarkField4x64MulLatency(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  const FieldElement4x64 b = field4x64(benchBytesB);
  latency(state, field4x64(benchBytesA), [&](FieldElement4x64& a) { a.mul(a, b); });
}
BENCHMARK(BenchmarkField4x64MulLatency);

void BenchmarkField4x64MulThroughput(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  const FieldElement4x64 b = field4x64(benchBytesB);
  throughput(state, field4x64(benchBytesA), [&](FieldElement4x64& a) { a.mul(a, b); });
}
BENCHMARK(BenchmarkField4x64MulThroughput);

void BenchmarkField4x64SqrLatency(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  latency(state, field4x64(benchBytesA), [](FieldElement4x64& a) { a.sqr(a); });
}
BENCHMARK(BenchmarkField4x64SqrLatency);

void BenchmarkField4x64SqrThroughput(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  throughput(state, field4x64(benchBytesA), [](FieldElement4x64& a) { a.sqr(a); });
}
BENCHMARK(BenchmarkField4x64SqrThroughput);

// The 5x52 kernels under the same harness, with the magnitude that products leave.
void BenchmarkField4x64Reference5x52MulLatency(benchmark::State& state) {
  const FieldElement b = field(benchBytesB);
  latency(state, field(benchBytesA), [&](FieldElement& a) { a.mul(a, b); });
}
BENCHMARK(BenchmarkField4x64Reference5x52MulLatency);

void BenchmarkField4x64Reference5x52MulThroughput(benchmark::State& state) {
  const FieldElement b = field(benchBytesB);
  throughput(state, field(benchBytesA), [&](FieldElement& a) { a.mul(a, b); });
}
BENCHMARK(BenchmarkField4x64Reference5x52MulThroughput);

void BenchmarkField4x64Reference5x52SqrLatency(benchmark::State& state) {
  latency(state, field(benchBytesA), [](FieldElement& a) { a.sqr(a); });
}
BENCHMARK(BenchmarkField4x64Reference5x52SqrLatency);

void BenchmarkField4x64Reference5x52SqrThroughput(benchmark::State& state) {
  throughput(state, field(benchBytesA), [](FieldElement& a) { a.sqr(a); });
}
BENCHMARK(BenchmarkField4x64Reference5x52SqrThroughput);

void BenchmarkField4x64AddLatency(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  const FieldElement4x64 b = field4x64(benchBytesB);
  latency(state, field4x64(benchBytesA), [&](FieldElement4x64& a) { a.add(b); });
}
BENCHMARK(BenchmarkField4x64AddLatency);

void BenchmarkField4x64SubLatency(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  const FieldElement4x64 b = field4x64(benchBytesB);
  latency(state, field4x64(benchBytesA), [&](FieldElement4x64& a) { a.sub(b); });
}
BENCHMARK(BenchmarkField4x64SubLatency);

void BenchmarkField4x64HalfLatency(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  latency(state, field4x64(benchBytesA), [](FieldElement4x64& a) { a.half(a); });
}
BENCHMARK(BenchmarkField4x64HalfLatency);

void BenchmarkField4x64MulIntLatency(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  latency(state, field4x64(benchBytesA), [](FieldElement4x64& a) { a.mulInt(3); });
}
BENCHMARK(BenchmarkField4x64MulIntLatency);

void BenchmarkField4x64Normalize(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  latency(state, field4x64(benchBytesA), [](FieldElement4x64& a) {
    a.n[3] |= ~0ULL;  // keep it at or above p half the time
    a.normalize();
  });
}
BENCHMARK(BenchmarkField4x64Normalize);

void BenchmarkField4x64Inv(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  latency(state, field4x64(benchBytesA), [](FieldElement4x64& a) { a.inv(a); });
}
BENCHMARK(BenchmarkField4x64Inv);

// A new operand every time (1/a + 1), as for the FieldElement benchmark of the same name.
void BenchmarkField4x64InvVar(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  FieldElement4x64 one;
  one.setInt(1);
  latency(state, field4x64(benchBytesA), [&](FieldElement4x64& a) { a.invVar(a), a.add(one); });
}
BENCHMARK(BenchmarkField4x64InvVar);

void BenchmarkField4x64Sqrt(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  latency(state, field4x64(benchBytesA), [](FieldElement4x64& a) { benchmark::DoNotOptimize(a.sqrt(a)); });
}
BENCHMARK(BenchmarkField4x64Sqrt);

// The entry and exit of an engine: FieldElement to 4x64 and back.
void BenchmarkField4x64RoundTripFromFieldElement(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  latency(state, field(benchBytesA), [](FieldElement& e) {
    FieldElement4x64 a;
    a.fromFieldElement(e);
    a.toFieldElement(e);
  });
}
BENCHMARK(BenchmarkField4x64RoundTripFromFieldElement);

// What it costs to ask which path to take: cpuid every time, a function-local static, and the value
// fixed at start-up.
void BenchmarkField4x64ChoiceByCpuid(benchmark::State& state) {
  latency(state, false, [](bool& x) { x ^= cpuHasMulxAdx(); });
}
BENCHMARK(BenchmarkField4x64ChoiceByCpuid);

bool localStaticChoice() {
  static const bool selected = cpuHasMulxAdx();
  return selected;
}

[[gnu::noinline]] bool readLocalStatic() { return localStaticChoice(); }
[[gnu::noinline]] bool readStartUpValue() { return field4x64Selected; }

void BenchmarkField4x64ChoiceByLocalStatic(benchmark::State& state) {
  latency(state, false, [](bool& x) { x ^= readLocalStatic(); });
}
BENCHMARK(BenchmarkField4x64ChoiceByLocalStatic);

void BenchmarkField4x64ChoiceByStartUpValue(benchmark::State& state) {
  latency(state, false, [](bool& x) { x ^= readStartUpValue(); });
}
BENCHMARK(BenchmarkField4x64ChoiceByStartUpValue);

}  // namespace
}  // namespace tarkel

#endif  // TARKEL_HAVE_FIELD_4X64
