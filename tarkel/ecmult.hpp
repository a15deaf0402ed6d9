// SPDX-License-Identifier: MIT
#pragma once
// Multi-scalar multiplication r = na*A + ng*G for public inputs, as signature verification needs it.
// Variable time throughout: never give it a secret.
//
// Both scalars are split by the endomorphism lambda*(x, y) = (beta*x, y) into halves below 2^128
// (splitLambda), and the four halves are written in width-w NAF, so that one joint loop of
// about 129 doublings adds a point for every non-zero digit: odd multiples of A and lambda*A made per
// call with one inversion, and of G and lambda*G from constant tables.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <tarkel/cpu_features.hpp>
#include <tarkel/ecmult_common.hpp>
#include <tarkel/group.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {

// NAF windows: digits are odd and below 2^(w-1) in absolute value, so the table of a window w holds
// the 2^(w-2) odd multiples 1, 3, ..., 2^(w-1) - 1.
inline constexpr int ecmultWindowA = 5;
inline constexpr int ecmultWindowG = 12;
inline constexpr std::size_t ecmultTableSize = std::size_t{1} << (ecmultWindowG - 2);

// ecmultTableG[i] = (2i + 1)*G and ecmultTableLambdaG[i] = (2i + 1)*lambda*G. Generated data
// (ecmult_table.cpp, by tools/gen_tables.py).
extern const std::array<AffinePointStorage, ecmultTableSize> ecmultTableG;
extern const std::array<AffinePointStorage, ecmultTableSize> ecmultTableLambdaG;

// Digits of a scalar in a NAF half of a split needs: 128 bits and one for the last carry.
inline constexpr std::size_t ecmultWnafLength = 129;

// Writes the width-w NAF of s (s < 2^(digits.size() - 1)) into digits, least significant first: every
// non-zero digit odd, of absolute value below 2^(w-1), and followed by at least w - 1 zeros. Returns the
// number of digits up to the last non-zero one (0 for s = 0). 2 <= w <= 30 and digits.size() <= 256;
// FatalError "scalar too large for its NAF" when s does not fit. Variable time.
std::size_t wnafVar(std::span<int> digits, const Scalar& s, int w);

// One half of a split scalar in NAF: the digits of its magnitude, negated for a negative half.
struct HalfNaf {
  std::array<int, ecmultWnafLength> digits{};
  std::size_t length = 0;

  // Sets the digits of the half of a split that half stands for (signedHalf), in width w. Variable time.
  void set(const Scalar& half, int w);
};

// The odd multiples of a point's window, 1, 3, ..., 2^(ecmultWindowA - 1) - 1.
inline constexpr std::size_t ecmultTableSizeA = std::size_t{1} << (ecmultWindowA - 2);

// The odd multiples of one point, affine and canonical.
using AffineTableA = std::array<AffinePointStorage, ecmultTableSizeA>;
inline constexpr std::size_t ecmultTablesMax = 8;

// Sets multiples[j][i] = (2i + 1)*P_j and lambdaMultiples[j][i] = (2i + 1)*lambda*P_j for every finite
// point P_j = *points[j] on the curve, over the engines' field with one inversion for all; a null
// points[j] leaves its tables as they were. At most ecmultTablesMax points, and the three spans of one
// size (FatalError "ecmultTablesVar spans differ in size"). Variable time: public points only.
void ecmultTablesVar(std::span<AffineTableA> multiples, std::span<AffineTableA> lambdaMultiples,
                     std::span<const GroupElementAffine* const> points);

// Sets r = na*A + ng*G. A must be at infinity or on the curve; r is not normalized and is at infinity
// exactly when the sum is. Variable time: public inputs only. The arithmetic runs over the engines' field
// (engineField()).
void ecmultVar(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& na, const Scalar& ng);

// ecmultVar over the given field: EngineField::field4x64 only where cpuHasMulxAdx(). Both fields give
// the same point; over the 4x64 field the coordinates come out canonical.
void ecmultVarOver(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& na, const Scalar& ng,
                   EngineField field);

// Sets r = na*A + nb*B + ng*G in one joint loop, as ecmultVar with a second point (each at infinity or
// on the curve), for the equations of two public points and the generator. Variable time: public
// inputs only.
void ecmultTwoVar(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& na,
                  const GroupElementAffine& b, const Scalar& nb, const Scalar& ng);

// Sets r[i] = na[i]*a[i] + ng[i]*G for every i, each the point that ecmultVar gives (its coordinates
// may be scaled otherwise): sixteen at a time in the lanes of the 8-lane field (two chains of eight) where
// fieldIfmaSelected, a lane that meets a special case of the addition done again by ecmultVar; else one by
// one by ecmultVar. The four spans must have one size (FatalError "ecmultVarMany spans differ in size"); r
// may not overlap the others. Allocates nothing (about 30 KB of stack). Variable time: public inputs only.
void ecmultVarMany(std::span<GroupElementJacobian> r, std::span<const GroupElementAffine> a,
                   std::span<const Scalar> na, std::span<const Scalar> ng);

// ecmultVarMany in the lanes when lanes is true (only where fieldIfmaSelected or cpuHasIfma()), else one
// by one: for the tests, which compare the two.
void ecmultVarManyOver(std::span<GroupElementJacobian> r, std::span<const GroupElementAffine> a,
                       std::span<const Scalar> na, std::span<const Scalar> ng, bool lanes);

// setXOAllVar (group.hpp) sixteen at a time in the lanes of the 8-lane field where fieldIfmaSelected,
// else setXOAllVar itself: the same points and answers. Variable time: for public xs only.
void setXOManyVar(std::span<GroupElementAffine> r, std::span<bool> found, std::span<const FieldElement> xs,
                  bool odd);

}  // namespace tarkel
