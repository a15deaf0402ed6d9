// SPDX-License-Identifier: MIT
// Inversion by divsteps against GMP: the field and scalar inversions, constant-time and variable-time,
// on edge, random and unreduced operands; and the invariants that every batch of divsteps keeps.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <tarkel/field.hpp>
#include <tarkel/modinv.hpp>
#include <tarkel/scalar.hpp>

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
using test::keepsPromises;
using test::limbValue;
using test::mod;
using test::pow2;
using test::scalarFromMpz;
using test::scalarN;
using test::scalarValue;

// x^-1 mod m, and 0 for x = 0 mod m.
mpz_class inverseOf(const mpz_class& x, const mpz_class& m) {
  mpz_class r = 0;
  const mpz_class v = mod(x, m);
  if (v != 0) mpz_invert(r.get_mpz_t(), v.get_mpz_t(), m.get_mpz_t());
  return r;
}

// Values found by a search for the longest runs of divsteps from delta = 1 (577, 572 and 571 steps
// for p; 573 and 568 for n), where uniform values need about 530.
const std::vector<mpz_class> longRunsP = {
    mpz_class("ee4c10202d3bb647851111af54e6c00bc3a97b34844d57814299bd4311f63c7c", 16),
    mpz_class("8a2e69cc046d5898c037a50919fda97105c03edfed4806294497284785abc021", 16),
    mpz_class("1158659b7ad4f30da5622c1bec1ea6929722933f341c58c69a111d0caff34be", 16)};
const std::vector<mpz_class> longRunsN = {
    mpz_class("f267128ca73b8eeee721682c8108aa21fef96a2a0d1af1a6962a4da0d12147e7", 16),
    mpz_class("ee2615de7909d279184f505dc94acc0b82708701119349283efb8a647bfd4611", 16)};

// Values below m where the limb conversions and the final corrections turn: 0, 1, m - 1, halves of m,
// powers of two at the 52-, 62- and 64-bit limb boundaries, and long runs.
std::vector<mpz_class> edgeValues(const mpz_class& m, const std::vector<mpz_class>& longRuns) {
  std::vector<mpz_class> v = {0, 1, 2, 3, 7, m - 1, m - 2, (m - 1) / 2, (m + 1) / 2, 0x1000003D1};
  for (const unsigned k : {52u, 62u, 64u, 104u, 124u, 128u, 186u, 192u, 208u, 248u, 255u}) {
    v.push_back(pow2(k));
    v.push_back(pow2(k) - 1);
    v.push_back(m - pow2(k));
  }
  v.insert(v.end(), longRuns.begin(), longRuns.end());
  return v;
}

std::vector<mpz_class> randomValues(std::uint64_t seed, const mpz_class& m, int count) {
  test::TestRng rng(seed);
  std::vector<mpz_class> v;
  for (int i = 0; i < count; ++i) v.push_back(rng.below(m));
  return v;
}

struct Operand {
  std::string name;
  FieldElement fe;
};

// Records for a value v < p: canonical, and unreduced with k*p added in the limbs up to magnitude 32,
// or as the 32-byte encoding of v + p when that fits.
std::vector<Operand> fieldForms(const mpz_class& v) {
  std::vector<Operand> forms = {{"normalized", fieldFromMpz(v, 1, true)}, {"not flagged", fieldFromMpz(v)}};
  if (v + fieldP() < pow2(256)) {
    FieldElement e;
    EXPECT_FALSE(e.setB32(test::toBytes32(v + fieldP())));
    forms.push_back({"v + p from bytes", e});
  }
  const FieldElement pLimbs = fieldFromMpz(fieldP());
  for (const std::int64_t m : {2, 8, 9, 32}) {
    // Limb i is at most (2m - 1 + 1) times its width: within magnitude m.
    FieldElement e = fieldFromMpz(v, m);
    for (int i = 0; i < 5; ++i) e.n[i] += static_cast<std::uint64_t>(2 * m - 1) * pLimbs.n[i];
    forms.push_back({"v + " + std::to_string(2 * m - 1) + "p at magnitude " + std::to_string(m), e});
  }
  return forms;
}

using FieldInverter = void (FieldElement::*)(const FieldElement&) noexcept;
using ScalarInverter = void (Scalar::*)(const Scalar&) noexcept;

struct FieldVariant {
  const char* name;
  FieldInverter op;
};
constexpr FieldVariant fieldVariants[] = {{"inv", &FieldElement::inv}, {"invVar", &FieldElement::invVar}};

struct ScalarVariant {
  const char* name;
  ScalarInverter op;
};
constexpr ScalarVariant scalarVariants[] = {{"inverse", &Scalar::inverse},
                                            {"inverseVar", &Scalar::inverseVar}};

