// SPDX-License-Identifier: MIT
// Field arithmetic against GMP: every operation on boundary and random operands of every magnitude,
// the bookkeeping each operation promises, aliasing, and the fatal errors.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <tarkel/field.hpp>
#include <tarkel/jacobi.hpp>

#include "support/assertions.hpp"
#include "support/gmp_oracle.hpp"
#include "support/records.hpp"

namespace tarkel {
namespace {

using test::atMagnitudeBound;
using test::describe;
using test::fieldFromMpz;
using test::fieldP;
using test::fieldValue;
using test::hex;
using test::identical;
using test::keepsPromises;
using test::limbValue;
using test::mod;
using test::pow2;

// Largest value of a limb that holds only its own bits. Limbs 0 to 3 carry 52 bits and limb 4 the
// remaining 48, so 4 * 52 + 48 = 256 bits in all.
constexpr std::uint64_t M52 = limb0Max;
constexpr std::uint64_t M48 = limb4Max;

// Checks limb widths only, not that the value is below p: the limbs of p itself and of 2^256-1
// pass. Tests that need the canonical value compare it with GMP as well.
bool withinWidths(const FieldElement& a) {
  return a.n[0] <= M52 && a.n[1] <= M52 && a.n[2] <= M52 && a.n[3] <= M52 && a.n[4] <= M48;
}

// Limbs within the bound of magnitude m, each one zero, at the bound or uniform below it.
FieldElement randomAtMagnitude(test::TestRng& rng, std::int64_t m) {
  // The recorded magnitude is m whatever the limbs turn out to be, as it is an upper bound and not
  // a measurement.
  FieldElement r{{}, m, false};
  for (int i = 0; i < 5; ++i) {
    // Magnitude m allows 2m times the full limb. At m = 2048 this is 4096 * (2^52-1) = 2^64 -
    // 2^12, which still fits, and so does the bound + 1 used below. At 2049 the product would
    // wrap, so callers must stay at or below 2048. For m = 0 every case yields 0.
    const std::uint64_t bound = 2 * static_cast<std::uint64_t>(m) * (i < 4 ? M52 : M48);
    // Half of the draws land on an extreme, zero or the bound, because carries and overflows show
    // up there far more often than on uniform limbs.
    switch (rng.word() % 4) {
      case 0:
        r.n[i] = 0;
        break;
      case 1:
        r.n[i] = bound;
        break;
      default:
        r.n[i] = rng.word() % (bound + 1);
        break;
    }
  }
  return r;
}

// The same value with one unit of every limb moved into the limb below: non-canonical limbs.
FieldElement spread(FieldElement a) {
  // Going from the top down matters: a limb receives 2^52 from above before its own unit is taken,
  // so one high unit ripples all the way. 2^208 starts as {0, 0, 0, 0, 1} and ends as {2^52,
  // 2^52-1, 2^52-1, 2^52-1, 0}, the same integer with limb 0 too wide for its 52 bits.
  for (int i = 4; i >= 1; --i) {
    if (a.n[i] > 0) a.n[i] -= 1, a.n[i - 1] += std::uint64_t{1} << 52;
  }
  // Limb 0 gains 2^52 without giving a unit away, so from 2^52-1 it reaches 2^53-1. That is one
  // more than the 2^53-2 allowed at magnitude 1, hence magnitude 2.
  a.magnitude = 2;
  a.normalized = false;
  return a;
}

// The name travels with the element into SCOPED_TRACE, so a failure inside the nested loops tells
// which inputs caused it.
struct Operand {
  std::string name;
  FieldElement fe;
};

// Boundary values, non-canonical forms of them, limbs at the magnitude bounds and random elements.
const std::vector<Operand>& operands() {
  // Built once on first use and then shared read-only by the tests, which copy an element before
  // changing it. All random entries come from one generator in sequence, so inserting a draw in
  // the middle changes the random entries after it.
  static const std::vector<Operand> pool = [] {
    const mpz_class& p = fieldP();
    test::TestRng rng(0x51);
    std::vector<Operand> ops;
    const auto canonical = [&](std::string name, const mpz_class& v) {
      // Zero is recorded with magnitude 0 and other canonical values with magnitude 1, which also
      // feeds magnitude 0 into the bookkeeping checks of add, negate, mulInt and half.
      ops.push_back({std::move(name), fieldFromMpz(v, v == 0 ? 0 : 1, true)});
    };
    canonical("0", 0);
    canonical("1", 1);
    canonical("2", 2);
    canonical("7", 7);
    canonical("p-1", p - 1);
    canonical("(p-1)/2", (p - 1) / 2);
    canonical("(p+1)/2", (p + 1) / 2);
    canonical("2^255", pow2(255));
    canonical("2^52-1", pow2(52) - 1);
    canonical("2^208", pow2(208));
    for (int i = 0; i < 4; ++i) canonical("random below p #" + std::to_string(i), rng.below(p));
    ops.push_back({"p (unreduced)", fieldFromMpz(p)});
    ops.push_back({"p+1 (unreduced)", fieldFromMpz(p + 1)});
    ops.push_back({"2^256-1 (unreduced)", fieldFromMpz(pow2(256) - 1)});
    // 2^256 - p = 2^32 + 977, so this offset covers the values that fit in 256 bits but are not
    // reduced.
    ops.push_back({"random in [p, 2^256)", fieldFromMpz(p + rng.below(pow2(32) + 977))});
    ops.push_back({"p spread", spread(fieldFromMpz(p))});
    ops.push_back({"p-1 spread", spread(fieldFromMpz(p - 1))});
    ops.push_back({"2^256-1 spread", spread(fieldFromMpz(pow2(256) - 1))});
    // Congruent to 0 although no limb is zero, so a zero test or an inverse that looked at raw
    // limbs would be caught.
    ops.push_back({"limbs of 2p", {{2 * fieldModulusLimb0, 2 * M52, 2 * M52, 2 * M52, 2 * M48}, 1, false}});
    // Limb 0 is one past its width while the others are full. A carry has to run through all five
    // limbs and out of the top, where 2^256 becomes 2^32 + 977 mod p.
    ops.push_back({"2^256 in limbs", {{M52 + 1, M52, M52, M52, M48}, 1, false}});
    // Magnitudes 8 and 9 straddle the point where multiplication starts to normalize its operands,
    // and 31 and 32 straddle the largest bound that negate accepts. Tests that negate skip the
    // entries of magnitude 32.
    for (const std::int64_t m : {1, 2, 3, 7, 8, 9, 10, 16, 31, 32}) {
      ops.push_back({"limbs at the bound of magnitude " + std::to_string(m), atMagnitudeBound(m)});
    }
    for (const std::int64_t m : {1, 2, 4, 5, 8, 9, 12, 20, 31, 32}) {
      ops.push_back({"random limbs of magnitude " + std::to_string(m), randomAtMagnitude(rng, m)});
    }
    return ops;
  }();
  return pool;
}

TEST(FieldEncoding, SetB32KeepsTheValueUnreducedAndGetB32WritesItModP) {
  const mpz_class& p = fieldP();
  test::TestRng rng(0x52);
  // The edges are both sides of p, the largest 256-bit value, the top bit alone, and 2^52, the
  // first value that needs limb 1.
  std::vector<mpz_class> values = {0, 1, p - 1, p, p + 1, pow2(256) - 1, pow2(255), pow2(52)};
  for (int i = 0; i < 24; ++i) values.push_back(rng.value(256));
  for (int i = 0; i < 4; ++i) values.push_back(p + rng.below(pow2(32) + 977));

  for (const mpz_class& v : values) {
    SCOPED_TRACE("value " + hex(v));
    const auto bytes = test::toBytes32(v);
    // Starts from a normalized element, so a flag or a limb that setB32 failed to overwrite would
    // show in the checks below.
    FieldElement r = FieldElementOne;
    ASSERT_FALSE(r.setB32(bytes));
    EXPECT_EQ(hex(limbValue(r)), hex(v));
    EXPECT_TRUE(withinWidths(r)) << describe(r);
    EXPECT_EQ(r.magnitude, 1);
    EXPECT_FALSE(r.normalized);

    // getB32 has to write the reduced value without reducing the element it reads, so the limbs
    // and the bookkeeping are compared with a copy taken beforehand.
    const FieldElement before = r;
    std::array<std::uint8_t, 32> out{};
    r.getB32(out);
    EXPECT_EQ(hex(test::fromBytes(out)), hex(mod(v, p)));
    EXPECT_TRUE(identical(r, before));
  }

  // A known answer that does not lean on the oracle's p: 2^256 - 1 = 2^32 + 976 (mod p).
  std::array<std::uint8_t, 32> ones;
  ones.fill(0xFF);
  FieldElement r;
  ASSERT_FALSE(r.setB32(ones));
  r.normalize();
  std::array<std::uint8_t, 32> out{};
  r.getB32(out);
  // 2^32 sits four bytes above the last byte, at index 27, and 976 = 0x3D0 fills the final two
  // bytes as 0x03, 0xD0. The bytes are big-endian.
  const std::array<std::uint8_t, 32> want = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,
                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x03, 0xD0};
  EXPECT_EQ(out, want);
}

TEST(FieldEncoding, GetB32AndToStorageGiveTheCanonicalValueOfAnyElement) {
  for (const auto& [name, a] : operands()) {
    SCOPED_TRACE(name);
    const mpz_class want = fieldValue(a);
    const FieldElement before = a;

    std::array<std::uint8_t, 32> bytes{};
    a.getB32(bytes);
    EXPECT_EQ(hex(test::fromBytes(bytes)), hex(want));

    FieldElementStorage s;
    a.toStorage(s);
    EXPECT_EQ(hex(test::fromWords(s.n)), hex(want));
    EXPECT_TRUE(identical(a, before));

    // The round trip goes through an element that was normalized before, so fromStorage must clear
    // the flag even though the words here happen to be reduced.
    FieldElement back = FieldElementOne;
    back.fromStorage(s);
    EXPECT_EQ(hex(limbValue(back)), hex(want));
    EXPECT_TRUE(withinWidths(back)) << describe(back);
    EXPECT_EQ(back.magnitude, 1);
    EXPECT_FALSE(back.normalized);
  }

  // fromStorage does not reduce: words at or above p come through as they stand.
  FieldElement r;
  r.fromStorage({{~0ULL, ~0ULL, ~0ULL, ~0ULL}});
  EXPECT_EQ(hex(limbValue(r)), hex(pow2(256) - 1));
}

TEST(FieldEncoding, WrongLengthIsRefused) {
  const std::vector<std::uint8_t> buffer(64, 0xA5);
  // Covers the empty span, one byte to either side of 32, and a multiple of 32. The buffer has 64
  // bytes, so every span stays inside it and the length check alone decides.
  for (const std::size_t len : {0, 31, 33, 64}) {
    SCOPED_TRACE("length " + std::to_string(len));
    FieldElement r = atMagnitudeBound(3);
    // Reading and writing fail differently: setB32 reports an error code and leaves the receiver
    // as it was, while getB32 raises the fatal error and must not have written a single output
    // byte.
    const std::error_code ec = r.setB32(std::span(buffer.data(), len));
    EXPECT_EQ(ec, InternalErrc::fieldBytesLength);
    EXPECT_STREQ(ec.category().name(), "tarkel");
    EXPECT_EQ(ec.message(), "field element byte array must be 32 bytes");
    EXPECT_TRUE(identical(r, atMagnitudeBound(3)));

    std::vector<std::uint8_t> out = buffer;
    EXPECT_TRUE(test::raisesFatal([&] { r.getB32(std::span(out.data(), len)); },
                                  "field element byte array must be 32 bytes"));
    EXPECT_EQ(out, buffer);
  }
}

TEST(FieldNormalize, GivesTheCanonicalFormOfAnyLimbsBelow2To63) {
  test::TestRng rng(0x53);
  constexpr std::uint64_t top = (std::uint64_t{1} << 63) - 1;
  std::vector<Operand> inputs = operands();
  // The recorded magnitude is 0 although the limbs are huge. normalize must therefore go by the
  // limbs and may not skip work because the magnitude looks small.
  inputs.push_back({"all limbs 2^63-1", {{top, top, top, top, top}, 0, false}});
  inputs.push_back(
      {"2p-1 in limbs", {{2 * fieldModulusLimb0 - 1, 2 * M52, 2 * M52, 2 * M52, 2 * M48}, 0, false}});
  inputs.push_back(
      {"2p+1 in limbs", {{2 * fieldModulusLimb0 + 1, 2 * M52, 2 * M52, 2 * M52, 2 * M48}, 0, false}});
  // Together with 2p-1 and 2p+1 this gives values one step from a multiple of p in non-canonical
  // limbs, where an error in the last comparison with p changes the answer.
  inputs.push_back({"p+1 spread", spread(fieldFromMpz(fieldP() + 1))});
  for (int i = 0; i < 16; ++i) {
    FieldElement a;
    // The shift of 1 to 16 keeps each limb below 2^63 and varies its length, so the excess above
    // 52 bits ranges from nothing to 11 bits.
    for (auto& limb : a.n) limb = rng.word() >> (1 + rng.word() % 16);
    inputs.push_back({"random limbs below 2^63 #" + std::to_string(i), a});
  }
  for (int i = 0; i < 16; ++i) {
    // Values just below p, at p and in [p, 2^256), where the final subtraction is decided.
    const mpz_class v = fieldP() - 4 + rng.below(pow2(32) + 990);
    inputs.push_back({"near p: " + hex(v), fieldFromMpz(v)});
    inputs.push_back({"near p, spread: " + hex(v), spread(fieldFromMpz(v))});
  }

  for (const auto& [name, a] : inputs) {
    SCOPED_TRACE(name);
    FieldElement r = a;
    r.normalize();
    EXPECT_EQ(hex(limbValue(r)), hex(fieldValue(a)));
    EXPECT_TRUE(withinWidths(r)) << describe(r);
    EXPECT_EQ(r.magnitude, 1);
    EXPECT_TRUE(r.normalized);

    // normalizeWeak brings the magnitude to 1 but makes no claim about canonical form, so it must
    // hand the normalized flag back exactly as it found it, whether set or not.
    for (const bool flag : {false, true}) {
      FieldElement w = a;
      w.normalized = flag;
      w.normalizeWeak();
      EXPECT_EQ(hex(fieldValue(w)), hex(fieldValue(a)));
      EXPECT_EQ(w.magnitude, 1);
      EXPECT_EQ(w.normalized, flag);
      // The flag planted above is dropped before the promises are checked: a weakly normalized
      // value may still be p or more, so it has not earned a normalized flag.
      w.normalized = false;
      EXPECT_TRUE(keepsPromises(w));
    }
  }
}

TEST(FieldArith, AddSumsLimbsAndMagnitudes) {
  for (const auto& [nameA, a] : operands()) {
    for (const auto& [nameB, b] : operands()) {
      SCOPED_TRACE(nameA + " + " + nameB);
      FieldElement r = a;
      r.add(b);
      // Compared as plain integers, not mod p, because add does not reduce. The largest case is 32
      // + 32 = 64, whose limbs stay at or below 128 * (2^52-1) and so cannot wrap.
      EXPECT_EQ(hex(limbValue(r)), hex(limbValue(a) + limbValue(b)));
      EXPECT_EQ(r.magnitude, a.magnitude + b.magnitude);
      // The flag must drop even for 0 + 0, since add does not look at the value.
      EXPECT_FALSE(r.normalized);
      EXPECT_TRUE(keepsPromises(r));
    }
  }
}

TEST(FieldArith, NegateGivesOddMultipleOfPMinusA) {
  for (const auto& [name, a] : operands()) {
    if (a.magnitude > 31) continue;
    // The tightest valid bound and the loosest one. For canonical 1 with m = 1 the result is 3p -
    // 1, with m = 31 it is 63p - 1. For the entry 0 with m = 0 it is p itself, at magnitude 1.
    for (const std::int64_t m : {a.magnitude, std::int64_t{31}}) {
      SCOPED_TRACE(name + ", bound " + std::to_string(m));
      FieldElement r;
      r.negate(a, m);
      // Exact, so a limb that wrapped below zero shows up.
      EXPECT_EQ(hex(limbValue(r)), hex((2 * m + 1) * fieldP() - limbValue(a)));
      EXPECT_EQ(r.magnitude, m + 1);
      EXPECT_FALSE(r.normalized);
      EXPECT_TRUE(keepsPromises(r));
    }
  }
}

TEST(FieldArith, SubMatchesGmp) {
  for (const auto& [nameA, a] : operands()) {
    for (const auto& [nameB, b] : operands()) {
      // sub negates b with b's own magnitude as the bound, and 31 is the largest bound accepted
      // there.
      if (b.magnitude > 31) continue;
      SCOPED_TRACE(nameA + " - " + nameB);
      FieldElement r = a;
      r.sub(b);
      EXPECT_EQ(hex(fieldValue(r)), hex(mod(limbValue(a) - limbValue(b), fieldP())));
      // Negating b costs one extra magnitude, hence a + b + 1. Two operands of magnitude 1 give 3.
      EXPECT_EQ(r.magnitude, a.magnitude + b.magnitude + 1);
      EXPECT_FALSE(r.normalized);
      EXPECT_TRUE(keepsPromises(r));
    }
  }
}

TEST(FieldArith, MulIntScalesLimbsAndMagnitude) {
  for (const auto& [name, a] : operands()) {
    // The factor 0 is legal and yields magnitude 0, yet still clears the normalized flag. The
    // largest product is 32 * 8 = 256, within what the bookkeeping accepts.
    for (const std::int64_t k : {0, 1, 2, 3, 5, 8}) {
      SCOPED_TRACE(name + " * " + std::to_string(k));
      FieldElement r = a;
      r.mulInt(k);
      EXPECT_EQ(hex(limbValue(r)), hex(k * limbValue(a)));
      EXPECT_EQ(r.magnitude, a.magnitude * k);
      EXPECT_FALSE(r.normalized);
      EXPECT_TRUE(keepsPromises(r));
    }
  }
}

// 2^256 - 1 from setB32 (limbs at half the bound of magnitude 1), doubled k times: magnitude 2^k.
FieldElement allOnesDoubled(int k) {
  FieldElement r;
  // The length is right by construction, so the returned error code carries no information and is
  // discarded.
  static_cast<void>(r.setB32(std::array<std::uint8_t, 32>{
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Each pass adds the element to itself, so this relies on add working with its receiver as
  // operand. With k above 10 the add raises the fatal error, because the magnitude would pass
  // 1024.
  for (int i = 0; i < k; ++i) r.add(r);
  return r;
}

// Operands up to magnitude 8 go in unreduced, so the bound-8 limbs stress the 128-bit accumulators;
// from magnitude 9 on the operands are weakly normalized first. Taken unreduced, operands of
// magnitude 128 or more would push limb 4 of the result past 2^49. At magnitude 2048 the limbs reach
// 2^64 - 2^12, where the fold of the weak normalization would overflow limb 0; beyond it any limbs fit.
TEST(FieldMul, MulAndSqrMatchGmpForOperandsOfEveryMagnitude) {
  std::vector<Operand> inputs = operands();
  // These elements are built directly, as add and mulInt refuse to go past 1024. Multiplication
  // still has to be right for them.
  for (const std::int64_t m : {64, 128, 512, 1023, 2047, 2048}) {
    inputs.push_back({"limbs at the bound of magnitude " + std::to_string(m), atMagnitudeBound(m)});
  }
  constexpr std::uint64_t ones = std::numeric_limits<std::uint64_t>::max();
  // At 2049 the nominal bound, 4098 * (2^52-1), is already above 2^64, so every 64-bit limb is
  // within it.
  inputs.push_back({"all limbs 2^64-1", {{ones, ones, ones, ones, ones}, 2049, false}});
  // The largest recordable magnitude catches arithmetic on the magnitude itself: adding to it or
  // doubling it would overflow and could select the wrong path.
  inputs.push_back({"all limbs 2^64-1, largest magnitude",
                    {{ones, ones, ones, ones, ones}, std::numeric_limits<std::int64_t>::max(), false}});
  // The doubling of the bookkeeping's own up to its bound; the limbs twice as large are those of the
  // bound of magnitude 2048 above.
  inputs.push_back({"2^256-1 doubled 10 times", allOnesDoubled(10)});
  test::TestRng rng(0x5A);
  inputs.push_back({"random limbs of magnitude 2048", randomAtMagnitude(rng, 2048)});
  for (const auto& [nameA, a] : inputs) {
    const FieldElement aBefore = a;
    for (const auto& [nameB, b] : inputs) {
      SCOPED_TRACE(nameA + " * " + nameB);
      const FieldElement bBefore = b;
      FieldElement r;
      r.mul(a, b);
      // The reference multiplies the raw integers of the limbs and reduces once at the end, so it
      // does not depend on any normalization done inside mul.
      EXPECT_EQ(hex(fieldValue(r)), hex(mod(limbValue(a) * limbValue(b), fieldP())));
      // Tighter than magnitude 1 requires for the low four limbs, which could be up to 2^53-2.
      // Only limb 4 may keep an extra bit.
      EXPECT_TRUE(r.n[0] < (std::uint64_t{1} << 52) && r.n[1] < (std::uint64_t{1} << 52) &&
                  r.n[2] < (std::uint64_t{1} << 52) && r.n[3] < (std::uint64_t{1} << 52) &&
                  r.n[4] < (std::uint64_t{1} << 49))
          << describe(r);
      EXPECT_EQ(r.magnitude, 1);
      EXPECT_FALSE(r.normalized);
      EXPECT_TRUE(identical(a, aBefore));
      EXPECT_TRUE(identical(b, bBefore));
    }

    SCOPED_TRACE(nameA + " squared");
    FieldElement s, m;
    s.sqr(a);
    m.mul(a, a);
    // sqr must match mul(a, a) limb for limb and not just mod p, so that one can replace the other
    // without changing later unreduced values.
    EXPECT_TRUE(identical(s, m));
    EXPECT_EQ(hex(fieldValue(s)), hex(mod(limbValue(a) * limbValue(a), fieldP())));
    EXPECT_TRUE(identical(a, aBefore));
  }
}

// Below magnitude 2048 the fold of an operand gives the limbs of normalizeWeak, so the products keep
// the limbs they had; only from 2048 on, where normalizeWeak itself would overflow, may they differ.
TEST(FieldMul, OperandsAbove8GiveTheProductOfTheirWeakNormalization) {
  test::TestRng rng(0x5B);
  std::vector<Operand> inputs;
  // 9 is the first magnitude that gets normalized inside mul, and 2047 the last at which
  // normalizeWeak does not overflow.
  for (const std::int64_t m : {9, 10, 31, 100, 1023, 1024, 2046, 2047}) {
    inputs.push_back({"limbs at the bound of magnitude " + std::to_string(m), atMagnitudeBound(m)});
    for (int i = 0; i < 4; ++i) {
      inputs.push_back({"random limbs of magnitude " + std::to_string(m), randomAtMagnitude(rng, m)});
    }
  }
  const FieldElement other = fieldFromMpz(rng.below(fieldP()));
  for (const auto& [name, a] : inputs) {
    SCOPED_TRACE(name);
    // The weak copy has magnitude 1, so mul and sqr take it unreduced. Equal limbs then show that
    // the internal folding of the wide operand gives the same limbs as normalizeWeak.
    FieldElement weak = a;
    weak.normalizeWeak();
    FieldElement got, want;
    got.mul(a, other);
    want.mul(weak, other);
    EXPECT_TRUE(identical(got, want));
    got.sqr(a);
    want.sqr(weak);
    EXPECT_TRUE(identical(got, want));
  }
}

TEST(FieldInv, MatchesGmp) {
  for (const auto& [name, a] : operands()) {
    SCOPED_TRACE(name);
    const FieldElement before = a;
    FieldElement r;
    r.inv(a);
    // Zero has no inverse, and mpz_invert leaves its output undefined in that case, so GMP is
    // skipped and the expected result stays 0. This covers p and 2p in limbs as well, since
    // fieldValue reads them as 0.
    mpz_class want = 0;
    const mpz_class v = fieldValue(a);
    if (v != 0) mpz_invert(want.get_mpz_t(), v.get_mpz_t(), fieldP().get_mpz_t());
    EXPECT_EQ(hex(limbValue(r)), hex(want));
    EXPECT_TRUE(withinWidths(r)) << describe(r);
    EXPECT_EQ(r.magnitude, 1);
    // Unlike mul and sqrt, inv returns a fully reduced element, which is why the raw limbs can be
    // compared with the expected inverse.
    EXPECT_TRUE(r.normalized);
    EXPECT_TRUE(identical(a, before));
  }
}

TEST(FieldSqrt, MatchesGmp) {
  const mpz_class& p = fieldP();
  test::TestRng rng(0x54);
  std::vector<Operand> inputs = operands();
  inputs.push_back({"4", fieldFromMpz(4, 1, true)});
  for (int i = 0; i < 8; ++i) {
    const mpz_class root = rng.below(p);
    inputs.push_back({"square of " + hex(root), fieldFromMpz(mod(root * root, p), 1, true)});
  }
  // A square given in limbs of magnitude 10 takes the weak normalization path.
  FieldElement big = fieldFromMpz(4, 1, true);
  // Built with add so that the bookkeeping itself arrives at 1 + 4 + 4 + 1 = 10, above the 8 up to
  // which operands are used unreduced.
  big.add(atMagnitudeBound(4)), big.add(atMagnitudeBound(4)), big.add(atMagnitudeBound(1));
  inputs.push_back({"4 + multiple of p, magnitude 10", big});
  ASSERT_EQ(big.magnitude, 10);

  for (const auto& [name, a] : inputs) {
    SCOPED_TRACE(name);
    const FieldElement before = a;
    const mpz_class v = fieldValue(a);
    FieldElement r;
    const bool ok = r.sqrt(a);
    // The Legendre symbol of 0 is 0, so zero counts as a square and sqrt must return true for it.
    EXPECT_EQ(ok, mpz_legendre(v.get_mpz_t(), p.get_mpz_t()) != -1);
    const mpz_class root = fieldValue(r);
    EXPECT_EQ(hex(root), hex(test::powMod(v, (p + 1) / 4, p)));
    // The root is v^((p+1)/4), whose square is v times the Legendre symbol of v. For a non-square
    // the result is therefore a root of -v, and r is written even though sqrt returns false. With
    // 7 in place of p: 2 gives 2^2 = 4 and 4^2 = 2, while 3 gives 3^2 = 2 and 2^2 = 4 = -3.
    EXPECT_EQ(hex(mod(root * root, p)), hex(ok ? v : mod(-v, p)));
    EXPECT_EQ(r.magnitude, 1);
    EXPECT_FALSE(r.normalized);
    EXPECT_TRUE(identical(a, before));
  }
}

TEST(FieldHalf, IsExactAndTracksMagnitude) {
  std::vector<Operand> inputs = operands();
  for (const std::int64_t m : {0, 4, 5, 6})
    inputs.push_back({"bound " + std::to_string(m), atMagnitudeBound(m)});
  for (const auto& [name, a] : inputs) {
    SCOPED_TRACE(name);
    FieldElement r;
    r.half(a);
    const mpz_class v = limbValue(a);
    // Halving is exact on the integer: an odd value first gets p, which is odd, added to make it
    // even. So 4 becomes 2, and 3 becomes (3 + p) / 2, which doubles back to 3 mod p.
    EXPECT_EQ(hex(limbValue(r)),
              hex(mpz_odd_p(v.get_mpz_t()) ? mpz_class((v + fieldP()) / 2) : mpz_class(v / 2)));
    // The extra 1 pays for the p that may have been added. Magnitudes 4 and 5 both give 3,
    // magnitude 6 gives 4, and magnitude 0 gives 1.
    EXPECT_EQ(r.magnitude, (a.magnitude >> 1) + 1);
    EXPECT_FALSE(r.normalized);
    EXPECT_TRUE(keepsPromises(r));
  }
}

TEST(FieldBookkeeping, ComparisonAndTestsReadTheCanonicalForm) {
  for (const auto& [name, a] : operands()) {
    SCOPED_TRACE(name);
    FieldElement c = a;
    c.normalize();
    const mpz_class v = fieldValue(a);
    EXPECT_EQ(c.isZero(), v == 0);
    EXPECT_EQ(c.isOdd(), mpz_odd_p(v.get_mpz_t()) != 0);

    FieldElement other = c;
    // equal compares values, so a different recorded magnitude must not make two normalized
    // elements differ.
    other.magnitude = 7;
    EXPECT_TRUE(c.equal(other));
  }

  // Any single differing bit of any limb makes two normalized elements unequal.
  const FieldElement base = fieldFromMpz(pow2(200) + 12345, 1, true);
  for (int i = 0; i < 5; ++i) {
    for (int bit = 0; bit < (i < 4 ? 52 : 48); ++bit) {
      FieldElement flipped = base;
      flipped.n[i] ^= std::uint64_t{1} << bit;
      EXPECT_FALSE(base.equal(flipped)) << "limb " << i << " bit " << bit;
    }
  }
}

TEST(FieldBookkeeping, SetIntCmovAndClear) {
  FieldElement r = atMagnitudeBound(3);
  r.setInt(0);
  EXPECT_TRUE(identical(r, FieldElementZero));
  r.setInt(5);
  EXPECT_TRUE(identical(r, FieldElement{{5, 0, 0, 0, 0}, 1, true}));

  // cmov moves limbs and bookkeeping together, keyed on the lowest bit of the flag.
  const FieldElement from = atMagnitudeBound(6);
  const FieldElement to = fieldFromMpz(fieldP() - 1, 1, true);
  // 2 and -2 are non-zero but even, so they must leave the target alone, while -1 is odd and
  // moves. A test for non-zero instead of the lowest bit would fail here.
  for (const std::int64_t flag : {0, 1, 2, 3, -1, -2}) {
    SCOPED_TRACE("flag " + std::to_string(flag));
    FieldElement t = to;
    t.cmov(from, flag);
    EXPECT_TRUE(identical(t, (flag & 1) != 0 ? from : to));
  }

  r = atMagnitudeBound(5);
  r.clear();
  EXPECT_TRUE(identical(r, FieldElementZero));
  EXPECT_TRUE(r.isZero());
}

// Every operation allows its operands to be the receiver; the result must not change.
TEST(FieldAliasing, ReceiverMayBeAnyOperand) {
  using Op = std::function<bool(FieldElement&, const FieldElement&, const FieldElement&)>;
  // Only sqrt has a result to report. The other operations return nothing, so the comma expression
  // supplies a constant false to fit them into one signature.
  const std::vector<std::pair<std::string, Op>> cases = {
      {"mul",
       [](FieldElement& r, const FieldElement& x, const FieldElement& y) { return r.mul(x, y), false; }},
      {"sqr", [](FieldElement& r, const FieldElement& x, const FieldElement&) { return r.sqr(x), false; }},
      {"inv", [](FieldElement& r, const FieldElement& x, const FieldElement&) { return r.inv(x), false; }},
      {"sqrt", [](FieldElement& r, const FieldElement& x, const FieldElement&) { return r.sqrt(x); }},
      {"half", [](FieldElement& r, const FieldElement& x, const FieldElement&) { return r.half(x), false; }},
      {"negate",
       [](FieldElement& r, const FieldElement& x, const FieldElement&) { return r.negate(x, 31), false; }},
  };
  const auto& pool = operands();
  for (const auto& [opName, op] : cases) {
    // Pairs are taken from opposite ends of the pool, so canonical values near the front meet wide
    // random limbs from the back.
    for (std::size_t i = 0; i < pool.size(); i += 3) {
      const FieldElement& a = pool[i].fe;
      const FieldElement& b = pool[pool.size() - 1 - i].fe;
      SCOPED_TRACE(opName + " of " + pool[i].name + ", " + pool[pool.size() - 1 - i].name);
      // The reference results go into fresh elements that share no storage with the operands. The
      // aliased calls must then reproduce them exactly, bookkeeping included.
      FieldElement separate;
      const bool want = op(separate, a, b);
      FieldElement separateSame;
      const bool wantSame = op(separateSame, a, a);

      FieldElement r = a;
      EXPECT_EQ(op(r, r, b), want);
      EXPECT_TRUE(identical(r, separate)) << "r = a";
      r = b;
      // Here the receiver is the second operand, which only mul reads. For the one-operand cases
      // this is a plain call that overwrites an unrelated old value.
      op(r, a, r);
      EXPECT_TRUE(identical(r, separate)) << "r = b";
      r = a;
      EXPECT_EQ(op(r, r, r), wantSame);
      EXPECT_TRUE(identical(r, separateSame)) << "r = a = b";
    }
  }

  // The in-place operations with the receiver as their operand.
  for (const auto& [name, a] : pool) {
    if (a.magnitude > 31) continue;
    SCOPED_TRACE(name);
    FieldElement twice = a, copy = a;
    twice.add(twice);
    copy.add(a);
    EXPECT_TRUE(identical(twice, copy));

    FieldElement zero = a;
    zero.sub(zero);
    // The result is not made of zero limbs: a - a comes out as a + ((2m + 1)p - a) = (2m + 1)p,
    // for instance 3p at magnitude 1. Only its value mod p is 0.
    EXPECT_EQ(hex(fieldValue(zero)), "0");
    EXPECT_EQ(zero.magnitude, 2 * a.magnitude + 1);
  }
}

// At the largest magnitude the bookkeeping records, with limbs at the bound (limb 0 even and odd), drawn
// below it, or made by doubling, every operation that reduces or reads the value agrees with GMP.
TEST(FieldBound, EveryOperationIsRightAtTheLargestMagnitude) {
  constexpr std::int64_t m = fieldMagnitudeMax;
  const mpz_class& p = fieldP();
  FieldElement odd = atMagnitudeBound(m);
  // A limb at the bound is a multiple of 2m and so even. Taking one off makes the whole value odd,
  // which forces half to add p on top of limbs that are already near 2^63.
  odd.n[0] -= 1;
  test::TestRng rng(0x5C);
  std::vector<Operand> inputs = {{"limbs at the bound", atMagnitudeBound(m)},
                                 {"limbs at the bound, limb 0 odd", odd},
                                 {"2^256-1 doubled to the bound", allOnesDoubled(10)}};
  for (int i = 0; i < 4; ++i) inputs.push_back({"random limbs", randomAtMagnitude(rng, m)});
  // Ties the ten doublings to the constant: magnitude 1 doubled ten times is 1024, so a changed
  // fieldMagnitudeMax stops the test here instead of leaving the bound untested.
  ASSERT_EQ(inputs[2].fe.magnitude, m);
  const FieldElement other = fieldFromMpz(rng.below(p));

  for (const auto& [name, a] : inputs) {
    SCOPED_TRACE(name + ": " + describe(a));
    const mpz_class v = fieldValue(a);
    FieldElement r = a;
    r.normalize();
    EXPECT_EQ(hex(limbValue(r)), hex(v));
    EXPECT_TRUE(withinWidths(r));
    r = a;
    r.normalizeWeak();
    EXPECT_EQ(hex(fieldValue(r)), hex(v));
    // After the weak form the low limbs fit their 52 bits and limb 4 stays below 2^49, one bit
    // over its width, since the last carry may remain there.
    EXPECT_TRUE(r.n[0] <= M52 && r.n[1] <= M52 && r.n[2] <= M52 && r.n[3] <= M52 && r.n[4] < (M48 + 1) * 2);
    std::array<std::uint8_t, 32> bytes{};
    a.getB32(bytes);
    EXPECT_EQ(hex(test::fromBytes(bytes)), hex(v));
    FieldElementStorage storage;
    a.toStorage(storage);
    EXPECT_EQ(hex(test::fromWords(storage.n)), hex(v));
    mpz_class inverse = 0;
    if (v != 0) mpz_invert(inverse.get_mpz_t(), v.get_mpz_t(), p.get_mpz_t());
    r.inv(a);
    EXPECT_EQ(hex(limbValue(r)), hex(inverse));
    // invVar must agree with inv for the same input, down to the reduced limbs.
    r.invVar(a);
    EXPECT_EQ(hex(limbValue(r)), hex(inverse));
    EXPECT_EQ(r.sqrt(a), mpz_legendre(v.get_mpz_t(), p.get_mpz_t()) != -1);
    EXPECT_EQ(hex(fieldValue(r)), hex(test::powMod(v, (p + 1) / 4, p)));
    r.half(a);
    const mpz_class whole = limbValue(a);
    EXPECT_EQ(hex(limbValue(r)),
              hex(mpz_odd_p(whole.get_mpz_t()) ? mpz_class((whole + p) / 2) : mpz_class(whole / 2)));
    r.mul(a, other);
    EXPECT_EQ(hex(fieldValue(r)), hex(mod(v * fieldValue(other), p)));
    r.sqr(a);
    EXPECT_EQ(hex(fieldValue(r)), hex(mod(v * v, p)));
  }
}

// Doubling 2^256 - 1 reaches the bound after ten doublings, each result right; the eleventh is refused,
// where the limbs would pass 2^63 (after the twelfth the one fold of normalize would lose a carry).
// Every other way past the bound is refused too, r unchanged, and the bound itself is accepted.
TEST(FieldBound, TheBookkeepingRefusesAMagnitudePastTheLargest) {
  FieldElement r = allOnesDoubled(0);
  for (int k = 1; k <= 10; ++k) {
    const FieldElement before = r;
    r.add(r);
    // Only a copy is normalized. Normalizing r would bring its magnitude back to 1 and the
    // doublings would never approach the bound.
    FieldElement c = r;
    c.normalize();
    EXPECT_EQ(hex(limbValue(c)), hex(mod(limbValue(before) * 2, fieldP()))) << "doubling " << k;
  }
  const FieldElement atBound = r;
  EXPECT_TRUE(test::raisesFatal([&] { r.add(r); }, "magnitude out of range"));
  EXPECT_TRUE(identical(r, atBound));

  constexpr std::int64_t m = fieldMagnitudeMax;
  const FieldElement one = fieldFromMpz(1), wide = atMagnitudeBound(31);
  const FieldElement big = atMagnitudeBound(m), almost = atMagnitudeBound(m - 31);
  // A negative magnitude cannot be allowed to hide in a result: -1 + 1 = 0 and -1 * -1 = 1 both
  // look valid, so the operands have to be checked and not only the sum or product.
  const FieldElement handMade{{1, 0, 0, 0, 0}, -1, false};
  struct Refusal {
    std::string name;
    FieldElement r;
    std::function<void(FieldElement&)> op;
  };
  // The refused cases miss by as little as possible: 1024 + 1, 993 + 31 + 1 and 205 * 5 all come
  // to 1025. Putting the large operand on either side of add shows that both magnitudes count.
  const std::vector<Refusal> refused = {
      {"add, bound + 1", big, [&](FieldElement& x) { x.add(one); }},
      {"add, 1 + bound", one, [&](FieldElement& x) { x.add(big); }},
      {"add, magnitudes -1 and 1", handMade, [&](FieldElement& x) { x.add(one); }},
      {"sub, bound - 31 minus magnitude 31", almost, [&](FieldElement& x) { x.sub(wide); }},
      {"mulInt, 1 * (bound + 1)", one, [&](FieldElement& x) { x.mulInt(m + 1); }},
      {"mulInt, 205 * 5", atMagnitudeBound(205), [&](FieldElement& x) { x.mulInt(5); }},
      {"mulInt by -1", one, [&](FieldElement& x) { x.mulInt(-1); }},
      {"mulInt, magnitude -1 by -1", handMade, [&](FieldElement& x) { x.mulInt(-1); }},
  };
  for (const Refusal& c : refused) {
    SCOPED_TRACE(c.name);
    FieldElement x = c.r;
    EXPECT_TRUE(test::raisesFatal([&] { c.op(x); }, "magnitude out of range"));
    // The check must come before the limbs are touched, so a refused operation leaves no
    // half-updated element behind.
    EXPECT_TRUE(identical(x, c.r));
  }

  // The same three operations landing exactly on the bound: 1023 + 1, 256 * 4 and 993 + 30 + 1 are
  // each 1024 and must pass.
  FieldElement x = atMagnitudeBound(m - 1);
  x.add(one);
  EXPECT_EQ(x.magnitude, m);
  x = atMagnitudeBound(256);
  x.mulInt(4);
  EXPECT_EQ(x.magnitude, m);
  x = almost;
  x.sub(fieldFromMpz(1, 30));
  EXPECT_EQ(x.magnitude, m);
  EXPECT_EQ(hex(fieldValue(x)), hex(mod(limbValue(almost) - 1, fieldP())));
}

TEST(FieldFatal, EveryPreconditionRaisesItsMessage) {
  const FieldElement loose = atMagnitudeBound(1);  // not normalized
  const FieldElement tight = FieldElementOne;
  const FieldElement wide = atMagnitudeBound(32);
  constexpr std::int64_t minM = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t maxM = std::numeric_limits<std::int64_t>::max();
  FieldElement r = fieldFromMpz(12345);
  const FieldElement rBefore = r;
  // One byte longer than needed, so that the span of 33 bytes is a real range and only its length
  // is wrong.
  std::array<std::uint8_t, 33> out{};

  // The calls share r and out, and each must leave both unchanged. The extreme bounds for negate
  // matter because m + 1 or 2m + 1 would overflow at the maximum, so the range has to be tested
  // before any arithmetic. Comparing loose with itself must fail too: being the same object is no
  // substitute for being normalized.
  const std::vector<std::pair<std::function<void()>, const char*>> cases = {
      {[&] { r.getB32(std::span(out.data(), 0)); }, "field element byte array must be 32 bytes"},
      {[&] { r.getB32(std::span(out.data(), 31)); }, "field element byte array must be 32 bytes"},
      {[&] { r.getB32(std::span(out.data(), 33)); }, "field element byte array must be 32 bytes"},
      {[&] { (void)loose.equal(tight); }, "field elements must be normalized for comparison"},
      {[&] { (void)tight.equal(loose); }, "field elements must be normalized for comparison"},
      {[&] { (void)loose.equal(loose); }, "field elements must be normalized for comparison"},
      {[&] { (void)FieldElement{}.isZero(); }, "field element must be normalized"},
      {[&] { (void)loose.isOdd(); }, "field element must be normalized"},
      {[&] { r.negate(tight, 32); }, "magnitude out of range"},
      {[&] { r.negate(tight, -1); }, "magnitude out of range"},
      {[&] { r.negate(tight, minM); }, "magnitude out of range"},
      {[&] { r.negate(tight, maxM); }, "magnitude out of range"},
      {[&] { r.sub(wide); }, "magnitude out of range"},
      {[&] {
         r.sub(FieldElement{{}, -1, false});
       },
       "magnitude out of range"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    EXPECT_TRUE(test::raisesFatal(cases[i].first, cases[i].second));
    EXPECT_TRUE(identical(r, rBefore));
  }
  EXPECT_EQ(out, (std::array<std::uint8_t, 33>{}));

  // The boundary itself is accepted.
  r.negate(tight, 31);
  EXPECT_EQ(r.magnitude, 32);
}

// The Jacobi symbol mod p against GMP's, on the edges, on squares and on minus squares (p = 3 mod 4,
// so -1 is a non-square), on random values and on values of few words, which take the short path;
// at magnitudes above 1 too, since the element is read mod p.
TEST(FieldJacobi, IsSquareVarMatchesGmp) {
  const mpz_class& p = fieldP();
  test::TestRng rng(0x6A);
  // 2^128-1 and 2^128 sit on either side of a word boundary, which changes the number of words the
  // algorithm starts with.
  std::vector<mpz_class> values = {0, 1, 2, 3, 7, p - 1, p - 2, p - 7, pow2(128) - 1, pow2(128), pow2(255)};
  for (int i = 0; i < 40; ++i) {
    const mpz_class r = rng.below(p);
    values.push_back(mod(r * r, p));
    values.push_back(mod(-(r * r), p));
    values.push_back(r);
    values.push_back(rng.value(64 + static_cast<unsigned>(rng.word() % 128)));
  }
  int squares = 0;
  for (const mpz_class& v : values) {
    // Zero has symbol 0 and is counted as a square, in line with what sqrt returns for it.
    const bool want = mpz_legendre(v.get_mpz_t(), p.get_mpz_t()) >= 0;
    squares += want ? 1 : 0;
    for (const std::int64_t magnitude : {1, 3}) {
      FieldElement a = fieldFromMpz(v, 1);
      if (magnitude != 1) {
        // The same value at a higher magnitude: 3a - 2a, unreduced.
        FieldElement twice = a;
        twice.mulInt(2);
        a.mulInt(3);
        FieldElement minusTwice;
        // twice has magnitude 2, so this gives 5p - 2a at magnitude 3. Added to 3a the sum is a +
        // 5p at magnitude 6: the loop value 3 only selects this branch and is not the final
        // magnitude.
        minusTwice.negate(twice, 2);
        a.add(minusTwice);
      }
      EXPECT_EQ(a.isSquareVar(), want) << hex(v) << " at magnitude " << a.magnitude;
    }
  }
  // Both outcomes are met.
  EXPECT_GT(squares, 40);
  EXPECT_LT(squares, static_cast<int>(values.size()) - 40);
}

// The symbol itself, for other odd moduli too: every length that a and n pass through, equal and
// common factors (symbol 0), and n = 1.
TEST(FieldJacobi, SymbolVarMatchesGmpForOddModuli) {
  test::TestRng rng(0x6B);
  struct Case {
    mpz_class a, n;
  };
  std::vector<Case> cases = {{0, 1}, {0, 3}, {5, 15}, {14, 15}, {2, 3}, {pow2(200) * 3, pow2(253) * 3 + 3}};
  for (int i = 0; i < 300; ++i) {
    // Lengths run from 2 to 256 bits, so the modulus takes from one to four words.
    const unsigned nBits = 2 + static_cast<unsigned>(rng.word() % 255);
    mpz_class n = rng.value(nBits) | 1;
    mpz_class a = rng.below(n);
    if (i % 10 == 0) {
      // A shared factor.
      const mpz_class f = rng.value(32) | 3;
      n = (rng.value(200) | 1) * f;
      a = mod(rng.value(200) * f, n);
    }
    cases.push_back({a, n});
  }
  for (const Case& c : cases) {
    // symbolVar is called with a below n and n odd. Checking this here separates a badly built
    // case from a wrong symbol.
    ASSERT_LT(c.a, c.n);
    ASSERT_TRUE(mpz_odd_p(c.n.get_mpz_t()));
    const int want = mpz_jacobi(c.a.get_mpz_t(), c.n.get_mpz_t());
    EXPECT_EQ(jacobi::symbolVar(test::toWords<4>(c.a), test::toWords<4>(c.n)), want)
        << "(" << hex(c.a) << " / " << hex(c.n) << ")";
  }
}

// Each algorithm alone, on the same cases: the divsteps (which answer 2 only for a common factor, where
// f never reaches 1) and the binary algorithm that they fall back to.
TEST(FieldJacobi, BothAlgorithmsMatchGmpForOddModuli) {
  test::TestRng rng(0x6C);
  struct Case {
    mpz_class a, n;
  };
  const mpz_class& p = fieldP();
  std::vector<Case> cases = {{0, 1}, {0, 3},     {1, 1}, {3, 9},        {2, 3},
                             {1, p}, {p - 1, p}, {0, p}, {pow2(255), p}};
  for (int i = 0; i < 2000; ++i) {
    const unsigned nBits = 2 + static_cast<unsigned>(rng.word() % 255);
    mpz_class n = rng.value(nBits) | 1;
    mpz_class a = rng.below(n);
    if (i % 10 == 0) {
      const mpz_class f = rng.value(40) | 1;
      n = (rng.value(180) | 1) * f;
      a = mod(rng.value(200) * f, n);
    }
    cases.push_back({a, n});
  }
  int shared = 0;
  for (const Case& c : cases) {
    const int want = mpz_jacobi(c.a.get_mpz_t(), c.n.get_mpz_t());
    const auto a = test::toWords<4>(c.a), n = test::toWords<4>(c.n);
    mpz_class gcd;
    mpz_gcd(gcd.get_mpz_t(), c.a.get_mpz_t(), c.n.get_mpz_t());
    const int byDivsteps = jacobi::symbolDivstepsVar(a, n);
    // A 2 is accepted only if GMP finds a common factor, so giving up on a coprime pair fails the
    // test. Any other answer, including 0, must be the exact symbol.
    if (byDivsteps == 2) {
      EXPECT_NE(gcd, 1) << "(" << hex(c.a) << " / " << hex(c.n) << ")";
      ++shared;
    } else {
      EXPECT_EQ(byDivsteps, want) << "(" << hex(c.a) << " / " << hex(c.n) << ")";
    }
    // The binary algorithm has no way to decline, so it must be right on the shared-factor cases
    // too.
    EXPECT_EQ(jacobi::symbolBinaryVar(a, n), want) << "(" << hex(c.a) << " / " << hex(c.n) << ")";
  }
  EXPECT_GT(shared, 100);  // the fallback is exercised by the common factors
}

// Too few batches give up (2) rather than guess; enough of them answer, the same as GMP.
TEST(FieldJacobi, DivstepsGiveUpAfterTheirBatches) {
  const mpz_class& p = fieldP();
  test::TestRng rng(0x6D);
  const auto pWords = test::toWords<4>(p);
  for (int i = 0; i < 50; ++i) {
    // Starts at 2 because 0 and 1 could be settled without the batches this test limits.
    const mpz_class v = 2 + rng.below(p - 2);
    const auto a = test::toWords<4>(v);
    const int want = mpz_legendre(v.get_mpz_t(), p.get_mpz_t());
    for (const int batches : {0, 1, 4}) EXPECT_EQ(jacobi::symbolDivstepsVar(a, pWords, batches), 2) << hex(v);
    EXPECT_EQ(jacobi::symbolDivstepsVar(a, pWords, jacobi::divstepsBatches), want) << hex(v);
    EXPECT_EQ(jacobi::symbolVar(a, pWords), want) << hex(v);
  }
}

// A long run mod p against GMP: random values, the values next to 0 and to p, squares and their
// negatives (p = 3 mod 4, so these are non-squares), and the symbol itself, not only its sign.
TEST(FieldJacobi, LongRunMatchesGmpLegendre) {
  const mpz_class& p = fieldP();
  const auto pWords = test::toWords<4>(p);
  test::TestRng rng(0x6E);
  std::vector<mpz_class> values;
  for (int k = 0; k < 200; ++k) {
    values.push_back(k);
    values.push_back(p - 1 - k);
  }
  for (int i = 0; i < 5000; ++i) {
    // Drawn from 1 to p-1, so the square is never 0 and its symbol is exactly 1, that of its
    // negative exactly -1.
    const mpz_class r = 1 + rng.below(p - 1);
    values.push_back(mod(r * r, p));
    values.push_back(mod(-(r * r), p));
  }
  for (int i = 0; i < 100000; ++i) values.push_back(rng.below(p));
  int squares = 0, nonSquares = 0;
  for (const mpz_class& v : values) {
    const int want = mpz_legendre(v.get_mpz_t(), p.get_mpz_t());
    // The value 0 has symbol 0 and goes into neither count.
    squares += want == 1 ? 1 : 0;
    nonSquares += want == -1 ? 1 : 0;
    const int got = jacobi::symbolVar(test::toWords<4>(v), pWords);
    if (got != want) {
      ADD_FAILURE() << "(" << hex(v) << " / p): " << got << " for " << want;
      // One wrong symbol ends the run, as a broken algorithm would otherwise print a failure for a
      // large part of over a hundred thousand values.
      break;
    }
    ASSERT_EQ(fieldFromMpz(v, 1).isSquareVar(), want >= 0) << hex(v);
  }
  // Half of the non-zero residues are squares, so the random values give about 50000 of each kind,
  // and the 5000 planted on each side put both counts well clear of the limit.
  EXPECT_GT(squares, 50000);
  EXPECT_GT(nonSquares, 50000);
}

}  // namespace
}  // namespace tarkel
