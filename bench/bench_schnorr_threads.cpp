// SPDX-License-Identifier: MIT
// A large Schnorr batch on 1, 2, 4 and 8 threads: wall-clock time per call (the other threads' CPU
// time is not the caller's), and the counter per_signature. Pin the run to as many free cores as the
// largest count.

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <tarkel/context.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/seckey.hpp>

namespace tarkel {
namespace {

constexpr std::size_t batchSize = 8192;

// batchSize signatures, each by a key and on a message of its own.
struct Batch {
  std::vector<std::array<std::uint8_t, 32>> messages;
  std::vector<SchnorrBatchItem> items;

  Batch() : messages(batchSize) {
    const auto ctx = ContextCreate(ContextSign);
    std::array<std::uint8_t, 32> secret{};
    secret[0] = 0x5E;
    for (std::size_t i = 0; i < batchSize; ++i) {
      secret[30] = static_cast<std::uint8_t>(i >> 8);
      secret[31] = static_cast<std::uint8_t>(i + 1);
      messages[i].fill(0xA7);
      messages[i][30] = static_cast<std::uint8_t>(i >> 8);
      messages[i][31] = static_cast<std::uint8_t>(i);
      const KeyPair pair = *KeyPair::fromSecretKey(*SecretKey::fromBytes(secret));
      SchnorrBatchItem item{{}, messages[i], pair.xOnlyPublicKey()};
      if (SchnorrSign(*ctx, item.signature, item.message, pair)) return;
      items.push_back(item);
    }
  }
};

void BenchmarkSchnorrBatchThreads(benchmark::State& state) {
  static const Batch batch;
  const Parallelism parallelism{static_cast<unsigned>(state.range(0))};
  if (batch.items.size() != batchSize || !SchnorrVerifyBatch(*ContextStatic, batch.items, parallelism)) {
    state.SkipWithError("the batch does not verify");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(SchnorrVerifyBatch(*ContextStatic, batch.items, parallelism));
  state.counters["per_signature"] =
      benchmark::Counter(static_cast<double>(batchSize),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BenchmarkSchnorrBatchThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarkel
