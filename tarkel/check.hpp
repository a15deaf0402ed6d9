// SPDX-License-Identifier: MIT
#pragma once
// The thin adapter that gives the self-check cases what they need of GoogleTest and Google Benchmark:
// report and continue, report and stop, named sub-cases, and clean-ups run last-first.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include <benchmark/benchmark.h>

namespace tarkel::check {

// One value for a format: %d and %x print integers, %02x a byte, %v any value's text form.
class Arg {
 public:
  template <class Int>
  requires std::is_integral_v<Int> &&(!std::is_same_v<Int, bool>)Arg(Int v)
      : kind_(std::is_signed_v<Int> ? Kind::signedInt : Kind::unsignedInt) {  // NOLINT
    if constexpr (std::is_signed_v<Int>) {
      signed_ = v;
    } else {
      unsigned_ = v;
    }
  }
  Arg(bool v) : kind_(Kind::boolean), unsigned_(v ? 1 : 0) {}               // NOLINT
  Arg(const std::error_code& e) : kind_(Kind::text), text_(e.message()) {}  // NOLINT
  Arg(std::string_view s) : kind_(Kind::text), text_(s) {}                  // NOLINT
  Arg(const char* s) : kind_(Kind::text), text_(s) {}                       // NOLINT

  [[nodiscard]] std::string decimal() const;
  [[nodiscard]] std::string hex(int width) const;
  [[nodiscard]] std::string text() const;

 private:
  enum class Kind { signedInt, unsignedInt, boolean, text };
  Kind kind_;
  std::int64_t signed_ = 0;
  std::uint64_t unsigned_ = 0;
  std::string text_;
};

// Fills %d, %v, %x and %02x of format from args in order.
std::string format(std::string_view format, std::span<const Arg> args);

// The file and line of a report. clang 14 with libstdc++ 12 has no std::source_location; the builtins
// as default arguments give the caller's place on both compilers.
struct Place {
  static constexpr Place here(const char* file = __builtin_FILE(), int line = __builtin_LINE()) noexcept {
    return Place{file, line};
  }
  const char* file;
  int line;
};

// A format text together with the place that reported it.
struct Format {
  Format(const char* formatText,  // NOLINT(google-explicit-constructor)
         Place place = Place::here())
      : text(formatText), where(place) {}
  std::string_view text;
  Place where;
};

// The handle a case (or sub-case) receives.
class T {
 public:
  explicit T(std::string name, T* parent = nullptr) : name_(std::move(name)), parent_(parent) {}
  T(const T&) = delete;
  T& operator=(const T&) = delete;
  ~T();

  // Report a failure and continue.
  void error(const Arg& value, Place where = Place::here());
  template <class... Args>
  void errorf(Format format, const Args&... args) {
    report(check::format(format.text, std::initializer_list<Arg>{args...}), format.where);
  }

  // Report a failure and stop the case at once; its clean-ups still run.
  [[noreturn]] void fatal(const Arg& value, Place where = Place::here());
  template <class... Args>
  [[noreturn]] void fatalf(Format format, const Args&... args) {
    report(check::format(format.text, std::initializer_list<Arg>{args...}), format.where);
    stop();
  }

  // Run body as the sub-case name/..., to completion; its failure fails this case too.
  void run(std::string_view name, const std::function<void(T&)>& body);
  // Register an action to run when the case ends, the last registered first.
  void cleanup(std::function<void()> action);

  [[nodiscard]] bool failed() const noexcept { return failed_; }
  [[nodiscard]] const std::string& name() const noexcept { return name_; }

  // Runs body as this case: catches a stop, runs the clean-ups. A FatalError passes through.
  void runBody(const std::function<void(T&)>& body);

 private:
  void report(const std::string& message, Place where);
  [[noreturn]] static void stop();
  void runCleanups() noexcept;

  std::string name_;
  T* parent_;
  bool failed_ = false;
  std::vector<std::function<void()>> cleanups_;
};

using CaseFunction = void (*)(T&);
using BenchmarkFunction = void (*)(benchmark::State&);

struct Case {
  const char* name;
  CaseFunction function;
};

struct Benchmark {
  const char* name;
  BenchmarkFunction function;
};

// Registers the cases (in order) as tests of the suite packagePath and the benchmarks, runs the cases
// the command line selects, then the selected benchmarks, and returns the exit status. A FatalError
// escaping a case fails it and ends the run.
int runMain(int argc, char** argv, const char* packagePath, std::span<const Case> tests,
            std::span<const Benchmark> benchmarks);

}  // namespace tarkel::check
