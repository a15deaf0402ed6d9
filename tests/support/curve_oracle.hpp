// SPDX-License-Identifier: MIT
#pragma once
// An affine reference for the curve y^2 = x^3 + 7 over GMP integers: chord-and-tangent addition,
// doubling and scalar multiplication mod p, the standard encodings, and conversions between the
// reference points and tarkel's point records. It shares no code with the library's point arithmetic.

#include <gmpxx.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>

#include <tarkel/field.hpp>
#include <tarkel/group.hpp>

#include "gmp_oracle.hpp"

namespace tarkel::test {

// A point of the reference: x and y in [0, p) unless at infinity.
struct CurvePoint {
  bool infinity = true;
  mpz_class x = 0;
  mpz_class y = 0;

  friend bool operator==(const CurvePoint& a, const CurvePoint& b) {
    return a.infinity == b.infinity && (a.infinity || (a.x == b.x && a.y == b.y));
  }
  friend void PrintTo(const CurvePoint& a, std::ostream* os) {
    if (a.infinity) {
      *os << "(infinity)";
    } else {
      *os << "(" << hex(a.x) << ", " << hex(a.y) << ")";
    }
  }
};

inline CurvePoint finitePoint(const mpz_class& x, const mpz_class& y) { return {false, x, y}; }

inline mpz_class invModP(const mpz_class& a) {
  const mpz_class reduced = mod(a, fieldP());
  if (reduced == 0) throw std::invalid_argument("no inverse of 0");
  mpz_class r;
  mpz_invert(r.get_mpz_t(), reduced.get_mpz_t(), fieldP().get_mpz_t());
  return r;
}

// x^3 + 7 mod p.
inline mpz_class curveRhs(const mpz_class& x) { return mod(x * x * x + 7, fieldP()); }

inline bool isSquareModP(const mpz_class& a) {
  return mpz_legendre(mod(a, fieldP()).get_mpz_t(), fieldP().get_mpz_t()) >= 0;
}

// The square root of a (a square) mod p; p = 3 mod 4, so a^((p+1)/4), checked by squaring.
inline mpz_class sqrtModP(const mpz_class& a) {
  const mpz_class r = powMod(a, (fieldP() + 1) / 4, fieldP());
  if (mod(r * r - a, fieldP()) != 0) throw std::invalid_argument("not a square: " + hex(a));
  return r;
}

// A cube root of a mod p, or -1 when a is no cube. 3 divides p - 1 exactly once, so for a cube a and
// e = 3^-1 mod (p-1)/3, a^e is a root.
inline mpz_class cbrtModP(const mpz_class& a) {
  const mpz_class t = (fieldP() - 1) / 3;
  mpz_class e;
  mpz_invert(e.get_mpz_t(), mpz_class(3).get_mpz_t(), t.get_mpz_t());
  const mpz_class r = powMod(a, e, fieldP());
  return mod(r * r * r - a, fieldP()) == 0 ? r : mpz_class(-1);
}

// A non-trivial cube root of unity: (beta*x, y) is on the curve whenever (x, y) is.
inline const mpz_class& cubeRootOfUnity() {
  static const mpz_class beta = [] {
    for (unsigned g = 2;; ++g) {
      const mpz_class b = powMod(g, (fieldP() - 1) / 3, fieldP());
      if (b != 1) return b;
    }
  }();
  return beta;
}

inline bool onCurve(const CurvePoint& a) { return a.infinity || mod(a.y * a.y, fieldP()) == curveRhs(a.x); }

inline const CurvePoint& curveG() {
  static const CurvePoint g =
      finitePoint(mpz_class("79BE667EF9DCBBAC55A06295CE870B07029BFCDB2DCE28D959F2815B16F81798", 16),
                  mpz_class("483ADA7726A3C4655DA4FBFC0E1108A8FD17B448A68554199C47D08FFB10D4B8", 16));
  return g;
}

inline CurvePoint curveNeg(const CurvePoint& a) {
  if (a.infinity) return a;
  return finitePoint(a.x, mod(-a.y, fieldP()));
}

inline CurvePoint curveAdd(const CurvePoint& a, const CurvePoint& b) {
  const mpz_class& p = fieldP();
  if (a.infinity) return b;
  if (b.infinity) return a;
  mpz_class lambda;
  if (a.x == b.x) {
    if (mod(a.y + b.y, p) == 0) return {};
    lambda = mod(3 * a.x * a.x * invModP(2 * a.y), p);
  } else {
    lambda = mod((b.y - a.y) * invModP(b.x - a.x), p);
  }
  const mpz_class x3 = mod(lambda * lambda - a.x - b.x, p);
  const mpz_class y3 = mod(lambda * (a.x - x3) - a.y, p);
  return finitePoint(x3, y3);
}

inline CurvePoint curveDouble(const CurvePoint& a) { return curveAdd(a, a); }

// k*a for k >= 0 by double-and-add.
inline CurvePoint curveMul(const mpz_class& k, const CurvePoint& a) {
  CurvePoint r;
  for (long i = static_cast<long>(mpz_sizeinbase(k.get_mpz_t(), 2)) - 1; i >= 0; --i) {
    r = curveDouble(r);
    if (mpz_tstbit(k.get_mpz_t(), static_cast<mp_bitcnt_t>(i)) != 0) r = curveAdd(r, a);
  }
  return r;
}

// The point with this x whose y has the given parity; x^3 + 7 must be a square.
inline CurvePoint liftX(const mpz_class& x, bool odd) {
  mpz_class y = sqrtModP(curveRhs(x));
  if ((mpz_odd_p(y.get_mpz_t()) != 0) != odd) y = fieldP() - y;
  return finitePoint(mod(x, fieldP()), y);
}

// A random point of the curve: a random x with x^3 + 7 a square, lifted with a random parity.
inline CurvePoint randomCurvePoint(TestRng& rng) {
  for (;;) {
    const mpz_class x = rng.below(fieldP());
    if (isSquareModP(curveRhs(x))) return liftX(x, (rng.word() & 1) != 0);
  }
}

// Whether (r, s) is an ECDSA signature of the digest e (read as an integer, reduced mod n here) by the
// point q, as SEC 1 4.1.4 verifies it; s and n - s alike.
inline bool ecdsaHolds(const mpz_class& e, const mpz_class& r, const mpz_class& s, const CurvePoint& q) {
  const mpz_class& n = scalarN();
  if (r < 1 || r >= n || s < 1 || s >= n || q.infinity || !onCurve(q)) return false;
  const mpz_class w = invModN(s);
  const CurvePoint sum = curveAdd(curveMul(mod(e * w, n), curveG()), curveMul(mod(r * w, n), q));
  return !sum.infinity && mod(sum.x, n) == r;
}

// --- Conversions between reference points and tarkel's records -------------------------------------

inline CurvePoint valueOf(const GroupElementAffine& a) {
  if (a.infinity) return {};
  return finitePoint(fieldValue(a.x), fieldValue(a.y));
}

// The affine point (X/Z^2, Y/Z^3) a Jacobian record stands for; z must not be 0 mod p.
inline CurvePoint valueOf(const GroupElementJacobian& a) {
  if (a.infinity) return {};
  const mpz_class zi = invModP(fieldValue(a.z));
  const mpz_class zi2 = mod(zi * zi, fieldP());
  return finitePoint(mod(fieldValue(a.x) * zi2, fieldP()), mod(fieldValue(a.y) * zi2 * zi, fieldP()));
}

// v + extra*p in limbs: limb-wise adds of p's limbs keep the value and leave non-canonical limbs, with
// the smallest magnitude that bounds them. extra = 0 gives the canonical limbs, magnitude 1, flag clear.
inline FieldElement represent(const mpz_class& v, unsigned extra = 0) {
  FieldElement r = fieldFromMpz(mod(v, fieldP()));
  const std::array<std::uint64_t, 5> pLimbs = {fieldModulusLimb0, fieldModulusLimb1, fieldModulusLimb2,
                                               fieldModulusLimb3, fieldModulusLimb4};
  for (int i = 0; i < 5; ++i) r.n[i] += extra * pLimbs[i];
  r.magnitude = (extra + 2) / 2;
  return r;
}

inline GroupElementAffine affineRecord(const CurvePoint& a, unsigned extra = 0) {
  GroupElementAffine r;
  if (a.infinity) {
    r.setInfinity();
  } else {
    r.setXY(represent(a.x, extra), represent(a.y, extra));
  }
  return r;
}

// The Jacobian record (x*z^2, y*z^3, z) of a finite point, z not 0 mod p.
inline GroupElementJacobian jacobianRecord(const CurvePoint& a, const mpz_class& z, unsigned extra = 0) {
  if (a.infinity) throw std::invalid_argument("jacobianRecord of infinity");
  const mpz_class& p = fieldP();
  const mpz_class z2 = mod(z * z, p);
  GroupElementJacobian r;
  r.x = represent(a.x * z2, extra);
  r.y = represent(a.y * z2 * z, extra);
  r.z = represent(z, extra);
  r.infinity = false;
  return r;
}

// The 64-byte form: x then y big-endian, all zero for infinity.
inline std::array<std::uint8_t, 64> encode64(const CurvePoint& a) {
  std::array<std::uint8_t, 64> out{};
  if (a.infinity) return out;
  const auto x = toBytes32(a.x), y = toBytes32(a.y);
  std::copy(x.begin(), x.end(), out.begin());
  std::copy(y.begin(), y.end(), out.begin() + 32);
  return out;
}

inline std::array<std::uint8_t, 33> encodeCompressed(const CurvePoint& a) {
  std::array<std::uint8_t, 33> out{};
  out[0] = mpz_odd_p(a.y.get_mpz_t()) != 0 ? 0x03 : 0x02;
  const auto x = toBytes32(a.x);
  std::copy(x.begin(), x.end(), out.begin() + 1);
  return out;
}

inline std::array<std::uint8_t, 65> encodeUncompressed(const CurvePoint& a) {
  std::array<std::uint8_t, 65> out{};
  out[0] = 0x04;
  const auto x = toBytes32(a.x), y = toBytes32(a.y);
  std::copy(x.begin(), x.end(), out.begin() + 1);
  std::copy(y.begin(), y.end(), out.begin() + 33);
  return out;
}

}  // namespace tarkel::test
