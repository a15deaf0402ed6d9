// SPDX-License-Identifier: MIT
// The 4x64 field beside FieldElement: products and squarings as a dependent chain (latency) and as
// eight independent chains (throughput), the other operations, and what choosing the path costs.
// Besides the time, each benchmark reports "cycles": core cycles per operation, its thread CPU time
// over that of a one-cycle add. That needs no cycle counter (virtual machines often have none), and
// neither preemption nor a time-stamp clock unlike the core's counts. Run pinned:
//   taskset -c 2 build/release/tarkel_bench --benchmark_filter=Field4x64 --benchmark_repetitions=10
//   --benchmark_enable_random_interleaving=true

#include <tarkel/cpu_features.hpp>

#if TARKEL_HAVE_FIELD_4X64

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>

#include <tarkel/field.hpp>
#include <tarkel/field_4x64.hpp>
#include <tarkel/field_ifma.hpp>

namespace tarkel {
namespace {

// Two operands as words, least significant first: the coordinates of the generator.
constexpr FieldElementStorage operandA{
    {0x59F2815B16F81798, 0x029BFCDB2DCE28D9, 0x55A06295CE870B07, 0x79BE667EF9DCBBAC}};
constexpr FieldElementStorage operandB{
    {0x9C47D08FFB10D4B8, 0xFD17B448A6855419, 0x5DA4FBFC0E1108A8, 0x483ADA7726A3C465}};

constexpr int lanes = 8;  // independent chains in the throughput benchmarks

double threadNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Nanoseconds of thread CPU time per core cycle: the fastest of several chains of dependent adds, one
// cycle each.
double nanosecondsPerCycle() {
  static const double best = [] {
    constexpr int adds = 1 << 22;
    double fastest = 1e9;
    for (int run = 0; run < 16; ++run) {
      std::uint64_t x = 0;
      const double start = threadNanoseconds();
      for (int i = 0; i < adds / 8; ++i) {
        __asm__ volatile(
            "addq $1, %0\n\taddq $1, %0\n\taddq $1, %0\n\taddq $1, %0\n\t"
            "addq $1, %0\n\taddq $1, %0\n\taddq $1, %0\n\taddq $1, %0"
            : "+r"(x));
      }
      fastest = std::min(fastest, (threadNanoseconds() - start) / adds);
    }
    return fastest;
  }();
  return best;
}

// Measures the thread CPU time of the timing loop and reports it in cycles per operation.
class Cycles {
 public:
  explicit Cycles(benchmark::State& state, int perIteration = 1) : state_(state), per_(perIteration) {
    (void)nanosecondsPerCycle();
  }
  void start() { start_ = threadNanoseconds(); }
  void stop() {
    const double ns = (threadNanoseconds() - start_) / (static_cast<double>(state_.iterations()) * per_);
    state_.counters["cycles"] = ns / nanosecondsPerCycle();
  }

