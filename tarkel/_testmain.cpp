// SPDX-License-Identifier: MIT
// The self-check program: hands the registries of cases and benchmarks to the runner.

#include <array>

#include <tarkel/check.hpp>

namespace tarkel {

using check::T;

// Lists the self-check cases and benchmarks and passes them to the runner, which does the rest.
// Each function is declared here by hand, then entered in a constant table that pairs its name
// with its address. main gives both tables to runMain, which registers their entries and turns its
// result into the exit status. A new case needs a declaration and a table entry: with the
// declaration alone it builds but is never run.
void TestContextCreate(T&);
void TestContextDestroy(T&);
void TestContextRandomize(T&);
void TestContextStatic(T&);
void TestContextCapabilities(T&);
void TestFieldElementBasics(T&);
void TestFieldElementSetB32(T&);
void TestFieldElementArithmetic(T&);
void TestFieldElementMultiplication(T&);
void TestFieldElementNormalization(T&);
void TestFieldElementOddness(T&);
void TestFieldElementConditionalMove(T&);
void TestFieldElementStorage(T&);
void TestFieldElementEdgeCases(T&);
void TestFieldElementClear(T&);
void TestGroupElementAffine(T&);
void TestGroupElementJacobian(T&);
void TestGroupElementStorage(T&);
void TestGroupElementBytes(T&);
void TestECPubkeyCreate(T&);
void TestECPubkeyParse(T&);
void TestECPubkeySerialize(T&);
void TestECPubkeyCmp(T&);
void TestScalarBasics(T&);
void TestScalarSetB32(T&);
void TestScalarSetB32Seckey(T&);
void TestScalarArithmetic(T&);
void TestScalarInverse(T&);
void TestScalarHalf(T&);
void TestScalarProperties(T&);
void TestScalarConditionalNegate(T&);
void TestScalarGetBits(T&);
void TestScalarConditionalMove(T&);
void TestScalarClear(T&);
void TestScalarRandomOperations(T&);
void TestScalarEdgeCases(T&);

// Benchmarks take the library's own state instead of a T, so they cannot report failures through T
// and need a table of their own.
void BenchmarkContextCreate(benchmark::State&);
void BenchmarkContextRandomize(benchmark::State&);
void BenchmarkGroupDouble(benchmark::State&);
void BenchmarkGroupAdd(benchmark::State&);
void BenchmarkECPubkeyCreate(benchmark::State&);
void BenchmarkECPubkeySerializeCompressed(benchmark::State&);
void BenchmarkECPubkeyParse(benchmark::State&);

namespace {

// Takes the printed name and the function from one token, so the two cannot drift apart:
// TARKEL_ENTRY(TestScalarHalf) becomes check::Case { "TestScalarHalf", TestScalarHalf }.
#define TARKEL_ENTRY(name) \
  check::Case { #name, name }
// Element type and length are deduced from the entries, so no count needs updating. The order here
// is the order of registration.
constexpr std::array tests{
    TARKEL_ENTRY(TestContextCreate),
    TARKEL_ENTRY(TestContextDestroy),
    TARKEL_ENTRY(TestContextRandomize),
    TARKEL_ENTRY(TestContextStatic),
    TARKEL_ENTRY(TestContextCapabilities),
    TARKEL_ENTRY(TestFieldElementBasics),
    TARKEL_ENTRY(TestFieldElementSetB32),
    TARKEL_ENTRY(TestFieldElementArithmetic),
    TARKEL_ENTRY(TestFieldElementMultiplication),
    TARKEL_ENTRY(TestFieldElementNormalization),
    TARKEL_ENTRY(TestFieldElementOddness),
    TARKEL_ENTRY(TestFieldElementConditionalMove),
    TARKEL_ENTRY(TestFieldElementStorage),
    TARKEL_ENTRY(TestFieldElementEdgeCases),
    TARKEL_ENTRY(TestFieldElementClear),
    TARKEL_ENTRY(TestGroupElementAffine),
    TARKEL_ENTRY(TestGroupElementJacobian),
    TARKEL_ENTRY(TestGroupElementStorage),
    TARKEL_ENTRY(TestGroupElementBytes),
    TARKEL_ENTRY(TestECPubkeyCreate),
    TARKEL_ENTRY(TestECPubkeyParse),
    TARKEL_ENTRY(TestECPubkeySerialize),
    TARKEL_ENTRY(TestECPubkeyCmp),
    TARKEL_ENTRY(TestScalarBasics),
    TARKEL_ENTRY(TestScalarSetB32),
    TARKEL_ENTRY(TestScalarSetB32Seckey),
    TARKEL_ENTRY(TestScalarArithmetic),
    TARKEL_ENTRY(TestScalarInverse),
    TARKEL_ENTRY(TestScalarHalf),
    TARKEL_ENTRY(TestScalarProperties),
    TARKEL_ENTRY(TestScalarConditionalNegate),
    TARKEL_ENTRY(TestScalarGetBits),
    TARKEL_ENTRY(TestScalarConditionalMove),
    TARKEL_ENTRY(TestScalarClear),
    TARKEL_ENTRY(TestScalarRandomOperations),
    TARKEL_ENTRY(TestScalarEdgeCases),
};
#undef TARKEL_ENTRY

// Same macro name, now building check::Benchmark; the #undef above is what allows the second
// definition.
#define TARKEL_ENTRY(name) \
  check::Benchmark { #name, name }
// The names are string literals and live as long as the program, which matters because the runner
// keeps pointers to them.
constexpr std::array benchmarks{
    TARKEL_ENTRY(BenchmarkContextCreate),  TARKEL_ENTRY(BenchmarkContextRandomize),
    TARKEL_ENTRY(BenchmarkGroupDouble),    TARKEL_ENTRY(BenchmarkGroupAdd),
    TARKEL_ENTRY(BenchmarkECPubkeyCreate), TARKEL_ENTRY(BenchmarkECPubkeySerializeCompressed),
    TARKEL_ENTRY(BenchmarkECPubkeyParse),
};
#undef TARKEL_ENTRY

}  // namespace
}  // namespace tarkel

// No fuzz targets and no examples are registered with the self-check.
int main(int argc, char** argv) {
  // "tarkel" becomes the suite name, so --gtest_filter=tarkel.TestScalarHalf selects a single
  // case.
  return tarkel::check::runMain(argc, argv, "tarkel", tarkel::tests, tarkel::benchmarks);
}
