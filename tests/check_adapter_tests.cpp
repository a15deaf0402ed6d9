// SPDX-License-Identifier: MIT
// The runner adapter of the self-check program, seen from outside: the small cases of
// check_adapter_cases.cpp run in a child process, one selection at a time, and their report, the marks
// they print and the exit status are read back.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The tests of failing runs ask for an exit code above 0, not merely a nonzero one, so a child
// killed by a signal, which leaves -1 here, does not count as a run that failed in an orderly way.
struct ChildRun {
  int exitCode;  // -1 when the child did not exit normally
  std::string output;
};

// Runs the selected adapter cases, stderr merged into stdout.
ChildRun runCases(const std::string& filter) {
  // The single quotes keep the shell from splitting the path or expanding the filter, so neither
  // may contain a single quote itself. Several cases are joined with colons, as in
  // "adapter.A:adapter.B". Colour is off because escape codes would break up tags such as "[
  // FAILED  ]".
  const std::string command = std::string("'") + TARKEL_CHECK_ADAPTER_CASES +
                              "' --gtest_color=no '--gtest_filter=" + filter + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  // The message goes into the output so that the assertions, which print the output when they
  // fail, show why there is no report.
  if (pipe == nullptr) return {-1, "popen failed"};
  // Starting at -1 means that only a normal exit, confirmed at the end, can set another value.
  ChildRun run{-1, {}};
  std::array<char, 4096> buf{};
  // The pipe is read to its end before pclose, which waits for the child: a child blocked on a
  // full pipe would never finish. Appending by length keeps partial reads exact, since fread adds
  // no terminator.
  for (std::size_t got; (got = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;)
    run.output.append(buf.data(), got);
  const int status = pclose(pipe);
  // pclose returns a wait status, not the exit code, so it has to be unpacked with the macros. Its
  // own failure value of -1 is ruled out first because it is not a status.
  if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

// Each text appears in the output, each after the one before.
testing::AssertionResult inOrder(const ChildRun& run, const std::vector<std::string_view>& texts) {
  std::size_t from = 0;
  for (const std::string_view text : texts) {
    const std::size_t at = run.output.find(text, from);
    if (at == std::string::npos) {
      return testing::AssertionFailure()
             << "\"" << text << "\" missing" << (from > 0 ? " after the texts before it" : "") << " in:\n"
             << run.output;
    }
    // The next search starts behind the whole match, so matches cannot overlap and a text listed
    // twice must occur twice. In the output "ab", the list "ab", "b" fails even though "b" is
    // found inside "ab".
    from = at + text.size();
  }
  return testing::AssertionSuccess();
}

// An empty output passes as well, so this check means something only beside an inOrder check on
// the same run, which proves that the child got that far.
testing::AssertionResult lacks(const ChildRun& run, std::string_view text) {
  if (run.output.find(text) == std::string::npos) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "\"" << text << "\" present in:\n" << run.output;
}

TEST(CheckAdapter, ACaseContinuesAfterAReportedFailureAndTheRunGoesOn) {
  // PassesSecond comes later in the registry, so its OK line after the failure shows that a
  // reported failure did not end the run.
  const ChildRun run = runCases("adapter.ContinuesAfterAFailure:adapter.PassesSecond");
  EXPECT_GT(run.exitCode, 0);
  EXPECT_TRUE(
      inOrder(run, {"ContinuesAfterAFailure: first failure", "mark: after the first failure",
                    "ContinuesAfterAFailure: second failure 2", "mark: after the second failure",
                    "[  FAILED  ] adapter.ContinuesAfterAFailure", "[       OK ] adapter.PassesSecond"}));
}

TEST(CheckAdapter, AStoppedCaseEndsAtOnceRunsItsCleanupsLastFirstAndTheRunGoesOn) {
  // The views point into string literals, which live as long as the program, so the table may keep
  // them without copies.
  struct Case {
    std::string name;
    std::vector<std::string_view> inOrder;
    std::string_view neverReached;
  };
  const std::vector<Case> cases = {
      {"StopRunsCleanupsLastFirst",
       {"StopRunsCleanupsLastFirst: stopping at step 3", "mark: cleanup registered second",
        "mark: cleanup registered first", "[  FAILED  ] adapter.StopRunsCleanupsLastFirst"},
       "mark: after the stop"},
      {"StopWithOneValue",
       {"StopWithOneValue: invalid public key length", "mark: cleanup of the one-value stop",
        "[  FAILED  ] adapter.StopWithOneValue"},
       "mark: after the one-value stop"},
      // A stop ends only the sub-case that asks for it; its parent goes on and fails with it.
      {"StoppedSubCaseEndsOnlyItself",
       {"[ RUN      ] StoppedSubCaseEndsOnlyItself/stopped",
        "StoppedSubCaseEndsOnlyItself/stopped: sub-case stopped", "mark: sub-case cleanup",
        "[  FAILED  ] StoppedSubCaseEndsOnlyItself/stopped", "mark: parent after the sub-case",
        "mark: parent cleanup", "[  FAILED  ] adapter.StoppedSubCaseEndsOnlyItself"},
       "mark: after the sub-case stop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each stopped case is run in a child of its own, together with one passing case that the
    // registry places after it.
    const ChildRun run = runCases("adapter." + c.name + ":adapter.PassesSecond");
    EXPECT_GT(run.exitCode, 0);
    EXPECT_TRUE(inOrder(run, c.inOrder));
    // The last text of each row is the FAILED line of the case, so this continues the chain from
    // there to the next case. It needs a row that is not empty, since back() on an empty vector is
    // undefined.
    EXPECT_TRUE(inOrder(run, {c.inOrder.back(), "[       OK ] adapter.PassesSecond"}));
    EXPECT_TRUE(lacks(run, c.neverReached));
  }
}

TEST(CheckAdapter, AFailingSubCaseFailsItsParentAndTheRun) {
  const ChildRun failing = runCases("adapter.FailingSubCaseFailsParent");
  EXPECT_GT(failing.exitCode, 0);
  // The parent's mark stands before its own FAILED line: the failure of a sub-case must reach the
  // parent as soon as the sub-case ends, not only in the final verdict.
  EXPECT_TRUE(inOrder(
      failing,
      {"[ RUN      ] FailingSubCaseFailsParent/passes", "mark: passing sub-case ran",
       "[       OK ] FailingSubCaseFailsParent/passes", "[ RUN      ] FailingSubCaseFailsParent/fails",
       "FailingSubCaseFailsParent/fails: sub-case failure", "[  FAILED  ] FailingSubCaseFailsParent/fails",
       "mark: parent failed() true", "[  FAILED  ] adapter.FailingSubCaseFailsParent"}));

  // Running sub-cases alone fails nothing.
  const ChildRun passing = runCases("adapter.PassingSubCasesLeaveParentPassing");
  EXPECT_EQ(passing.exitCode, 0) << passing.output;
  EXPECT_TRUE(inOrder(passing,
                      {"[       OK ] PassingSubCasesLeaveParentPassing/first",
                       "[       OK ] PassingSubCasesLeaveParentPassing/second", "mark: parent failed() false",
                       "[       OK ] adapter.PassingSubCasesLeaveParentPassing"}));
}

TEST(CheckAdapter, PlaceholdersRenderAsDocumented) {
  const ChildRun run = runCases("adapter.Formats");
  EXPECT_GT(run.exitCode, 0);
  // Each line is searched from the start of the output, so their order is not checked. The first
  // ends in a newline and the others in the full stop of their format, which keeps a longer
  // rendering from matching.
  for (const std::string_view line : {
           "Formats: invalid public key length\n",  // an error value as the one value of a report
           "Formats: error seed must be 32 bytes.",
           "Formats: truth true false.",
           "Formats: text as it is.",
           "Formats: hex 0 ff deadbeef ffffffffffffffff.",
           "Formats: byte 00 05 ab.",
           "Formats: decimal 0 -42 -9223372036854775808 18446744073709551615.",
       }) {
    EXPECT_TRUE(inOrder(run, {line}));
  }
}

TEST(CheckAdapter, AFatalErrorFailsTheCaseRunsItsCleanupsAndEndsTheRun) {
  const ChildRun run = runCases("adapter.FatalErrorEndsTheRun:adapter.PassesSecond");
  EXPECT_GT(run.exitCode, 0);
  // The clean-up marks are expected before the fatal error's text, so the clean-ups have to run
  // before the error is reported.
  EXPECT_TRUE(inOrder(run, {"mark: before the fatal error", "mark: cleanup registered second",
                            "mark: cleanup registered first", "fatal error: deliberate fatal error",
                            "[  FAILED  ] adapter.FatalErrorEndsTheRun"}));
  // The second case is selected only for this: without it in the filter, the absence of its RUN
  // line would say nothing about the run having ended.
  EXPECT_TRUE(lacks(run, "[ RUN      ] adapter.PassesSecond"));

  // From a sub-case it passes through both, running the clean-ups of each, innermost first.
  const ChildRun sub = runCases("adapter.FatalErrorInSubCase:adapter.PassesSecond");
  EXPECT_GT(sub.exitCode, 0);
  EXPECT_TRUE(inOrder(
      sub, {"[ RUN      ] FatalErrorInSubCase/inner", "mark: sub-case cleanup", "mark: parent cleanup",
            "fatal error: fatal error in a sub-case", "[  FAILED  ] adapter.FatalErrorInSubCase"}));
  // This mark would appear if run caught the fatal error and returned to the parent as it does
  // after a stop.
  EXPECT_TRUE(lacks(sub, "mark: parent after the sub-case"));
  EXPECT_TRUE(lacks(sub, "[ RUN      ] adapter.PassesSecond"));
}

TEST(CheckAdapter, APassingRunExitsZeroAndRunsItsCasesInRegistryOrder) {
  // The filter names them out of order; the registry decides.
  const ChildRun run = runCases("adapter.RegisteredLast:adapter.PassesSecond:adapter.PassesFirst");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // One chain covers all three cases, so each must finish before the next begins, and the order is
  // the registry's, the reverse of the filter's.
  EXPECT_TRUE(inOrder(run, {"[ RUN      ] adapter.PassesFirst", "mark: first passing case ran",
                            "mark: cleanup of a passing case", "[       OK ] adapter.PassesFirst",
                            "[ RUN      ] adapter.PassesSecond", "[       OK ] adapter.PassesSecond",
                            "[ RUN      ] adapter.RegisteredLast", "[       OK ] adapter.RegisteredLast"}));
}

}  // namespace
