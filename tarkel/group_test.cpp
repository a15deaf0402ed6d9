// SPDX-License-Identifier: MIT
// Self-check cases and benchmarks of the point layer.

#include <array>
#include <cstdint>

#include <tarkel/check.hpp>
#include <tarkel/group.hpp>

namespace tarkel {

using check::T;

void TestGroupElementAffine(T& t) {
  GroupElementAffine inf;
  inf.setInfinity();
  // Infinity counts as valid, so the checks below need isInfinity as well as isValid to show that
  // a point is finite.
  if (!inf.isValid()) t.error("infinity point should be valid");

  if (Generator.isInfinity()) t.error("generator should not be infinity");
  if (!Generator.isValid()) t.error("generator should be valid");

  GroupElementAffine neg;
  neg.negate(Generator);
  if (neg.isInfinity()) t.error("negated generator should not be infinity");
  if (!neg.isValid()) t.error("negated generator should be valid");

  GroupElementJacobian gJac, negJac, result;
  gJac.setGE(Generator);
  negJac.setGE(neg);
  // Both operands have z = 1, the same x and opposite y, so addVar has to recognise the pair as a
  // sum of infinity, not as a doubling.
  result.addVar(gJac, negJac);
  if (!result.isInfinity()) t.error("G + (-G) should equal infinity");
}

void TestGroupElementJacobian(T& t) {
  GroupElementJacobian jac;
  jac.setGE(Generator);
  GroupElementAffine aff;
  aff.setGEJ(jac);
  if (!aff.equal(Generator)) t.error("conversion G -> Jacobian -> affine should preserve point");

  GroupElementJacobian doubled;
  doubled.double_(jac);
  if (doubled.isInfinity()) t.error("2*G should not be infinity");

  GroupElementAffine doubledAff;
  // Unlike the round trip above, where z is 1, doubling generally leaves another z, which the
  // conversion must divide out.
  doubledAff.setGEJ(doubled);
  if (!doubledAff.isValid()) t.error("2*G should be valid point");
}

void TestGroupElementStorage(T& t) {
  GroupElementStorage storage;
  GroupElementAffine restored;
  Generator.toStorage(storage);
  restored.fromStorage(storage);
  if (!restored.equal(Generator)) t.error("storage conversion should preserve point");

  GroupElementAffine inf;
  inf.setInfinity();
  inf.toStorage(storage);
  // restored still holds G here, so fromStorage has to replace a finite point with infinity.
  restored.fromStorage(storage);
  if (!restored.isInfinity()) t.error("infinity should be preserved in storage");
}

void TestGroupElementBytes(T& t) {
  std::array<std::uint8_t, 64> buf{};
  GroupElementAffine restored;
  Generator.toBytes(buf);
  restored.fromBytes(buf);
  if (!restored.equal(Generator)) t.error("byte conversion should preserve point");

  GroupElementAffine inf;
  inf.setInfinity();
  // The 64 bytes have no room for a separate flag, so infinity must be encoded in the coordinate
  // bytes themselves, over those of G.
  inf.toBytes(buf);
  restored.fromBytes(buf);
  if (!restored.isInfinity()) t.error("infinity should be preserved in byte conversion");
}

void BenchmarkGroupDouble(benchmark::State& state) {
  GroupElementJacobian jac;
  jac.setGE(Generator);

  for (auto _ : state) {
    // Each result is the next input: 2G, 4G, 8G and so on. The group order is odd, so doubling
    // never reaches infinity.
    jac.double_(jac);
    benchmark::DoNotOptimize(jac);
  }
}

void BenchmarkGroupAdd(benchmark::State& state) {
  GroupElementJacobian jac1, jac2;
  jac1.setGE(Generator);
  jac2.setGE(Generator);
  // With jac2 left at G, the first addition would be G + G, a doubling; with 2G the sums run 3G,
  // 5G, 7G.
  jac2.double_(jac2);

  // jac1 runs through the odd multiples of G, never meeting 2G or -2G: always the general addition.
  for (auto _ : state) {
    jac1.addVar(jac1, jac2);
    benchmark::DoNotOptimize(jac1);
  }
}

}  // namespace tarkel
