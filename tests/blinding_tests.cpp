// SPDX-License-Identifier: MIT
// The blinding of the multiplications by a secret scalar, against the affine GMP reference: the factor
// made from hash bytes is their value mod p and never 0; a blinded multiplication gives the same point
// under every factor, with another z than the unblinded one, and the same record over each field;
// key derivation and ECDH really run blinded; and the signers' extra nonce block leaves the nonce stream
// as it was.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tarkel/blinding.hpp>
#include <tarkel/cpu_features.hpp>
#include <tarkel/ecmult_const.hpp>
#include <tarkel/ecmult_gen.hpp>
#include <tarkel/nonce.hpp>

#include "support/curve_oracle.hpp"
#include "support/gmp_oracle.hpp"
#include "support/processor.hpp"
#include "support/scalar_cases.hpp"

namespace tarkel {
namespace {

using test::CurvePoint;
using test::fieldP;
using test::fieldValue;
using test::hex;
using test::mod;
using test::pow2;
using test::scalarFromMpz;
using test::valueOf;

FieldElement blindOf(const mpz_class& v) {
  FieldElement b;
  blindFromBytes(b, test::toBytes32(v));
  return b;
}

std::vector<EngineField> fields() {
  std::vector<EngineField> out = {EngineField::fieldElement};
  if (test::field4x64Runs()) out.push_back(EngineField::field4x64);
  return out;
}

const char* nameOf(EngineField f) { return f == EngineField::field4x64 ? "4x64" : "FieldElement"; }

// The same record, coordinate by coordinate.
void expectSameRecord(const GroupElementJacobian& a, const GroupElementJacobian& b) {
  EXPECT_EQ(a.infinity, b.infinity);
  EXPECT_EQ(fieldValue(a.x), fieldValue(b.x));
  EXPECT_EQ(fieldValue(a.y), fieldValue(b.y));
  EXPECT_EQ(fieldValue(a.z), fieldValue(b.z));
}

TEST(Blinding, FactorIsTheBytesModPWithZeroTakenToOne) {
  test::TestRng rng(0xB11D);
  const mpz_class& p = fieldP();
  const mpz_class random = rng.bits(256);
  const struct {
    const char* name;
    mpz_class bytes;
    mpz_class want;
  } cases[] = {
      {"0", 0, 1},
      {"p", p, 1},
      {"1", 1, 1},
      {"p + 1", p + 1, 1},
      {"p - 1", p - 1, p - 1},
      {"2", 2, 2},
      {"2^256 - 1", pow2(256) - 1, pow2(256) - 1 - p},
      {"random", random, mod(random, p)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FieldElement b = blindOf(c.bytes);
    EXPECT_TRUE(b.normalized);
    EXPECT_EQ(test::limbValue(b), c.want);  // canonical: the limbs themselves are below p
  }
}

// Multipliers where the generator multiplication meets its special records (0 and 1), both parities, the
// top of the range and random ones.
std::vector<mpz_class> generatorScalars(test::TestRng& rng) {
  const mpz_class& n = test::scalarN();
  return {0, 1, 2, 3, n - 1, n - 2, pow2(255), rng.bits(256) % n, rng.bits(256) % n};
}

// Factors other than 1 and -1, whose powers, which the additions take the scale to, can come back to 1.
std::vector<mpz_class> blindings(test::TestRng& rng) {
  return {2, fieldP() - 2, rng.bits(255), rng.bits(256)};
}

TEST(Blinding, GeneratorProductIsTheSamePointInAnotherRepresentation) {
  test::TestRng rng(0xB11E);
  const FieldElement one = blindOf(1);
  for (const mpz_class& k : generatorScalars(rng)) {
    const CurvePoint want = test::curveMul(k, test::curveG());
    for (const EngineField field : fields()) {
      GroupElementJacobian plain;
      ecmultGenOver(plain, scalarFromMpz(k), field, one);
      ASSERT_EQ(valueOf(plain), want) << "k " << hex(k);
      for (const mpz_class& bytes : blindings(rng)) {
        SCOPED_TRACE(std::string(nameOf(field)) + " k " + hex(k) + " blinding " + hex(bytes));
        const FieldElement b = blindOf(bytes);
        GroupElementJacobian r;
        ecmultGenOver(r, scalarFromMpz(k), field, b);
        EXPECT_EQ(valueOf(r), want);
        if (k <= 1) {
          // The records of 0 and 1 are fixed: infinity, and G with z = 1.
          EXPECT_EQ(fieldValue(r.z), k);
          continue;
        }
        EXPECT_NE(fieldValue(r.z), fieldValue(plain.z));
        // The same factor gives the same record over the other field.
        for (const EngineField other : fields()) {
          GroupElementJacobian again;
          ecmultGenOver(again, scalarFromMpz(k), other, b);
          expectSameRecord(again, r);
        }
      }
    }
  }
}

TEST(Blinding, VariableBaseProductIsTheSamePointInAnotherRepresentation) {
  test::TestRng rng(0xB11F);
  const mpz_class& n = test::scalarN();
  const FieldElement one = blindOf(1);
  const std::vector<CurvePoint> points = {test::curveG(), test::randomCurvePoint(rng),
                                          test::randomCurvePoint(rng)};
  for (const CurvePoint& p : points) {
    const GroupElementAffine a = test::affineRecord(p);
    const std::vector<mpz_class> scalars = {1, 2, n - 1, test::scalarLambdaValue(), rng.bits(256) % n};
    for (const mpz_class& k : scalars) {
      const CurvePoint want = test::curveMul(k, p);
      for (const EngineField field : fields()) {
        GroupElementJacobian plain;
        ecmultConstOver(plain, a, scalarFromMpz(k), field, one);
        ASSERT_EQ(valueOf(plain), want) << "k " << hex(k);
        for (const mpz_class& bytes : blindings(rng)) {
          SCOPED_TRACE(std::string(nameOf(field)) + " P " + hex(p.x) + " k " + hex(k) + " blinding " +
                       hex(bytes));
          const FieldElement b = blindOf(bytes);
          GroupElementJacobian r;
          ecmultConstOver(r, a, scalarFromMpz(k), field, b);
          EXPECT_EQ(valueOf(r), want);
          EXPECT_NE(fieldValue(r.z), fieldValue(plain.z));
        }
      }
    }
    // 0 gives infinity under any blinding.
    GroupElementJacobian r;
    ecmultConstOver(r, a, scalarFromMpz(0), engineField(), blindOf(rng.bits(256)));
    EXPECT_TRUE(r.isInfinity());
  }
}

// Key derivation's and ECDH's multiplications blind by the hash of the secret (and the point), not by 1:
// their records are those of blindFromSecret and blindForPoint, which differ from secret to secret and
// from point to point (and which the stack scans recompute).
TEST(Blinding, KeyDerivationAndEcdhRunBlindedByTheirSecret) {
  test::TestRng rng(0xB120);
  const mpz_class& n = test::scalarN();
  const FieldElement one = blindOf(1);
  const Scalar k = scalarFromMpz(2 + rng.bits(256) % (n - 2));
  const Scalar other = scalarFromMpz(2 + rng.bits(256) % (n - 2));

  FieldElement b, bOther;
  blindFromSecret(b, k);
  blindFromSecret(bOther, other);
  EXPECT_NE(fieldValue(b), 1);
  EXPECT_NE(fieldValue(b), fieldValue(bOther));
  GroupElementJacobian derived, viaHook, plain;
  EcmultGen(derived, k);
  ecmultGenOver(viaHook, k, engineField(), b);
  ecmultGenOver(plain, k, engineField(), one);
  EXPECT_EQ(valueOf(derived), test::curveMul(test::scalarValue(k), test::curveG()));
  expectSameRecord(derived, viaHook);
  EXPECT_NE(fieldValue(derived.z), fieldValue(plain.z));

  const CurvePoint p = test::randomCurvePoint(rng), q = test::randomCurvePoint(rng);
  FieldElement bp, bq;
  blindForPoint(bp, test::affineRecord(p), k);
  blindForPoint(bq, test::affineRecord(q), k);
  EXPECT_NE(fieldValue(bp), fieldValue(bq));
  EXPECT_NE(fieldValue(bp), fieldValue(b));
  GroupElementJacobian shared;
  ecmultConst(shared, test::affineRecord(p), k);
  ecmultConstOver(viaHook, test::affineRecord(p), k, engineField(), bp);
  ecmultConstOver(plain, test::affineRecord(p), k, engineField(), one);
  EXPECT_EQ(valueOf(shared), test::curveMul(test::scalarValue(k), p));
  expectSameRecord(shared, viaHook);
  EXPECT_NE(fieldValue(shared.z), fieldValue(plain.z));
}

// The signers' blinding block is the one after the nonce, and leaves the stream as RFC 6979 has it: a
// generator that drew it gives the same next candidate as one that did not.
TEST(Blinding, ExtraNonceBlockLeavesTheNonceStreamAlone) {
  test::TestRng rng(0xB121);
  const std::array<std::uint8_t, 32> key = test::toBytes32(1 + rng.bits(255));
  const std::array<std::uint8_t, 32> digest = test::toBytes32(rng.bits(256));
  NonceGenerator drawing(key, digest, std::nullopt), plain(key, digest, std::nullopt);
  Scalar k1, k2, j1, j2;
  std::array<std::uint8_t, 32> extra{}, again{};
  drawing.next(k1);
  drawing.extraBlock(extra);
  drawing.extraBlock(again);
  drawing.next(k2);
  plain.next(j1);
  plain.next(j2);
  EXPECT_TRUE(k1.equal(j1));
  EXPECT_TRUE(k2.equal(j2));
  EXPECT_EQ(extra, again);
  EXPECT_NE(test::fromBytes(extra), test::scalarValue(k1));
  EXPECT_NE(test::fromBytes(extra), test::scalarValue(k2));
}

}  // namespace
}  // namespace tarkel
