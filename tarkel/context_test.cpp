// SPDX-License-Identifier: MIT
// Self-check cases and benchmarks of the library contexts.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <tarkel/check.hpp>
#include <tarkel/context_internal.hpp>
#include <tarkel/random.hpp>

namespace tarkel {

using check::T;

// Checks the life of a context through its public calls: creation with given flags, the signing
// and verifying abilities that follow from them, randomization, and destruction. The tests build a
// context, probe it with canSign and canVerify or with ContextRandomize, and end with
// ContextDestroy, called directly or through a clean-up. ContextStatic is the exception: it is
// only read, never created or destroyed here. Two benchmarks time creation and randomization on
// the same calls.
void TestContextCreate(T& t) {
  struct TestCase {
    std::string_view name;
    std::uint64_t flags;
  };
  constexpr std::array<TestCase, 4> testCases{{
      {"none", bitsOf(ContextNone)},
      {"sign", bitsOf(ContextSign)},
      {"verify", bitsOf(ContextVerify)},
      {"both", bitsOf(ContextSign | ContextVerify)},
  }};

  for (const TestCase& row : testCases) {
    // The row is copied into the closure, so the case does not hold a reference to the loop
    // variable.
    t.run(row.name, [tc = row](T& st) {
      const std::unique_ptr<Context> ctx = ContextCreate(tc.flags);
      if (ctx->flags != tc.flags) st.errorf("context flags should be %d, got %d", tc.flags, ctx->flags);

      // The expectation is derived from the flag bits: the "verify" row has no ContextSign bit, so
      // the mask gives 0 and canSign must be false, while "both" gives true here and for
      // verifying.
      const bool expectedCanSign = (tc.flags & bitsOf(ContextSign)) != 0;
      if (canSign(ctx.get()) != expectedCanSign) st.errorf("canSign() should be %v", expectedCanSign);

      const bool expectedCanVerify = (tc.flags & bitsOf(ContextVerify)) != 0;
      if (canVerify(ctx.get()) != expectedCanVerify) st.errorf("canVerify() should be %v", expectedCanVerify);

      ContextDestroy(ctx.get());
    });
  }
}

void TestContextDestroy(T& t) {
  // Signing is included because the field checked below, ecmultGenCtx, is the one signing works
  // through.
  const std::unique_ptr<Context> ctx = ContextCreate(ContextSign | ContextVerify);
  ContextDestroy(ctx.get());
  // The record outlives its destruction and must read empty.
  if (ctx->ecmultGenCtx != nullptr) t.error("ecmult_gen context should be cleared after destruction");
}

void TestContextRandomize(T& t) {
  // Shared with the clean-up, which runs after this body has returned.
  const std::shared_ptr<Context> ctx = ContextCreate(ContextSign | ContextVerify);
  t.cleanup([ctx] { ContextDestroy(ctx.get()); });

  // An empty optional is a valid request, not an error; the returned value tests true only on
  // failure.
  if (const auto err = ContextRandomize(ctx.get(), std::nullopt)) {
    t.errorf("ContextRandomize with nil seed failed: %v", err);
  }

  std::array<std::uint8_t, 32> seed{};
  if (const auto err = fillRandom(seed)) t.fatal(err);

  if (const auto err = ContextRandomize(ctx.get(), seed))
    t.errorf("ContextRandomize with seed failed: %v", err);

  // 16 bytes where the accepted seed above has 32, so the length alone must cause the refusal.
  const std::array<std::uint8_t, 16> invalidSeed{};
  if (!ContextRandomize(ctx.get(), invalidSeed))
    t.error("ContextRandomize should fail with invalid seed length");

  // The seed is the one accepted above, which leaves the null context as the only reason to fail.
  if (!ContextRandomize(nullptr, seed)) t.error("ContextRandomize should fail with nil context");
}

void TestContextStatic(T& t) {
  if (ContextStatic == nullptr) t.error("ContextStatic should not be nil");
  // The null test is repeated because the check above may only record the error, and flags must
  // not be read through a null pointer.
  if (ContextStatic != nullptr && ContextStatic->flags != bitsOf(ContextVerify)) {
    t.errorf("ContextStatic should have ContextVerify flag, got %d", ContextStatic->flags);
  }
  if (!canVerify(ContextStatic)) t.error("ContextStatic should be able to verify");
  if (canSign(ContextStatic)) t.error("ContextStatic should not be able to sign");
}

void TestContextCapabilities(T& t) {
  struct Row {
    std::uint64_t flags;
    bool wantSign;
    const char* signMessage;
    bool wantVerify;
    const char* verifyMessage;
  };
  // Expected abilities are spelled out per row instead of being computed from the flags, so this
  // table does not share the mask logic of TestContextCreate.
  constexpr std::array<Row, 4> rows{{
      {bitsOf(ContextSign), true, "sign context should be able to sign", false,
       "sign-only context should not be able to verify"},
      {bitsOf(ContextVerify), false, "verify-only context should not be able to sign", true,
       "verify context should be able to verify"},
      {bitsOf(ContextSign | ContextVerify), true, "combined context should be able to sign", true,
       "combined context should be able to verify"},
      {bitsOf(ContextNone), false, "none context should not be able to sign", false,
       "none context should not be able to verify"},
  }};

  for (const Row& row : rows) {
    const std::shared_ptr<Context> ctx = ContextCreate(row.flags);
    // Each closure holds its own share of its row's context, keeping it alive until the clean-up
    // runs, after later rows have been checked.
    t.cleanup([ctx] { ContextDestroy(ctx.get()); });
    if (canSign(ctx.get()) != row.wantSign) t.error(row.signMessage);
    if (canVerify(ctx.get()) != row.wantVerify) t.error(row.verifyMessage);
  }
}

void BenchmarkContextCreate(benchmark::State& state) {
  for (auto _ : state) {
    const std::unique_ptr<Context> ctx = ContextCreate(ContextSign);
    // Destruction sits inside the loop, so the measured time covers a full create and destroy
    // cycle.
    ContextDestroy(ctx.get());
  }
}

void BenchmarkContextRandomize(benchmark::State& state) {
  const std::unique_ptr<Context> ctx = ContextCreate(ContextSign | ContextVerify);
  std::array<std::uint8_t, 32> seed{};
  static_cast<void>(fillRandom(seed));

  // One context serves all iterations, so each randomization starts from the state the previous
  // one left; creation and destruction stay outside the timing.
  for (auto _ : state) benchmark::DoNotOptimize(ContextRandomize(ctx.get(), seed));

  ContextDestroy(ctx.get());
}

}  // namespace tarkel
