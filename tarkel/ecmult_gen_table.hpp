// SPDX-License-Identifier: MIT
#pragma once
// The constant table of generator multiplication: ecmultGenTable[i][j] = (2j + 1) * 2^(w*i) * G for
// w = ecmultGenWindowBits, affine, x and y fully reduced, words least significant first: the odd
// multiples that a signed w-bit digit at window i stands for. Generated data (ecmult_gen_table.cpp, by
// tools/gen_tables.py), constant-initialized.

#include <tarkel/ecmult_common.hpp>

namespace tarkel {

inline constexpr unsigned ecmultGenWindowBits = 6;
inline constexpr unsigned ecmultGenWindows = (256 + ecmultGenWindowBits - 1) / ecmultGenWindowBits;
inline constexpr unsigned ecmultGenEntries = 1u << (ecmultGenWindowBits - 1);

// One entry a cache line, so that the masked read of a window touches each line once.
alignas(64) extern const AffinePointStorage ecmultGenTable[ecmultGenWindows][ecmultGenEntries];

}  // namespace tarkel
