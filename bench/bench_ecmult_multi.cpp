// SPDX-License-Identifier: MIT
// Sums of many multiples by each method, for the crossover between them: terms as batch verification
// makes them, every other multiplier below 2^128 (a weight) and the rest full width (a weight times a
// challenge). The counter per_term is the time per term.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <tarkel/ecmult_gen.hpp>
#include <tarkel/ecmult_multi.hpp>

namespace tarkel {
namespace {

std::vector<MultiTerm> benchTerms(std::size_t count) {
  std::mt19937_64 rng(0x5EED + count);
  std::vector<MultiTerm> terms(count);
  for (std::size_t i = 0; i < count; ++i) {
    Scalar k;
    for (auto& limb : k.d) limb = rng();
    k.reduce(static_cast<std::int64_t>(k.checkOverflow()));
    GroupElementJacobian pj;
    EcmultGen(pj, k);
    GroupElementAffine p;
    p.setGEJ(pj);
    p.x.toStorage(terms[i].point.x);
    p.y.toStorage(terms[i].point.y);
    for (auto& limb : terms[i].scalar.d) limb = rng();
    if (i % 2 == 0) terms[i].scalar.d[2] = terms[i].scalar.d[3] = 0;
    terms[i].scalar.reduce(static_cast<std::int64_t>(terms[i].scalar.checkOverflow()));
  }
  return terms;
}

template <bool pippenger>
void BenchmarkMulti(benchmark::State& state) {
  const std::vector<MultiTerm> terms = benchTerms(static_cast<std::size_t>(state.range(0)));
  std::vector<std::byte> scratch(ecmultMultiScratchSize(terms.size()));
  GroupElementJacobian r;
  for (auto _ : state) {
    if (pippenger) {
      ecmultMultiPippengerVar(r, terms, scratch);
    } else {
      ecmultMultiStraussVar(r, terms);
    }
    benchmark::DoNotOptimize(r);
  }
  state.counters["per_term"] =
      benchmark::Counter(static_cast<double>(terms.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (const int n : {2, 4, 8, 12, 16, 24, 32, 48, 64, 128, 256, 512, 1024, 2048}) b->Arg(n);
}

BENCHMARK(BenchmarkMulti<false>)->Name("BenchmarkMultiStrauss")->Apply(sizes);
BENCHMARK(BenchmarkMulti<true>)->Name("BenchmarkMultiPippenger")->Apply(sizes);

}  // namespace
}  // namespace tarkel
