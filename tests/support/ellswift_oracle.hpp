// SPDX-License-Identifier: MIT
#pragma once
// XSwiftEC of BIP 324 written from the standard's steps over GMP integers, apart from the library's
// fractions: an oracle for decoding.

#include <gmpxx.h>

#include <stdexcept>

#include "bytes.hpp"
#include "curve_oracle.hpp"
#include "gmp_oracle.hpp"

namespace tarkel::test {

// The x that u and t (any values, read mod p) map to.
inline mpz_class xswiftec(mpz_class u, mpz_class t) {
  const mpz_class& p = fieldP();
  static const mpz_class c =
      fromBytes(fromHex<32>("0a2d2ba93507f1df233770c2a797962cc61f6d15da14ecd47d8d27ae1cd5f852"));
  u = mod(u, p);
  t = mod(t, p);
  if (u == 0) u = 1;
  if (t == 0) t = 1;
  if (mod(u * u * u + t * t + 7, p) == 0) t = mod(2 * t, p);
  const mpz_class X = mod((u * u * u + 7 - t * t) * invModP(2 * t), p);
  const mpz_class Y = mod((X + t) * invModP(c * u), p);
  const mpz_class half = invModP(2);
  for (const mpz_class& x :
       {mod(u + 4 * Y * Y, p), mod((-X * invModP(Y) - u) * half, p), mod((X * invModP(Y) - u) * half, p)}) {
    if (isSquareModP(curveRhs(x))) return x;
  }
  throw std::logic_error("no candidate on the curve");
}

}  // namespace tarkel::test