// Checks both field inversions of a against GMP: value, bookkeeping, operand untouched, r = a allowed.
void checkFieldInverse(const std::string& name, const FieldElement& a) {
  SCOPED_TRACE(name + ": " + describe(a));
  const mpz_class want = inverseOf(limbValue(a), fieldP());
  for (const auto& [variant, op] : fieldVariants) {
    SCOPED_TRACE(variant);
    const FieldElement before = a;
    FieldElement r = atMagnitudeBound(3);
    (r.*op)(a);
    EXPECT_EQ(hex(limbValue(r)), hex(want));
    EXPECT_EQ(r.magnitude, 1);
    EXPECT_TRUE(r.normalized);
    EXPECT_TRUE(keepsPromises(r));
    EXPECT_EQ(a.n, before.n);
    EXPECT_EQ(a.magnitude, before.magnitude);
    EXPECT_EQ(a.normalized, before.normalized);

    FieldElement same = a;
    (same.*op)(same);
    EXPECT_EQ(same.n, r.n) << "r = a";
    EXPECT_EQ(same.magnitude, 1);
    EXPECT_TRUE(same.normalized);
  }
}

void checkScalarInverse(const mpz_class& v) {
  SCOPED_TRACE(hex(v));
  const Scalar a = scalarFromMpz(v);
  const mpz_class want = inverseOf(v, scalarN());
  for (const auto& [variant, op] : scalarVariants) {
    SCOPED_TRACE(variant);
    Scalar r = scalarFromMpz(12345);
    (r.*op)(a);
    EXPECT_EQ(hex(scalarValue(r)), hex(want));
    EXPECT_EQ(hex(scalarValue(a)), hex(v));
    Scalar same = a;
    (same.*op)(same);
    EXPECT_EQ(hex(scalarValue(same)), hex(want)) << "r = a";
  }
}

TEST(ModinvField, EdgeValuesInEveryFormMatchGmp) {
  for (const mpz_class& v : edgeValues(fieldP(), longRunsP)) {
    for (const auto& [form, fe] : fieldForms(v)) checkFieldInverse(hex(v) + ", " + form, fe);
  }
  // p itself and values just above it, unreduced: p inverts to 0, p + 1 to 1.
  for (const mpz_class& v : std::vector<mpz_class>{fieldP(), fieldP() + 1, fieldP() + 2, pow2(256) - 1}) {
    FieldElement e;
    ASSERT_FALSE(e.setB32(test::toBytes32(v)));
    checkFieldInverse(hex(v) + " from bytes", e);
  }
  for (const std::int64_t m : {1, 8, 9, 16, 32}) {
    checkFieldInverse("limbs at the bound of magnitude " + std::to_string(m), atMagnitudeBound(m));
  }
}

TEST(ModinvField, RandomValuesMatchGmp) {
  test::TestRng rng(0x3a11);
  for (const mpz_class& v : randomValues(0x3a10, fieldP(), 400)) {
    const auto forms = fieldForms(v);
    const auto& [form, fe] = forms[rng.word() % forms.size()];
    checkFieldInverse(hex(v) + ", " + form, fe);
  }
}

TEST(ModinvScalar, EdgeAndUnreducedValuesMatchGmp) {
  const mpz_class& n = scalarN();
  std::vector<mpz_class> values = edgeValues(n, longRunsN);
  // Records at or above n, which the library never makes but inversion takes mod n.
  for (const mpz_class& v : std::vector<mpz_class>{n, n + 1, n + 2, pow2(256) - 1, pow2(256) - 2})
    values.push_back(v);
  for (const mpz_class& v : values) checkScalarInverse(v);
}

TEST(ModinvScalar, RandomValuesMatchGmp) {
  for (const mpz_class& v : randomValues(0x5ca1, scalarN(), 400)) checkScalarInverse(v);
  // Uniform 256-bit records, about one in 2^128 of them at or above n, plus a few forced above.
  test::TestRng rng(0x5ca2);
  for (int i = 0; i < 50; ++i) checkScalarInverse(rng.bits(256));
  for (int i = 0; i < 10; ++i) checkScalarInverse(scalarN() + rng.below(pow2(256) - scalarN()));
}

// The value of signed 62-bit limbs.
mpz_class value62(const modinv::Signed62& x) {
  mpz_class r = 0;
  for (int i = 4; i >= 0; --i) r = (r << 62) + mpz_class(static_cast<long>(x.v[i]));
  return r;
}

bool carried(const modinv::Signed62& x) {
  for (int i = 0; i < 4; ++i) {
    if (x.v[i] < 0 || static_cast<std::uint64_t>(x.v[i]) > modinv::mask62) return false;
  }
  return true;
}

