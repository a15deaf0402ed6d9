// SPDX-License-Identifier: MIT
// The part of Google Benchmark that the self-check program uses, for its WebAssembly build: Debian
// ships the library's header but no sources to build it with Emscripten. Benchmarks register, and
// --benchmark_filter=REGEX runs those it matches, each on one thread for about half a second,
// printing the time an iteration took. Nothing else of the library's options is read.

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

namespace benchmark {
namespace {

std::vector<internal::Benchmark*>& registry() {
  static std::vector<internal::Benchmark*> all;
  return all;
}

std::string filter;

}  // namespace

namespace internal {

// The library's friend of State, which alone may make one.
class BenchmarkInstance {
 public:
  static double secondsFor(Benchmark& b, IterationCount iterations) {
    State state(iterations, {}, 0, 1, nullptr, nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    b.Run(state);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  static const std::string& name(const Benchmark& b) { return b.name_; }
};

Benchmark::Benchmark(const char* name) : name_(name) {}
Benchmark::~Benchmark() = default;

void FunctionBenchmark::Run(State& st) { func_(st); }

Benchmark* RegisterBenchmarkInternal(Benchmark* b) {
  registry().push_back(b);
  return b;
}

void UseCharPointer(char const volatile*) {}

// Of the header's static initializer for std::cout; iostreams are ready without it.
int InitializeStreams() { return 0; }

}  // namespace internal

State::State(IterationCount max_iters, const std::vector<int64_t>& ranges, int thread_i, int n_threads,
             internal::ThreadTimer* timer, internal::ThreadManager* manager,
             internal::PerfCountersMeasurement* perf_counters_measurement)
    : total_iterations_(0),
      batch_leftover_(0),
      max_iterations(max_iters),
      started_(false),
      finished_(false),
      error_occurred_(false),
      range_(ranges),
      complexity_n_(0),
      thread_index_(thread_i),
      threads_(n_threads),
      timer_(timer),
      manager_(manager),
      perf_counters_measurement_(perf_counters_measurement) {}

void State::StartKeepRunning() {
  started_ = true;
  total_iterations_ = max_iterations;
}

void State::FinishKeepRunning() {
  total_iterations_ = 0;
  finished_ = true;
}

void PrintDefaultHelp() {}

void Initialize(int* argc, char** argv, void (*)()) {
  int kept = 1;
  for (int i = 1; i < *argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.starts_with("--benchmark_filter=")) {
      filter = arg.substr(std::string_view("--benchmark_filter=").size());
    } else {
      argv[kept++] = argv[i];
    }
  }
  *argc = kept;
}

bool ReportUnrecognizedArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    std::fprintf(stderr, "%s: error: unrecognized command-line flag: %s\n", argv[0], argv[i]);
  return argc > 1;
}

size_t RunSpecifiedBenchmarks() {
  const std::regex pattern(filter == "all" ? "." : filter);
  size_t ran = 0;
  for (internal::Benchmark* b : registry()) {
    const std::string& name = internal::BenchmarkInstance::name(*b);
    if (!std::regex_search(name, pattern)) continue;
    IterationCount iterations = 1;
    double seconds = internal::BenchmarkInstance::secondsFor(*b, iterations);
    while (seconds < 0.5 && iterations < 1000000000) {
      iterations *= seconds > 0.005 ? static_cast<IterationCount>(0.6 / seconds) + 1 : 10;
      seconds = internal::BenchmarkInstance::secondsFor(*b, iterations);
    }
    std::printf("%-40s %12.0f ns %12lld\n", name.c_str(), seconds * 1e9 / static_cast<double>(iterations),
                static_cast<long long>(iterations));
    ++ran;
  }
  return ran;
}

void Shutdown() {}

}  // namespace benchmark
