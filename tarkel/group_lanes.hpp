// SPDX-License-Identifier: MIT
#pragma once
// The point formulas over the 8-lane field (field_ifma.hpp): eight independent Jacobian points, each
// lane its own sum. group_formulas.hpp cannot serve here, as its formulas branch on one point's special
// cases; these take a mask of the lanes to change and report the lanes that hit a special case, which
// the caller computes again one by one. Variable time in the masks: for public points only, which every
// caller here has (the verifications).

#include <tarkel/field_ifma.hpp>

#if TARKEL_HAVE_FIELD_IFMA

namespace tarkel {

// Points over F, FieldElement8 or FieldElement16: one point per lane.
template <class F>
struct AffineLanesOver {
  F x, y;
};

template <class F>
struct JacobianLanesOver {
  F x, y, z;
};

namespace lanes {

// Sets r = 2a in every lane (Bernstein and Lange's dbl-2009-l for a curve without an x term): A = X^2,
// B = Y^2, C = B^2, D = 2((X + B)^2 - A - C), E = 3A, X3 = E^2 - 2D, Y3 = E(D - X3) - 8C, Z3 = 2YZ.
// A lane with z = 0 keeps z = 0. r may be a.
template <class F>
TARKEL_IFMA_INLINE void double_(JacobianLanesOver<F>& r, const JacobianLanesOver<F>& a) noexcept {
  F aa, b, c, d, e, t;
  aa.sqr(a.x);
  b.sqr(a.y);
  c.sqr(b);
  d = a.x;
  d.add(b);
  d.sqr(d);
  d.sub(aa);
  d.sub(c);
  d.add(d);  // D
  e = aa;
  e.add(aa);
  e.add(aa);  // E = 3A
  r.z.mul(a.y, a.z);
  r.z.add(r.z);  // Z3 = 2YZ, before Y is overwritten
  t = d;
  t.add(d);    // 2D
  r.x.sqr(e);  // E^2
  r.x.sub(t);  // X3
  d.sub(r.x);  // D - X3
  c.add(c);
  c.add(c);
  c.add(c);  // 8C
  r.y.mul(e, d);
  r.y.sub(c);  // Y3
}

// Sets r = a + b in the lanes of active, with b affine and finite: a lane of a at infinity (its bit in
// infinity) takes b, and leaves infinity; a lane with x(a) = x(b), where the chord fails (a = b or
// a = -b), gets its bit set in special and an unspecified value. Other lanes are unchanged. r may be a.
template <class F>
TARKEL_IFMA_INLINE void addAffine(JacobianLanesOver<F>& r, const JacobianLanesOver<F>& a,
                                  const AffineLanesOver<F>& b, unsigned active, unsigned& infinity,
                                  unsigned& special) noexcept {
  F z1z1, u2, s2, h, rr, hh, hhh, v, x3, y3, z3, t;
  z1z1.sqr(a.z);
  u2.mul(b.x, z1z1);
  s2.mul(b.y, z1z1);
  s2.mul(s2, a.z);
  h = u2;
  h.sub(a.x);  // H = U2 - U1
  rr = s2;
  rr.sub(a.y);  // R = S2 - S1
  const unsigned finite = active & ~infinity;
  special |= h.isZeroMask() & finite;
  hh.sqr(h);
  hhh.mul(h, hh);
  v.mul(a.x, hh);
  x3.sqr(rr);
  x3.sub(hhh);
  x3.sub(v);
  x3.sub(v);  // X3 = R^2 - H^3 - 2V
  y3 = v;
  y3.sub(x3);
  y3.mul(y3, rr);
  t.mul(a.y, hhh);
  y3.sub(t);  // Y3 = R(V - X3) - S1*H^3
  z3.mul(a.z, h);
  r.x = a.x;
  r.y = a.y;
  r.z = a.z;
  r.x.select(x3, finite);
  r.y.select(y3, finite);
  r.z.select(z3, finite);
  const unsigned first = active & infinity;
  F one;
  one.setInt(1);
  r.x.select(b.x, first);
  r.y.select(b.y, first);
  r.z.select(one, first);
  infinity &= ~active;
}

}  // namespace lanes
}  // namespace tarkel

#endif  // TARKEL_HAVE_FIELD_IFMA