 private:
  benchmark::State& state_;
  int per_;
  double start_ = 0;
};

FieldElement field(const FieldElementStorage& s) {
  FieldElement r;
  r.fromStorage(s);
  return r;
}

FieldElement4x64 field4x64(const FieldElementStorage& s) { return {s.n}; }

bool skipWithoutMulxAdx(benchmark::State& state) {
  if (cpuHasMulxAdx()) return false;
  state.SkipWithError("this processor lacks BMI2 or ADX");
  return true;
}

// A dependent chain of f(a), one per iteration.
template <class Field, class Step>
void latency(benchmark::State& state, Field a, Step step) {
  Cycles cycles(state);
  cycles.start();
  for (auto _ : state) {
    step(a);
    benchmark::DoNotOptimize(a);
  }
  cycles.stop();
}

// Eight independent chains, advanced one step each per iteration; reported per step.
template <class Field, class Step>
void throughput(benchmark::State& state, const Field& seed, Step step) {
  std::array<Field, lanes> a;
  a.fill(seed);
  for (int i = 0; i < lanes; ++i) a[i].n[0] ^= static_cast<std::uint64_t>(i);
  Cycles cycles(state, lanes);
  cycles.start();
  for (auto _ : state) {
    for (auto& x : a) step(x);
    benchmark::DoNotOptimize(a);
  }
  cycles.stop();
  state.SetItemsProcessed(state.iterations() * lanes);
}

void BenchmarkField4x64MulLatency(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  const FieldElement4x64 b = field4x64(operandB);
  latency(state, field4x64(operandA), [&](FieldElement4x64& a) { a.mul(a, b); });
}
BENCHMARK(BenchmarkField4x64MulLatency);

void BenchmarkField4x64MulThroughput(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  const FieldElement4x64 b = field4x64(operandB);
  throughput(state, field4x64(operandA), [&](FieldElement4x64& a) { a.mul(a, b); });
}
BENCHMARK(BenchmarkField4x64MulThroughput);

void BenchmarkField4x64SqrLatency(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  latency(state, field4x64(operandA), [](FieldElement4x64& a) { a.sqr(a); });
}
BENCHMARK(BenchmarkField4x64SqrLatency);

void BenchmarkField4x64SqrThroughput(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  throughput(state, field4x64(operandA), [](FieldElement4x64& a) { a.sqr(a); });
}
BENCHMARK(BenchmarkField4x64SqrThroughput);

// The 5x52 kernels under the same harness, with the magnitude that products leave.
void BenchmarkField4x64Reference5x52MulLatency(benchmark::State& state) {
  const FieldElement b = field(operandB);
  latency(state, field(operandA), [&](FieldElement& a) { a.mul(a, b); });
}
BENCHMARK(BenchmarkField4x64Reference5x52MulLatency);

void BenchmarkField4x64Reference5x52MulThroughput(benchmark::State& state) {
  const FieldElement b = field(operandB);
  throughput(state, field(operandA), [&](FieldElement& a) { a.mul(a, b); });
}
BENCHMARK(BenchmarkField4x64Reference5x52MulThroughput);

void BenchmarkField4x64Reference5x52SqrLatency(benchmark::State& state) {
  latency(state, field(operandA), [](FieldElement& a) { a.sqr(a); });
}
BENCHMARK(BenchmarkField4x64Reference5x52SqrLatency);

void BenchmarkField4x64Reference5x52SqrThroughput(benchmark::State& state) {
  throughput(state, field(operandA), [](FieldElement& a) { a.sqr(a); });
}
BENCHMARK(BenchmarkField4x64Reference5x52SqrThroughput);

void BenchmarkField4x64AddLatency(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  const FieldElement4x64 b = field4x64(operandB);
  latency(state, field4x64(operandA), [&](FieldElement4x64& a) { a.add(b); });
}
BENCHMARK(BenchmarkField4x64AddLatency);

void BenchmarkField4x64SubLatency(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  const FieldElement4x64 b = field4x64(operandB);
  latency(state, field4x64(operandA), [&](FieldElement4x64& a) { a.sub(b); });
}
BENCHMARK(BenchmarkField4x64SubLatency);

void BenchmarkField4x64HalfLatency(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  latency(state, field4x64(operandA), [](FieldElement4x64& a) { a.half(a); });
}
BENCHMARK(BenchmarkField4x64HalfLatency);

void BenchmarkField4x64MulIntLatency(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  latency(state, field4x64(operandA), [](FieldElement4x64& a) { a.mulInt(3); });
}
BENCHMARK(BenchmarkField4x64MulIntLatency);

void BenchmarkField4x64Normalize(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  latency(state, field4x64(operandA), [](FieldElement4x64& a) {
    a.n[3] |= ~0ULL;  // keep it at or above p half the time
    a.normalize();
  });
}
BENCHMARK(BenchmarkField4x64Normalize);

void BenchmarkField4x64Inv(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  latency(state, field4x64(operandA), [](FieldElement4x64& a) { a.inv(a); });
}
BENCHMARK(BenchmarkField4x64Inv);

// A new operand every time (1/a + 1), as for the FieldElement benchmark of the same name.
void BenchmarkField4x64InvVar(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  FieldElement4x64 one;
  one.setInt(1);
  latency(state, field4x64(operandA), [&](FieldElement4x64& a) { a.invVar(a), a.add(one); });
}
BENCHMARK(BenchmarkField4x64InvVar);

void BenchmarkField4x64Sqrt(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  latency(state, field4x64(operandA), [](FieldElement4x64& a) { benchmark::DoNotOptimize(a.sqrt(a)); });
}
BENCHMARK(BenchmarkField4x64Sqrt);

// The entry and exit of an engine: FieldElement to 4x64 and back.
void BenchmarkField4x64RoundTripFromFieldElement(benchmark::State& state) {
  if (skipWithoutMulxAdx(state)) return;
  latency(state, field(operandA), [](FieldElement& e) {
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

#if TARKEL_HAVE_FIELD_IFMA
// The 8-lane field under the same harness. Each step is one vector operation on eight elements: the
// latency benchmarks run one dependent chain of them ("cycles" per vector operation), the throughput
// ones eight independent chains ("cycles" per vector operation; "cycles_per_element" an eighth of it).
// The loops are compiled for IFMA themselves, so that the operands stay in registers.

bool skipWithoutIfma(benchmark::State& state) {
  if (cpuHasIfma()) return false;
  state.SkipWithError("this processor lacks AVX-512 IFMA");
  return true;
}

FieldElement8Storage lanesOperand(const FieldElementStorage& s, std::uint64_t salt) {
  FieldElement e = field(s);
  e.normalize();
  FieldElement8Storage r;
  for (std::size_t l = 0; l < fieldLanes; ++l) {
    for (std::size_t i = 0; i < 5; ++i) r.n[i][l] = e.n[i];
    r.n[0][l] ^= salt + l;
  }
  return r;
}

template <bool square>
TARKEL_IFMA_TARGET void lanesLatency(benchmark::State& state) {
  FieldElement8 a, b;
  a.load(lanesOperand(operandA, 0));
  b.load(lanesOperand(operandB, 0));
  Cycles cycles(state);
  cycles.start();
  for (auto _ : state) {
    if constexpr (square) {
      a.sqr(a);
    } else {
      a.mul(a, b);
    }
    benchmark::DoNotOptimize(a);
  }
  cycles.stop();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(fieldLanes));
}

template <bool square>
TARKEL_IFMA_TARGET void lanesThroughput(benchmark::State& state) {
  constexpr int chains = 8;
  FieldElement8 a[chains], b;
  for (int c = 0; c < chains; ++c) a[c].load(lanesOperand(operandA, static_cast<std::uint64_t>(c) * 16));
  b.load(lanesOperand(operandB, 0));
  Cycles cycles(state, chains);
  cycles.start();
  for (auto _ : state) {
    for (auto& x : a) {
      if constexpr (square) {
        x.sqr(x);
      } else {
        x.mul(x, b);
      }
    }
    benchmark::DoNotOptimize(a);
  }
  cycles.stop();
  state.counters["cycles_per_element"] = state.counters["cycles"] / static_cast<double>(fieldLanes);
  state.SetItemsProcessed(state.iterations() * chains * static_cast<std::int64_t>(fieldLanes));
}

void BenchmarkFieldElement8MulLatency(benchmark::State& state) {
  if (!skipWithoutIfma(state)) lanesLatency<false>(state);
}
BENCHMARK(BenchmarkFieldElement8MulLatency);

void BenchmarkFieldElement8MulThroughput(benchmark::State& state) {
  if (!skipWithoutIfma(state)) lanesThroughput<false>(state);
}
BENCHMARK(BenchmarkFieldElement8MulThroughput);

void BenchmarkFieldElement8SqrLatency(benchmark::State& state) {
  if (!skipWithoutIfma(state)) lanesLatency<true>(state);
}
BENCHMARK(BenchmarkFieldElement8SqrLatency);

void BenchmarkFieldElement8SqrThroughput(benchmark::State& state) {
  if (!skipWithoutIfma(state)) lanesThroughput<true>(state);
}
BENCHMARK(BenchmarkFieldElement8SqrThroughput);
#endif  // TARKEL_HAVE_FIELD_IFMA

}  // namespace
}  // namespace tarkel

#endif  // TARKEL_HAVE_FIELD_4X64
