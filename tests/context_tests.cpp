// SPDX-License-Identifier: MIT
// Contexts: the state each set of flags gives, destruction, the static context, and every outcome of
// randomization, which must never change the context.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tarkel/context_internal.hpp>
#include <tarkel/error.hpp>

namespace tarkel {
namespace {

// What can be seen of a context from outside.
struct State {
  std::uint64_t flags;
  // Compared by address and not owned. Two equal states therefore hold the very same generator
  // context, so replacing it with another of equal content counts as a change.
  const EcmultGenContext* gen;
  bool genInitialized;
  bool sign;
  bool verify;

  // The comparison covers every member, so a field added here becomes part of all the "unchanged"
  // checks without further edits.
  friend bool operator==(const State&, const State&) = default;
  // GoogleTest finds this through argument-dependent lookup and uses it to print both states when
  // a comparison fails.
  friend void PrintTo(const State& s, std::ostream* os) {
    *os << "flags " << s.flags << ", generator context " << (s.gen ? "present" : "absent")
        << (s.genInitialized ? " (initialized)" : "") << ", sign " << s.sign << ", verify " << s.verify;
  }
};

State stateOf(const Context& c) {
  // The pointer is tested before initialized is read, so an absent generator context gives false
  // instead of a null dereference.
  return {c.flags, c.ecmultGenCtx.get(), c.ecmultGenCtx && c.ecmultGenCtx->initialized, canSign(&c),
          canVerify(&c)};
}

TEST(Context, CreateGivesTheStateOfItsFlagsAndDestroyEmptiesIt) {
  struct Case {
    std::uint64_t flags;
    bool gen, sign, verify;
  };
  // The last rows combine known and unknown bits: 5 is 4 + 1 and acts as the sign flag alone,
  // while the 64-bit value with only its lowest bit clear still verifies but cannot sign.
  const Case cases[] = {
      {bitsOf(ContextNone), false, false, false},
      {bitsOf(ContextSign), true, true, false},
      {bitsOf(ContextVerify), false, false, true},
      {bitsOf(ContextSign | ContextVerify), true, true, true},
      {4, false, false, false},  // unknown bits are kept and mean nothing
      {5, true, true, false},
      {0xFFFFFFFFFFFFFFFE, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("flags ") + std::to_string(c.flags));
    const auto ctx = ContextCreate(c.flags);
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(ctx, nullptr);
    const State s = stateOf(*ctx);
    EXPECT_EQ(s.flags, c.flags);
    EXPECT_EQ(s.gen != nullptr, c.gen);
    // A generator context that exists must also be initialized, so both are checked against the
    // same column.
    EXPECT_EQ(s.genInitialized, c.gen);
    EXPECT_EQ(s.sign, c.sign);
    EXPECT_EQ(s.verify, c.verify);

    const State destroyed{0, nullptr, false, false, false};
    // Destruction empties the object without freeing it. ctx still holds the storage, which is why
    // its state can be read afterwards and why destroying it a second time must be harmless.
    ContextDestroy(ctx.get());
    EXPECT_EQ(stateOf(*ctx), destroyed);
    ContextDestroy(ctx.get());
    EXPECT_EQ(stateOf(*ctx), destroyed);
  }
  ContextDestroy(nullptr);  // accepted, nothing to do
}

// The typed flags make the contexts their numbers make, and combine into the number of both.
TEST(Context, TypedFlagsAreTheNumberedOnes) {
  // These are checked at compile time, so a changed flag value stops the build rather than a test.
  static_assert(bitsOf(ContextNone) == 0 && bitsOf(ContextSign) == 1 && bitsOf(ContextVerify) == 2);
  static_assert(bitsOf(ContextSign | ContextVerify) == 3 &&
                (ContextVerify | ContextSign) == (ContextSign | ContextVerify));
  for (const ContextFlags flags : {ContextNone, ContextSign, ContextVerify, ContextSign | ContextVerify}) {
    SCOPED_TRACE(std::to_string(bitsOf(flags)));
    const auto typed = ContextCreate(flags), numbered = ContextCreate(bitsOf(flags));
    State t = stateOf(*typed), n = stateOf(*numbered);
    // Addresses differ between any two live contexts, so they are cleared on both sides before
    // comparing. The initialized field still shows whether each had a generator context.
    t.gen = n.gen = nullptr;  // two contexts, two generator contexts
    EXPECT_EQ(t, n);
    EXPECT_EQ(t.flags, bitsOf(flags));
    // The reference and pointer overloads have to give the same answer.
    EXPECT_EQ(canSign(*typed), canSign(typed.get()));
    EXPECT_EQ(canVerify(*typed), canVerify(typed.get()));
  }
}

TEST(Context, CapabilitiesNeedTheBitAndForSigningTheGeneratorContext) {
  EXPECT_FALSE(canSign(nullptr));
  EXPECT_FALSE(canVerify(nullptr));

  // Built by hand because ContextCreate pairs the sign bit with a generator context. Here the bit
  // is set and the pointer is null, so signing must be refused while verifying, which needs only
  // its bit, is allowed.
  Context signBitOnly{bitsOf(ContextSign | ContextVerify), nullptr};
  EXPECT_FALSE(canSign(&signBitOnly));
  EXPECT_TRUE(canVerify(&signBitOnly));

  // The initialized mark is not consulted.
  Context stale{bitsOf(ContextSign), std::make_unique<EcmultGenContext>()};
  // This guards the premise: if a default-made generator context were already initialized, the
  // next check would not show that the mark is ignored.
  ASSERT_FALSE(stale.ecmultGenCtx->initialized);
  EXPECT_TRUE(canSign(&stale));
  Context genWithoutBit{bitsOf(ContextVerify), NewEcmultGenContext()};
  EXPECT_FALSE(canSign(&genWithoutBit));
}

TEST(Context, StaticContextVerifiesOnly) {
  ASSERT_NE(ContextStatic, nullptr);
  // The whole value is compared, so no other bit may be set beside the verify bit.
  EXPECT_EQ(ContextStatic->flags, bitsOf(ContextVerify));
  EXPECT_EQ(ContextStatic->ecmultGenCtx, nullptr);
  EXPECT_TRUE(canVerify(ContextStatic));
  EXPECT_FALSE(canSign(ContextStatic));
}

TEST(Context, RandomizeOutcomesLeaveTheContextAsItWas) {
  const std::array<std::uint8_t, 32> seed32 = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                               12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                               23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  // One zero-filled array serves two rows: its first 32 bytes are a valid all-zero seed, and all
  // 33 are a seed of the wrong length.
  const std::array<std::uint8_t, 33> seed33{};
  using Seed = std::optional<std::span<const std::uint8_t>>;
  // The optional separates an absent seed, which succeeds, from a present one of length 0, which
  // is refused even when its data pointer is null. The row with a null context and a 16-byte seed
  // fixes the precedence: the context error wins.
  struct Case {
    std::string name;
    bool nullContext;
    Seed seed;
    std::optional<Errc> want;  // nullopt: success
    std::string message;
  };
  const std::vector<Case> cases = {
      {"nil context, good seed", true, std::span(seed32), Errc::nullContext, "context cannot be nil"},
      {"nil context, absent seed", true, std::nullopt, Errc::nullContext, "context cannot be nil"},
      {"nil context, bad seed", true, std::span(seed32).first(16), Errc::nullContext,
       "context cannot be nil"},
      {"absent seed", false, std::nullopt, std::nullopt, ""},
      {"32-byte seed", false, std::span(seed32), std::nullopt, ""},
      {"32 zero bytes", false, std::span(seed33).first(32), std::nullopt, ""},
      {"16-byte seed", false, std::span(seed32).first(16), Errc::seedLength, "seed must be 32 bytes"},
      {"31-byte seed", false, std::span(seed32).first(31), Errc::seedLength, "seed must be 32 bytes"},
      {"33-byte seed", false, std::span(seed33), Errc::seedLength, "seed must be 32 bytes"},
      {"empty but present seed", false, std::span(seed32).first(0), Errc::seedLength,
       "seed must be 32 bytes"},
      {"present seed with no storage", false, std::span<const std::uint8_t>(), Errc::seedLength,
       "seed must be 32 bytes"},
  };
  for (const ContextFlags flags : {ContextNone, ContextSign, ContextVerify, ContextSign | ContextVerify}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + ", flags " + std::to_string(bitsOf(flags)));
      const auto ctx = ContextCreate(flags);
      const State before = stateOf(*ctx);
      // Only the pointer overload can be given a null context; the other rows go through the
      // reference overload, so both are exercised.
      const std::error_code ec =
          c.nullContext ? ContextRandomize(nullptr, c.seed) : ContextRandomize(*ctx, c.seed);
      if (c.want) {
        EXPECT_EQ(ec, *c.want);
        EXPECT_EQ(ec.category().name(), std::string("tarkel"));
        EXPECT_EQ(ec.message(), c.message);
      } else {
        EXPECT_FALSE(ec) << ec.message();
      }
      // Since the state includes the generator context's address, even a successful randomization
      // may not swap that object for a new one.
      EXPECT_EQ(stateOf(*ctx), before);
    }
  }

  // A destroyed context stays destroyed.
  const auto ctx = ContextCreate(ContextSign);
  ContextDestroy(ctx.get());
  // Success is expected, as a false error code means no error, and the call must not bring back
  // the flags or the generator context.
  EXPECT_FALSE(ContextRandomize(ctx.get(), std::span(seed32)));
  EXPECT_EQ(stateOf(*ctx), (State{0, nullptr, false, false, false}));
}

}  // namespace
}  // namespace tarkel