// One divstep as the paper defines it, on full integers: (1 - delta, g, (g - f)/2) when delta > 0 and
// g is odd, else (1 + delta, f, (g + (g mod 2) f)/2).
void divstep(long& delta, mpz_class& f, mpz_class& g) {
  const bool odd = mpz_odd_p(g.get_mpz_t()) != 0;
  if (delta > 0 && odd) {
    const mpz_class t = g - f;
    f = g;
    g = t;
    delta = 1 - delta;
  } else {
    if (odd) g += f;
    delta = 1 + delta;
  }
  mpz_fdiv_q_2exp(g.get_mpz_t(), g.get_mpz_t(), 1);
}

// Runs the batches of one inversion by hand and checks, after each, what the proof of the result rests
// on: both batch functions give the same matrix and eta, and the f, g and delta of 62 divsteps as the
// paper defines them (whose count its bound is about); the matrix rows are bounded by 2^62; f = d*x and
// g = e*x (mod M); d and e stay in (-2M, M); |f| and |g| stay at most M; and 12 batches end with g = 0
// and f = +-1.
template <const modinv::Modulus& M>
void checkBatches(const mpz_class& m, const mpz_class& x) {
  SCOPED_TRACE(hex(x));
  modinv::Signed62 f = M.m, g = modinv::fromWords(test::toWords<4>(x)), d{}, e{{1, 0, 0, 0, 0}};
  std::int64_t eta = -1;
  long deltaRef = 1;
  mpz_class fRef = m, gRef = x;
  const mpz_class bound62 = pow2(62);
  for (int batch = 0; batch < modinv::constantTimeBatches; ++batch) {
    SCOPED_TRACE("batch " + std::to_string(batch));
    modinv::Transition t{}, tVar{};
    const std::int64_t etaNext =
        modinv::divsteps62(eta, static_cast<std::uint64_t>(f.v[0]), static_cast<std::uint64_t>(g.v[0]), t);
    const std::int64_t etaVar = modinv::divsteps62Var(eta, static_cast<std::uint64_t>(f.v[0]),
                                                      static_cast<std::uint64_t>(g.v[0]), tVar);
    ASSERT_EQ(etaNext, etaVar);
    ASSERT_TRUE(t.u == tVar.u && t.v == tVar.v && t.q == tVar.q && t.r == tVar.r);
    const mpz_class u = static_cast<long>(t.u), v = static_cast<long>(t.v);
    const mpz_class q = static_cast<long>(t.q), r = static_cast<long>(t.r);
    ASSERT_LE(abs(u) + abs(v), bound62);
    ASSERT_LE(abs(q) + abs(r), bound62);

    modinv::updateFG(f, g, t);
    modinv::updateDE<M>(d, e, t);
    eta = etaNext;
    for (int i = 0; i < 62; ++i) divstep(deltaRef, fRef, gRef);
    ASSERT_EQ(hex(value62(f)), hex(fRef));
    ASSERT_EQ(hex(value62(g)), hex(gRef));
    ASSERT_EQ(-eta, deltaRef);
    ASSERT_TRUE(carried(f) && carried(g) && carried(d) && carried(e));
    const mpz_class dv = value62(d), ev = value62(e);
    ASSERT_EQ(hex(mod(value62(f) - dv * x, m)), "0");
    ASSERT_EQ(hex(mod(value62(g) - ev * x, m)), "0");
    ASSERT_TRUE(dv > -2 * m && dv < m) << hex(dv);
    ASSERT_TRUE(ev > -2 * m && ev < m) << hex(ev);
    ASSERT_LE(abs(value62(f)), m);
    ASSERT_LE(abs(value62(g)), m);
  }
  EXPECT_EQ(hex(value62(g)), "0");
  EXPECT_EQ(hex(abs(value62(f))), x == 0 ? hex(m) : "1");
}

TEST(ModinvBatches, KeepTheirInvariantsForBothModuli) {
  for (const mpz_class& x : edgeValues(fieldP(), longRunsP)) checkBatches<fieldModulusSigned62>(fieldP(), x);
  for (const mpz_class& x : randomValues(0xba7c, fieldP(), 100))
    checkBatches<fieldModulusSigned62>(fieldP(), x);
  for (const mpz_class& x : edgeValues(scalarN(), longRunsN))
    checkBatches<scalarModulusSigned62>(scalarN(), x);
  for (const mpz_class& x : randomValues(0xba7d, scalarN(), 100)) {
    checkBatches<scalarModulusSigned62>(scalarN(), x);
  }
}

}  // namespace
}  // namespace tarkel
