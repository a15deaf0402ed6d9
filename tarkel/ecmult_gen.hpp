#pragma once
// Multiplication of the generator by a scalar.

#include <memory>

#include <tarkel/export.hpp>
#include <tarkel/group.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {

// A generator-multiplication context. It holds no table; initialized is cleared when the owning
// context is destroyed.
struct EcmultGenContext {
  bool initialized = false;

  // Sets r = n*G, most significant bit first over all 256 bits of n, in constant time.
  // FatalError "ecmult_gen context not initialized" (r untouched) when the context is not initialized.
  TARKEL_EXPORT void ecmultGen(GroupElementJacobian& r, const Scalar& n) const;
};

// Returns a new, initialized generator context.
[[nodiscard]] TARKEL_EXPORT std::unique_ptr<EcmultGenContext> NewEcmultGenContext();

// Sets r = n*G through a fresh context of its own; never raises the fatal error. Constant time.
TARKEL_EXPORT void EcmultGen(GroupElementJacobian& r, const Scalar& n) noexcept;

}  // namespace tarkel
