// SPDX-License-Identifier: MIT
#pragma once
// Multiplication of the generator by a scalar.

#include <memory>

#include <tarkel/cpu_features.hpp>
#include <tarkel/group.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {

// A generator-multiplication context. It holds no table; initialized is cleared when the owning
// context is destroyed.
struct EcmultGenContext {
  bool initialized = false;

  // Sets r = n*G in constant time: signed 6-bit windows over the constant table of odd multiples of G
  // (43 windows of 32 affine points, 88 KB), one masked read of a whole window and one mixed addition
  // per window, no doubling, the windows below the top one in two chains whose sums are added at the
  // end; the top window's addition is the complete one. n = 0 gives the infinity record,
  // n = 1 G with z = 1; a record whose limbs hold the group order or more counts modulo the order (the order
  // itself gives infinity). FatalError "ecmult_gen context not initialized" (r untouched) when the context is
  // not initialized. The accumulator starts blinded by blindFromSecret(n): r's coordinates are those of
  // that blinding.
  void ecmultGen(GroupElementJacobian& r, const Scalar& n) const;
  // ecmultGen with the accumulator blinded by b (below p, nonzero; secret, wiped by the caller): the same
  // point whatever b is, its Jacobian coordinates depending on b. Constant time in n and b.
  void ecmultGen(GroupElementJacobian& r, const Scalar& n, const FieldElement& b) const;
};

// Returns a new, initialized generator context.
[[nodiscard]] std::unique_ptr<EcmultGenContext> NewEcmultGenContext();

// Sets r = n*G through a fresh context of its own, blinded as ecmultGen(r, n); never raises the fatal
// error. Constant time.
void EcmultGen(GroupElementJacobian& r, const Scalar& n) noexcept;

// Sets r = n*G as ecmultGen does, with the additions over the given field rather than the processor's
// (engineField()): EngineField::field4x64 only where cpuHasMulxAdx(). Both fields give the same record,
// coordinates canonical. Blinded as ecmultGen(r, n). Constant time.
void ecmultGenOver(GroupElementJacobian& r, const Scalar& n, EngineField field) noexcept;
// ecmultGenOver with the accumulator blinded by b, as ecmultGen(r, n, b). Constant time in n and b.
void ecmultGenOver(GroupElementJacobian& r, const Scalar& n, EngineField field,
                   const FieldElement& b) noexcept;

}  // namespace tarkel
