// SPDX-License-Identifier: MIT
#pragma once
// Scalars where the multiplications' recodings, splits and corrections would go wrong first.

#include <gmpxx.h>

#include <vector>

#include "gmp_oracle.hpp"

namespace tarkel::test {

// lambda, the cube root of unity mod n by which the multiplications split their scalars.
inline const mpz_class& scalarLambdaValue() {
  static const mpz_class l("5363AD4CC05C30E0A5261C028812645A122E22EA20816678DF02967C1B23BD72", 16);
  return l;
}

// 0 and the ends of the range, single bits and long runs at window edges, the halfway points, and
// lambda's neighbourhood, where one half of the split is 0 or tiny.
inline std::vector<mpz_class> edgeScalars() {
  const mpz_class& n = scalarN();
  const mpz_class& l = scalarLambdaValue();
  return {0,
          1,
          2,
          3,
          4,
          31,
          32,
          33,
          n - 1,
          n - 2,
          n - 3,
          n - 32,
          n - 33,
          (n - 1) / 2,
          (n + 1) / 2,
          pow2(255),
          pow2(128),
          pow2(128) - 1,
          pow2(127),
          pow2(250) - 1,
          n - pow2(128),
          pow2(256) - n,
          l,
          n - l,
          l + 1,
          l - 1,
          mod(2 * l, n),
          mod(l * l, n),
          mod(-l * l, n),
          mod((pow2(128) - 1) * (1 + l), n),
          mod(pow2(127) * l, n)};
}

}  // namespace tarkel::test
