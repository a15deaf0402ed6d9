// SPDX-License-Identifier: MIT
// Small cases for the runner adapter, run one selection at a time by check_adapter_tests.cpp, which
// reads what they print and report and the exit status. Each case prints marks on stdout at the points
// the adapter must (or must not) reach.

#include <array>
#include <cstdint>
#include <iostream>
#include <limits>
#include <span>
#include <system_error>

#include <tarkel/check.hpp>
#include <tarkel/error_internal.hpp>

namespace {

using tarkel::check::T;

// std::endl flushes each mark as it is printed. The reader merges stdout and stderr into one pipe,
// where a mark left in a buffer could land behind a report written after it and upset the checks
// on order.
void mark(const char* text) { std::cout << "mark: " << text << std::endl; }

void ContinuesAfterAFailure(T& t) {
  t.error("first failure");
  mark("after the first failure");
  t.errorf("second failure %d", 2);
  mark("after the second failure");
}

// The two clean-ups name their place of registration, so the output itself shows the order in
// which they ran: "second" has to come before "first".
void StopRunsCleanupsLastFirst(T& t) {
  t.cleanup([] { mark("cleanup registered first"); });
  t.cleanup([] { mark("cleanup registered second"); });
  t.fatalf("stopping at step %d", 3);
  // Printed only if fatalf returns to its caller, which is why the reader asserts that this text
  // is absent.
  mark("after the stop");
}

void StopWithOneValue(T& t) {
  t.cleanup([] { mark("cleanup of the one-value stop"); });
  // No format string here: the error code is the whole report, and its message is the text the
  // reader looks for.
  t.fatal(std::error_code(tarkel::Errc::invalidPublicKeyLength));
  mark("after the one-value stop");
}

// The lambda stops through its own st, not through t, so the parent's last mark must still appear
// and the parent's clean-up must run after it.
void StoppedSubCaseEndsOnlyItself(T& t) {
  t.cleanup([] { mark("parent cleanup"); });
  t.run("stopped", [](T& st) {
    st.cleanup([] { mark("sub-case cleanup"); });
    st.fatal("sub-case stopped");
    mark("after the sub-case stop");
  });
  mark("parent after the sub-case");
}

void FailingSubCaseFailsParent(T& t) {
  t.run("passes", [](T&) { mark("passing sub-case ran"); });
  t.run("fails", [](T& st) { st.error("sub-case failure"); });
  // Nothing is reported on t itself, so a true value here can only have come up from the sub-case
  // "fails", and it must be visible while the parent is still running.
  std::cout << "mark: parent failed() " << (t.failed() ? "true" : "false") << std::endl;
}

void PassingSubCasesLeaveParentPassing(T& t) {
  t.run("first", [](T&) {});
  t.run("second", [](T&) {});
  std::cout << "mark: parent failed() " << (t.failed() ? "true" : "false") << std::endl;
}

void Formats(T& t) {
  t.error(std::error_code(tarkel::Errc::invalidPublicKeyLength));
  // The full stop after the last placeholder marks where the rendered value ends. Without it a
  // search for "ff" would also accept "ffff".
  t.errorf("error %v.", std::error_code(tarkel::Errc::seedLength));
  t.errorf("truth %v %v.", true, false);
  t.errorf("text %v.", "as it is");
  // The arguments differ in width on purpose: 0 must give one digit, and the 64-bit maximum must
  // give sixteen f's without being cut to 32 bits.
  t.errorf("hex %x %x %x %x.", 0, 255, std::uint32_t{0xDEADBEEF}, std::numeric_limits<std::uint64_t>::max());
  // A std::uint8_t is a character type to C++ streams, so these must come out as numbers, padded
  // to two digits: 5 gives "05".
  t.errorf("byte %02x %02x %02x.", std::uint8_t{0}, std::uint8_t{5}, std::uint8_t{0xAB});
  // These are the ends of both 64-bit ranges. The signed minimum has no positive counterpart to
  // negate into, and the unsigned maximum would turn into -1 if it passed through a signed type.
  t.errorf("decimal %d %d %d %d.", 0, -42, std::numeric_limits<std::int64_t>::min(),
           std::numeric_limits<std::uint64_t>::max());
}

void FatalErrorEndsTheRun(T& t) {
  t.cleanup([] { mark("cleanup registered first"); });
  t.cleanup([] { mark("cleanup registered second"); });
  mark("before the fatal error");
  tarkel::raiseFatal("deliberate fatal error");
}

void FatalErrorInSubCase(T& t) {
  t.cleanup([] { mark("parent cleanup"); });
  // Unlike a stop, the fatal error must not end at the boundary of run: it goes on through the
  // parent, whose last mark therefore stays unprinted.
  t.run("inner", [](T& st) {
    st.cleanup([] { mark("sub-case cleanup"); });
    tarkel::raiseFatal("fatal error in a sub-case");
  });
  mark("parent after the sub-case");
}

void PassesFirst(T& t) {
  t.cleanup([] { mark("cleanup of a passing case"); });
  mark("first passing case ran");
}

void PassesSecond(T&) { mark("second passing case ran"); }

void RegisteredLast(T&) { mark("last case ran"); }

// The order of the entries is the order in which cases run, and the reader relies on it:
// PassesSecond must follow the cases it is paired with, and RegisteredLast must come after both
// passing cases.
constexpr std::array<tarkel::check::Case, 12> cases{{
    {"ContinuesAfterAFailure", ContinuesAfterAFailure},
    {"StopRunsCleanupsLastFirst", StopRunsCleanupsLastFirst},
    {"StopWithOneValue", StopWithOneValue},
    {"StoppedSubCaseEndsOnlyItself", StoppedSubCaseEndsOnlyItself},
    {"FailingSubCaseFailsParent", FailingSubCaseFailsParent},
    {"PassingSubCasesLeaveParentPassing", PassingSubCasesLeaveParentPassing},
    {"Formats", Formats},
    {"FatalErrorEndsTheRun", FatalErrorEndsTheRun},
    {"FatalErrorInSubCase", FatalErrorInSubCase},
    {"PassesFirst", PassesFirst},
    {"PassesSecond", PassesSecond},
    {"RegisteredLast", RegisteredLast},
}};

}  // namespace

int main(int argc, char** argv) {
  // "adapter" is the part before the dot in filters and reports, as in "adapter.Formats". The
  // empty span registers no benchmarks.
  return tarkel::check::runMain(argc, argv, "adapter", cases, std::span<const tarkel::check::Benchmark>{});
}
