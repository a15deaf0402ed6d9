// SPDX-License-Identifier: MIT
#include <tarkel/check.hpp>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include <gtest/gtest.h>

#include <tarkel/error.hpp>

namespace tarkel::check {
namespace {

// Thrown by fatal() to end a case; caught where the case or sub-case started.
struct StopCase {};

// v in lower-case hexadecimal, padded with zeros to at least width digits.
std::string hexDigits(std::uint64_t v, std::size_t width) {
  // A 64-bit value has at most 16 hexadecimal digits, so to_chars cannot run out of room and its
  // error code is not examined.
  char buf[16];
  const auto end = std::to_chars(buf, buf + sizeof buf, v, 16).ptr;
  std::string digits(buf, end);
  // width is a minimum, never a cut: with width 2, 10 gives 0a and 300 gives 12c.
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// Set when a FatalError escaped a case: the run ends after that case.
bool fatalRaised = false;

class EndRunOnFatal : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& info) override {
    if (!fatalRaised) return;
    // GoogleTest delivers end events to listeners in reverse order, so this runs before the
    // standard printer's closing line, which the exit then prevents. Hence the line printed here.
    std::cout << "[  FAILED  ] " << info.test_suite_name() << "." << info.name()
              << " (a fatal error ended the run)" << std::endl;
    std::exit(1);
  }
};

// Wraps one registered case as a GoogleTest test. name_ is not copied, so the string must outlive
// the test.
class CaseTest : public testing::Test {
 public:
  CaseTest(const char* name, CaseFunction function) : name_(name), function_(function) {}

  void TestBody() override {
    // Built anew for each execution, so no failure flag or clean-up carries over to a repeated
    // run.
    T t(name_);
    try {
      t.runBody(function_);
    } catch (const FatalError& e) {
      // Only noted here; EndRunOnFatal acts on it once the test has ended. A StopCase never gets
      // this far, since runBody absorbs it.
      fatalRaised = true;
      ADD_FAILURE() << "fatal error: " << e.what();
    }
  }

 private:
  const char* name_;
  CaseFunction function_;
};

}  // namespace

std::string Arg::decimal() const {
  switch (kind_) {
    case Kind::signedInt:
      return std::to_string(signed_);
    case Kind::unsignedInt:
      return std::to_string(unsigned_);
    case Kind::boolean:
      return unsigned_ != 0 ? "1" : "0";
    case Kind::text:
      return text_;
  }
  return {};
}

std::string Arg::hex(int width) const {
  if (kind_ == Kind::text) return text_;
  // Negative values show their 64-bit two's complement whatever their original type: -1 gives
  // sixteen f digits.
  const std::uint64_t v = kind_ == Kind::signedInt ? static_cast<std::uint64_t>(signed_) : unsigned_;
  return hexDigits(v, static_cast<std::size_t>(width));
}

std::string Arg::text() const {
  if (kind_ == Kind::boolean) return unsigned_ != 0 ? "true" : "false";
  return decimal();
}

// Scans fmt once, with next pointing at the first unused argument: "%d is %02x" with 10 and 10
// gives "10 is 0a". Surplus arguments are ignored.
std::string format(std::string_view fmt, std::span<const Arg> args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%' || i + 1 == fmt.size()) {
      out += fmt[i];
      continue;
    }
    const std::string_view rest = fmt.substr(i + 1);
    if (rest.starts_with('%')) {
      out += '%';
      i += 1;
      continue;
    }
    std::size_t length = 0;
    std::string piece;
    const bool have = next < args.size();
    if (rest.starts_with("02x")) {
      length = 3, piece = have ? args[next].hex(2) : "";
    } else if (rest.starts_with('d')) {
      length = 1, piece = have ? args[next].decimal() : "";
    } else if (rest.starts_with('x')) {
      length = 1, piece = have ? args[next].hex(0) : "";
    } else if (rest.starts_with('v')) {
      length = 1, piece = have ? args[next].text() : "";
    }
    // An unknown conversion keeps its percent sign and uses up no argument; the following turns
    // copy its letters, so "%s" stays "%s".
    if (length == 0) {
      out += '%';
      continue;
    }
    out += have ? piece : "%!(MISSING)";
    next += have ? 1 : 0;
    // Skips the conversion letters; the loop's own increment skips the percent sign.
    i += length;
  }
  return out;
}

T::~T() = default;

void T::error(const Arg& value, Place where) { report(value.text(), where); }

void T::fatal(const Arg& value, Place where) {
  report(value.text(), where);
  stop();
}

void T::report(const std::string& message, Place where) {
  // Marks every enclosing case as well, so a parent's failed() is true as soon as a sub-case
  // reports.
  for (T* t = this; t != nullptr; t = t->parent_) t->failed_ = true;
  ADD_FAILURE_AT(where.file, where.line) << name_ << ": " << message;
}

// Unwinds to the nearest runBody, so stopping a sub-case lets its parent continue after run().
void T::stop() { throw StopCase{}; }

void T::run(std::string_view name, const std::function<void(T&)>& body) {
  T sub(name_ + "/" + std::string(name), this);
  std::cout << "[ RUN      ] " << sub.name() << std::endl;
  sub.runBody(body);
  std::cout << (sub.failed() ? "[  FAILED  ] " : "[       OK ] ") << sub.name() << std::endl;
}

void T::cleanup(std::function<void()> action) { cleanups_.push_back(std::move(action)); }

void T::runBody(const std::function<void(T&)>& body) {
  try {
    body(*this);
  } catch (const StopCase&) {
    // The case asked to stop; only its clean-ups remain.
  } catch (...) {
    // Clean-ups run before the exception travels on, while this T still exists.
    runCleanups();
    throw;
  }
  runCleanups();
}

void T::runCleanups() noexcept {
  while (!cleanups_.empty()) {
    // Taken off the list before it is called, so an action may register another, which this loop
    // then runs too. An action that throws terminates the program, as the function is noexcept.
    auto action = std::move(cleanups_.back());
    cleanups_.pop_back();
    action();
  }
}

int runMain(int argc, char** argv, const char* packagePath, std::span<const Case> tests,
            std::span<const Benchmark> benchmarks) {
  bool benchmarksSelected = false;
  for (int i = 1; i < argc; ++i) {
    // Looked up before benchmark::Initialize, which removes the flags it recognizes from argv.
    if (std::string_view(argv[i]).starts_with("--benchmark_filter")) benchmarksSelected = true;
  }

  testing::InitGoogleTest(&argc, argv);
  benchmark::Initialize(&argc, argv);
  // Both libraries have taken their own flags by now, so anything left is an unknown argument.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  for (const Case& c : tests) {
    // The factory holds its own copy of c and makes a new CaseTest whenever GoogleTest asks;
    // GoogleTest deletes it.
    testing::RegisterTest(packagePath, c.name, nullptr, nullptr, __FILE__, __LINE__,
                          [c]() -> testing::Test* { return new CaseTest(c.name, c.function); });
  }
  for (const Benchmark& b : benchmarks) benchmark::RegisterBenchmark(b.name, b.function);
  // Append passes ownership of the listener to GoogleTest.
  testing::UnitTest::GetInstance()->listeners().Append(new EndRunOnFatal);

  const int status = RUN_ALL_TESTS();
  // Benchmarks run only when a filter was given, even after failed cases; the status comes from
  // the cases alone.
  if (benchmarksSelected && !testing::GTEST_FLAG(list_tests)) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return status;
}

}  // namespace tarkel::check
