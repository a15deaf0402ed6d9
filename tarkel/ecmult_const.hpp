// SPDX-License-Identifier: MIT
#pragma once
// Multiplication of a public point by a secret scalar, in constant time in the scalar.

#include <tarkel/cpu_features.hpp>
#include <tarkel/group.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {

// Sets r = k*a for a public affine point a and a secret scalar k (any value below n, 0 included).
// Constant time in k: a fixed schedule of doublings and additions, every table entry read under a mask.
// a is public and may steer branches; at infinity the result is the point at infinity. a must lie on
// the curve. The infinity flag of r depends on k and is left for the caller to declassify.
// The arithmetic runs over the engines' field (engineField()), blinded by blindForPoint(a, k).
void ecmultConst(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& k);

// ecmultConst over the given field: EngineField::field4x64 only where cpuHasMulxAdx(). Both fields give
// the same point; over the 4x64 field the coordinates come out canonical.
void ecmultConstOver(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& k,
                     EngineField field);
// ecmultConstOver with the table blinded by b (below p, nonzero; secret, wiped by the caller): 2a, from
// which every entry is made, is rescaled by b (blindPoint), so that r is the same point whatever b is,
// its coordinates depending on b. Constant time in k and b.
void ecmultConstOver(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& k, EngineField field,
                     const FieldElement& b);

// Sets b to the blinding of ecmultConst(r, a, k): blindFromSecret of k with a's x (zero at infinity) as
// the public bytes, so that it differs from point to point. Constant time in k.
void blindForPoint(FieldElement& b, const GroupElementAffine& a, const Scalar& k) noexcept;

}  // namespace tarkel
