// SPDX-License-Identifier: MIT
#pragma once
// Sums of many multiples, s_1*P_1 + ... + s_m*P_m, for public points and scalars, as batch verification
// needs them. Variable time throughout: never give it a secret.
//
// Every scalar is split by the endomorphism into halves below 2^128 (a scalar below 2^128, or above
// n - 2^128, is one half already), so each term becomes one or two points with 128-bit multipliers.
// Few terms go through Strauss's method (one joint loop of doublings, a table of odd multiples per
// point), many through Pippenger's (buckets of points per window digit, no table), the crossover measured
// by the benchmarks of both.
//
// Nothing is allocated. Strauss's method works on its own stack (about 35 KB) in pieces of 16 terms;
// Pippenger's in scratch memory its caller provides, in pieces of as many terms as the scratch holds.
// Either adds up its pieces, so that any number of terms can be summed.

#include <cstddef>
#include <cstdint>
#include <span>

#include <tarkel/ecmult.hpp>
#include <tarkel/group.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {

// One term of a sum: a finite point on the curve, and its multiplier.
struct MultiTerm {
  AffinePointStorage point;
  Scalar scalar;
};

// Terms at and below which Strauss's method is the faster.
inline constexpr std::size_t multiStraussMaxTerms = 20;

// Bytes of scratch that Pippenger's method needs for a piece of `terms` terms: about 800 a term for many
// terms, and some 300 KB at least, which lets the windows of few terms share their inversions.
[[nodiscard]] std::size_t ecmultMultiScratchSize(std::size_t terms) noexcept;

// Sets r to the sum of t.scalar * t.point over terms (infinity when there are none, or when the sum is
// infinity), by the faster method for their number. r is not normalized. Pippenger's method works in
// scratch, in pieces of as many terms as it holds; Strauss's on its own stack. Variable time: public
// inputs only. FatalError "scratch too small for one term" when Pippenger's method is chosen and
// scratch is smaller than ecmultMultiScratchSize(1).
void ecmultMultiVar(GroupElementJacobian& r, std::span<const MultiTerm> terms, std::span<std::byte> scratch);

// The same sum by one method whatever the number of terms, for the tests and the benchmarks that choose
// between them.
void ecmultMultiStraussVar(GroupElementJacobian& r, std::span<const MultiTerm> terms);
void ecmultMultiPippengerVar(GroupElementJacobian& r, std::span<const MultiTerm> terms,
                             std::span<std::byte> scratch);

}  // namespace tarkel
