// SPDX-License-Identifier: MIT
#include <tarkel/group.hpp>

#include <algorithm>

#include <tarkel/always_inline.hpp>
#include <tarkel/field_sqrt.hpp>
#include <tarkel/group_formulas.hpp>

namespace tarkel {
namespace points {
namespace {

// The Jacobian addition of Cohen, Miyaji and Ono ("Efficient elliptic curve exponentiation using mixed
// coordinates", ASIACRYPT 1998), for a = (X1, Y1, Z1) and b = (X2, Y2, Z2):
// U1 = X1*Z2^2, U2 = X2*Z1^2, S1 = Y1*Z2^3, S2 = Y2*Z1^3, H = U2 - U1, R = S2 - S1,
// X3 = R^2 - H^3 - 2*U1*H^2, Y3 = R*(U1*H^2 - X3) - S1*H^3, Z3 = Z1*Z2*H.
// The mixed addition (madd) is the same with an affine b, Z2 = 1, so that U1 = X1 and S1 = Y1. The
// steps below are shared by every addition of an affine point, whatever it does with the exceptional
// cases H = 0 (a = b or a = -b) and a at infinity.

// Sets u2 = U2 and s2 = S2: b brought to a's z. Constant time.
template <class F, class J, class A>
TARKEL_ALWAYS_INLINE void maddImage(F& u2, F& s2, const J& a, const A& b) {
  F z1z1;
  z1z1.sqr(a.z);      // Z1^2
  u2.mul(b.x, z1z1);  // U2 = X2*Z1^2
  s2.mul(b.y, z1z1);
  s2.mul(s2, a.z);  // S2 = Y2*Z1^3
}

// Sets h = H and rr = R of the mixed addition. Constant time.
template <class F, class J, class A>
TARKEL_ALWAYS_INLINE void maddDifferences(F& h, F& rr, const J& a, const A& b) {
  maddImage(h, rr, a, b);
  h.sub(a.x);   // H = U2 - U1
  rr.sub(a.y);  // R = S2 - S1
}

// Sets x3 = X3 and y3 = Y3 from U1, S1, H and R, the chord step of both the Jacobian and the mixed
// addition. Constant time. Magnitudes 6 and 3, whatever those of the inputs.
template <class F>
TARKEL_ALWAYS_INLINE void chordXY(F& x3, F& y3, const F& u1, const F& s1, const F& h, const F& rr) {
  F hh, hhh, v, twoV, s1hhh;
  hh.sqr(h);       // H^2
  hhh.mul(h, hh);  // H^3
  v.mul(u1, hh);   // V = U1*H^2
  twoV = v;
  twoV.add(v);  // 2*V
  x3.sqr(rr);
  x3.sub(hhh);
  x3.sub(twoV);  // X3 = R^2 - H^3 - 2*V
  y3 = v;
  y3.sub(x3);
  y3.mul(y3, rr);      // R*(V - X3)
  s1hhh.mul(s1, hhh);  // S1*H^3
  y3.sub(s1hhh);       // Y3 = R*(V - X3) - S1*H^3
}

// Sets r = (X3, Y3, Z3) of the mixed addition from h = H and rr = R, with the infinity flag clear: the
// sum for a finite a and H != 0. Constant time; r may be a. Magnitudes 6, 3, 1; inputs of at most these
// keep H at 8 and R at 5.
template <class F, class J>
TARKEL_ALWAYS_INLINE void maddChord(J& r, const J& a, const F& h, const F& rr) {
  F x3, y3;
  chordXY(x3, y3, a.x, a.y, h, rr);
  r.z.mul(a.z, h);  // Z3 = Z1*H, after the last read of a.x and a.y
  r.x = x3;
  r.y = y3;
  r.infinity = false;
}

// The field elements 0 and 1: the bookkeeping of FieldElementZero and FieldElementOne.
template <class F>
TARKEL_ALWAYS_INLINE F fieldInt(unsigned v) noexcept {
  F r;
  r.setInt(v);
  return r;
}

}  // namespace

template <class J>
void setInfinity(J& r) noexcept {
  using F = FieldOf<J>;
  r.x = fieldInt<F>(0);
  r.y = fieldInt<F>(1);
  r.z = fieldInt<F>(0);
  r.infinity = true;
}

template <class J, class A>
void setGE(J& r, const A& a) noexcept {
  if (a.infinity) {
    setInfinity(r);
    return;
  }
  r.x = a.x;
  r.y = a.y;
  r.z = fieldInt<FieldOf<J>>(1);
  r.infinity = false;
}

// The Jacobian doubling of Cohen, Miyaji and Ono (ASIACRYPT 1998, see maddImage) for a curve without an
// x term, M = 3X^2, S' = 4X*Y^2, X3 = M^2 - 2S', Y3 = M*(S' - X3) - 8Y^4, Z3 = 2Y*Z, with the result
// taken as (X3/4, Y3/8, Z3/2), the same point, which drops the small multiples:
// L = (3/2)X^2, S = Y^2, T = -X*S, X3 = L^2 + 2T, Y3 = -(L*(X3 + T) + S^2), Z3 = Y*Z.
// Each input coordinate is last read before the same output coordinate is written, so r may be a.
template <class J>
void double_(J& r, const J& a) {
  FieldOf<J> l, s, t;
  r.infinity = a.infinity;
  r.z.mul(a.z, a.y);  // Z3 = Y*Z
  s.sqr(a.y);         // S = Y^2
  l.sqr(a.x);         // X^2
  l.mulInt(3);        // 3X^2
  l.half(l);          // L = (3/2)X^2
  t.negate(s, 1);     // -S
  t.mul(t, a.x);      // T = -X*S
  r.x.sqr(l);         // L^2
  r.x.add(t);
  r.x.add(t);          // X3 = L^2 + 2T
  s.sqr(s);            // S^2
  t.add(r.x);          // X3 + T
  r.y.mul(t, l);       // L*(X3 + T)
  r.y.add(s);          // L*(X3 + T) + S^2
  r.y.negate(r.y, 2);  // Y3 = -(L*(X3 + T) + S^2)
}

// The mixed addition, with its exceptional cases decided by branches: H = 0 is a = b (R = 0, the
// doubling) or a = -b (infinity).
template <class J, class A>
void addGeVar(J& r, const J& a, const A& b) {
  if (a.infinity) {
    setGE(r, b);
    return;
  }
  FieldOf<J> h, rr;
  maddDifferences(h, rr, a, b);
  if (h.isZeroValue() != 0) {
    if (rr.isZeroValue() != 0) {
      double_(r, a);
    } else {
      setInfinity(r);
    }
    return;
  }
  maddChord(r, a, h, rr);
}

// Unified mixed addition (Brier and Joye, "Weierstrass elliptic curves and side-channel attacks",
// PKC 2002): one slope for the chord and the tangent, lambda = (x1^2 + x1*x2 + x2^2)/(y1 + y2).
// With a = (X1, Y1, Z1) and b = (x2, y2), so that U1 = X1, U2 = x2*Z1^2, S1 = Y1, S2 = y2*Z1^3:
// T = U1 + U2, M = S1 + S2, R = T^2 - U1*U2, lambda = R/(M*Z1), and from 2y3 = lambda(x1 + x2 - 2x3)
// - (y1 + y2): X3 = R^2 - T*M^2, 2*Y3 = R*(T*M^2 - 2*X3) - M^4, Z3 = M*Z1.
// R = M = 0 with a finite, a = (beta*x2, -y2): there the chord slope (S1 - S2)/((U1 - U2)*Z1) takes
// over, through R' = S1 - S2 and M' = U1 - U2 (not 0), and the last term becomes M*M'^3 = 0.
// M = 0 alone is a = -b: Z3 = 0 and the flag set. Either operand at infinity gives the other, chosen
// by mask like the rest.
template <class J, class A>
void addGeComplete(J& r, const J& a, const A& b, std::uint64_t& faulty) {
  using F = FieldOf<J>;
  F u2, s2;
  maddImage(u2, s2, a, b);  // U2, S2

  F t = a.x, m = a.y, rr, u1u2;
  t.add(u2);  // T = U1 + U2
  m.add(s2);  // M = S1 + S2
  rr.sqr(t);
  u1u2.mul(a.x, u2);
  rr.sub(u1u2);  // R = T^2 - U1*U2

  const std::uint64_t mZero = m.isZeroValue();
  const std::uint64_t rZero = rr.isZeroValue();
  const std::uint64_t degenerate = mZero & rZero;
  F mAlt = a.x, rAlt = a.y;
  mAlt.sub(u2);  // M' = U1 - U2
  rAlt.sub(s2);  // R' = S1 - S2
  // For points of the curve, M = 0 leaves R != 0 exactly when U1 = U2 (a = -b; no point has x = 0):
  // the case read a second time from other values, so that one faulted value cannot choose a = -b.
  const std::uint64_t oppositeAlt = mZero & mAlt.isZeroValue();
  m.cmovWiden(mAlt, degenerate);
  rr.cmovWiden(rAlt, degenerate);

  F mm, q, last;
  mm.sqr(m);     // M^2
  q.mul(t, mm);  // Q = T*M^2
  last.sqr(mm);  // M^4, or 0 when M' stands in for M
  last.cmovWiden(fieldInt<F>(0), degenerate);

  F x3, y3, z3, twoX3;
  x3.sqr(rr);
  x3.sub(q);  // X3 = R^2 - Q
  twoX3 = x3;
  twoX3.add(x3);
  y3 = q;
  y3.sub(twoX3);
  y3.mul(y3, rr);
  y3.sub(last);
  y3.half(y3);     // Y3 = (R*(Q - 2*X3) - M^4)/2
  z3.mul(m, a.z);  // Z3 = M*Z1

  const std::uint64_t opposite = mZero & (1 ^ rZero);
  bool inf = opposite != 0;
  // a at infinity: the sum is b, with z = 1.
  const auto aInfinity = static_cast<std::uint64_t>(a.infinity);
  x3.cmovWiden(b.x, aInfinity);
  y3.cmovWiden(b.y, aInfinity);
  z3.cmovWiden(fieldInt<F>(1), aInfinity);
  tarkel::cmov(inf, b.infinity, aInfinity);
  // b at infinity: the sum is a.
  const auto bInfinity = static_cast<std::uint64_t>(b.infinity);
  x3.cmovWiden(a.x, bInfinity);
  y3.cmovWiden(a.y, bInfinity);
  z3.cmovWiden(a.z, bInfinity);
  tarkel::cmov(inf, a.infinity, bInfinity);
  // An operand at infinity has no coordinates to read the case from.
  faulty |= (opposite ^ oppositeAlt) & (1 ^ aInfinity) & (1 ^ bInfinity);

  r.x = x3;
  r.y = y3;
  r.z = z3;
  r.infinity = inf;
}

template <class J, class A>
void addGeComplete(J& r, const J& a, const A& b) {
  std::uint64_t unused = 0;
  addGeComplete(r, a, b, unused);
}

// The mixed addition without its exceptional cases: H = 0 never occurs for the pairs the caller passes.
template <class J, class A>
void addGeIncomplete(J& r, const J& a, const A& b) {
  FieldOf<J> h, rr;
  maddDifferences(h, rr, a, b);
  maddChord(r, a, h, rr);
}

template <class F, std::size_t N>
void addGeIncomplete(JacobianLanes<F, N>& r, const JacobianLanes<F, N>& a, const AffineLanes<F, N>& b) {
  FieldLanes<F, N> h, rr;
  maddDifferences(h, rr, a, b);
  maddChord(r, a, h, rr);
}

// The Jacobian addition of maddImage's comment with both z general.
template <class J>
void addIncomplete(J& r, const J& a, const J& b) {
  using F = FieldOf<J>;
  F z1z1, z2z2, u1, u2, s1, s2;
  z1z1.sqr(a.z);
  z2z2.sqr(b.z);
  u1.mul(a.x, z2z2);  // U1 = X1*Z2^2
  u2.mul(b.x, z1z1);  // U2 = X2*Z1^2
  s1.mul(a.y, z2z2);
  s1.mul(s1, b.z);  // S1 = Y1*Z2^3
  s2.mul(b.y, z1z1);
  s2.mul(s2, a.z);  // S2 = Y2*Z1^3
  F h = u2, rr = s2;
  h.sub(u1);   // H = U2 - U1
  rr.sub(s1);  // R = S2 - S1
  F x3, y3, z3;
  chordXY(x3, y3, u1, s1, h, rr);
  z3.mul(a.z, b.z);
  z3.mul(z3, h);  // Z3 = Z1*Z2*H
  r.x = x3;
  r.y = y3;
  r.z = z3;
  r.infinity = false;
}

template <class J>
void cmov(J& r, const J& a, std::uint64_t flag) noexcept {
  r.x.cmovWiden(a.x, flag);
  r.y.cmovWiden(a.y, flag);
  r.z.cmovWiden(a.z, flag);
  tarkel::cmov(r.infinity, a.infinity, flag);
}

// Sets y to a^((p+1)/4) lane by lane, the chains side by side, and found[i] to whether y[i] is a square
// root of a[i]: exactly when a[i] is a square. Variable time.
template <class F, std::size_t N>
void sqrtLanesFound(FieldLanes<F, N>& y, std::span<bool, N> found, const FieldLanes<F, N>& a) noexcept {
  sqrtPower(y, a);
  for (std::size_t i = 0; i < N; ++i) {
    F check, want = a.lane[i];
    check.sqr(y.lane[i]);
    check.normalize();
    want.normalize();
    found[i] = check.equal(want);
  }
}

template <class F, std::size_t N>
void liftXLanesVar(std::span<FieldElement, N> roots, std::span<bool, N> found,
                   std::span<const FieldElement, N> xs, bool odd) noexcept {
  FieldLanes<F, N> y2, y;
  for (std::size_t i = 0; i < N; ++i) {
    F x, x2;
    convert(x, xs[i]);
    x2.sqr(x);
    y2.lane[i].mul(x2, x);
    y2.lane[i].add(fieldInt<F>(7));  // x^3 + 7
  }
  sqrtLanesFound(y, found, y2);
  for (std::size_t i = 0; i < N; ++i) {
    if (!found[i]) continue;
    F& root = y.lane[i];
    root.normalize();
    if (root.isOdd() != odd) {
      root.negate(root, 1);
      root.normalize();
    }
    convert(roots[i], root);
  }
}

template <class F>
bool liftXVar(FieldElement& root, const FieldElement& x, bool odd) noexcept {
  std::array<bool, 1> found;
  liftXLanesVar<F, 1>(std::span<FieldElement, 1>(&root, 1), found, std::span<const FieldElement, 1>(&x, 1),
                      odd);
  return found[0];
}

// Every formula, built for the points over the field type F.
#define TARKEL_POINT_FORMULAS(F)                                                                            \
  template void setInfinity(JacobianOver<F>&) noexcept;                                                     \
  template void setGE(JacobianOver<F>&, const AffineOver<F>&) noexcept;                                     \
  template void double_(JacobianOver<F>&, const JacobianOver<F>&);                                          \
  template void addGeVar(JacobianOver<F>&, const JacobianOver<F>&, const AffineOver<F>&);                   \
  template void addGeComplete(JacobianOver<F>&, const JacobianOver<F>&, const AffineOver<F>&);              \
  template void addGeComplete(JacobianOver<F>&, const JacobianOver<F>&, const AffineOver<F>&,               \
                              std::uint64_t&);                                                              \
  template void addGeIncomplete(JacobianOver<F>&, const JacobianOver<F>&, const AffineOver<F>&);            \
  template void addGeIncomplete(JacobianLanes<F, ecmultGenLanes>&, const JacobianLanes<F, ecmultGenLanes>&, \
                                const AffineLanes<F, ecmultGenLanes>&);                                     \
  template void addIncomplete(JacobianOver<F>&, const JacobianOver<F>&, const JacobianOver<F>&);            \
  template void cmov(JacobianOver<F>&, const JacobianOver<F>&, std::uint64_t) noexcept;                     \
  template bool liftXVar<F>(FieldElement&, const FieldElement&, bool) noexcept;                             \
  template void liftXLanesVar<F, liftXLanes>(std::span<FieldElement, liftXLanes>,                           \
                                             std::span<bool, liftXLanes>,                                   \
                                             std::span<const FieldElement, liftXLanes>, bool) noexcept;
TARKEL_POINT_FORMULAS(FieldElement)
#if TARKEL_HAVE_FIELD_4X64
TARKEL_POINT_FORMULAS(FieldElement4x64)
#endif
#undef TARKEL_POINT_FORMULAS

}  // namespace points

namespace {

// a + b through the affine forms, for finite records of which one has z = 0 and so stands for (0, 0),
// the inverse of 0 being 0: equal forms double a, opposite ones give infinity, any other pair takes
// the chord lambda = (y2 - y1)/(x2 - x1), x3 = lambda^2 - x1 - x2, y3 = lambda*(x1 - x3) - y1, z3 = 1.
void addThroughAffine(GroupElementJacobian& r, const GroupElementJacobian& a, const GroupElementJacobian& b) {
  GroupElementAffine aAff, bAff, negB;
  aAff.setGEJ(a);
  bAff.setGEJ(b);
  if (aAff.equal(bAff)) {
    r.double_(a);
    return;
  }
  negB.negate(bAff);
  if (aAff.equal(negB)) {
    r.setInfinity();
    return;
  }
  FieldElement dx = bAff.x, dy = bAff.y, dxInv, lambda;
  dx.sub(aAff.x);
  dy.sub(aAff.y);
  dxInv.inv(dx);
  lambda.mul(dy, dxInv);
  FieldElement x3, y3, temp = aAff.x;
  x3.sqr(lambda);
  x3.sub(aAff.x);
  x3.sub(bAff.x);
  temp.sub(x3);
  y3.mul(lambda, temp);
  y3.sub(aAff.y);
  GroupElementAffine rAff;
  rAff.setXY(x3, y3);
  r.setGE(rAff);
}

}  // namespace

void GroupElementAffine::setXY(const FieldElement& xIn, const FieldElement& yIn) noexcept {
  x = xIn;
  y = yIn;
  infinity = false;
}

// The square root runs over the engines' field: parsing a compressed key is mostly this root.
bool GroupElementAffine::setXOVar(const FieldElement& xIn, bool odd) noexcept {
  FieldElement root;
  if (!overField(engineField(), [&]<class F>() { return points::liftXVar<F>(root, xIn, odd); })) return false;
  setXY(xIn, root);
  return true;
}

// Over the engines' field, as setXOVar; a short last group is padded with x = 0, whose lane is dropped.
void setXOAllVar(std::span<GroupElementAffine> r, std::span<bool> found, std::span<const FieldElement> xs,
                 bool odd) {
  if (r.size() != xs.size() || found.size() != xs.size()) raiseFatal("lift spans of unequal lengths");
  overField(engineField(), [&]<class F>() {
    for (std::size_t at = 0; at < xs.size(); at += liftXLanes) {
      const std::size_t count = std::min(liftXLanes, xs.size() - at);
      std::array<FieldElement, liftXLanes> lanes{}, roots;
      std::array<bool, liftXLanes> lifted;
      std::copy_n(xs.begin() + static_cast<std::ptrdiff_t>(at), count, lanes.begin());
      points::liftXLanesVar<F, liftXLanes>(roots, lifted, lanes, odd);
      for (std::size_t k = 0; k < count; ++k) {
        found[at + k] = lifted[k];
        if (lifted[k]) r[at + k].setXY(xs[at + k], roots[k]);
      }
    }
  });
}

namespace {

template <class F, std::size_t N>
void sqrtLanesVar(std::span<FieldElement> roots, std::span<bool> found, std::span<const FieldElement> a) {
  FieldLanes<F, N> in, out;
  for (std::size_t i = 0; i < N; ++i) {
    FieldElement value = a[i];
    value.normalize();
    convert(in.lane[i], value);
  }
  std::array<bool, N> lifted;
  points::sqrtLanesFound(out, std::span(lifted), in);
  for (std::size_t i = 0; i < N; ++i) {
    found[i] = lifted[i];
    F root = out.lane[i];
    root.normalize();
    convert(roots[i], root);
  }
}

}  // namespace

void sqrtAllVar(std::span<FieldElement> roots, std::span<bool> found, std::span<const FieldElement> a) {
  if (roots.size() != a.size() || found.size() != a.size() || a.empty() || a.size() > liftXLanes) {
    raiseFatal("square root spans of unequal lengths");
  }
  overField(engineField(), [&]<class F>() {
    switch (a.size()) {
      case 1:
        return sqrtLanesVar<F, 1>(roots, found, a);
      case 2:
        return sqrtLanesVar<F, 2>(roots, found, a);
      case 3:
        return sqrtLanesVar<F, 3>(roots, found, a);
      default:
        return sqrtLanesVar<F, liftXLanes>(roots, found, a);
    }
  });
}

void GroupElementAffine::setInfinity() noexcept {
  x = FieldElementZero;
  y = FieldElementZero;
  infinity = true;
}

bool GroupElementAffine::isValid() const noexcept {
  if (infinity) return true;
  FieldElement xNorm = x, yNorm = y;
  xNorm.normalize();
  yNorm.normalize();
  FieldElement lhs, x2, rhs;
  lhs.sqr(yNorm);  // y^2
  x2.sqr(xNorm);
  rhs.mul(x2, xNorm);  // x^3
  FieldElement seven;
  seven.setInt(7);
  rhs.add(seven);  // x^3 + 7
  lhs.normalize();
  rhs.normalize();
  return lhs.equal(rhs);
}

void GroupElementAffine::negate(const GroupElementAffine& a) {
  if (a.infinity) {
    setInfinity();
    return;
  }
  x = a.x;
  y.negate(a.y, a.y.magnitude);
  infinity = false;
}

bool GroupElementAffine::equal(const GroupElementAffine& a) const noexcept {
  if (infinity || a.infinity) return infinity && a.infinity;
  GroupElementAffine rNorm = *this, aNorm = a;
  rNorm.x.normalize();
  rNorm.y.normalize();
  aNorm.x.normalize();
  aNorm.y.normalize();
  return rNorm.x.equal(aNorm.x) && rNorm.y.equal(aNorm.y);
}

void GroupElementAffine::setGEJ(const GroupElementJacobian& a) noexcept {
  if (a.infinity) {
    setInfinity();
    return;
  }
  GroupElementJacobian aCopy = a;
  infinity = false;
  aCopy.z.inv(aCopy.z);
  FieldElement z2, z3;
  z2.sqr(aCopy.z);      // z^-2
  z3.mul(aCopy.z, z2);  // z^-3
  aCopy.x.mul(aCopy.x, z2);
  aCopy.y.mul(aCopy.y, z3);
  x = aCopy.x;
  y = aCopy.y;
  // The Jacobian form of a key's point says more about the secret than the affine point does.
  aCopy.clear();
  z2.clear();
  z3.clear();
}

void GroupElementAffine::setGEJVar(const GroupElementJacobian& a) noexcept {
  if (a.infinity) {
    setInfinity();
    return;
  }
  FieldElement zInv, z2, z3;
  zInv.invVar(a.z);
  z2.sqr(zInv);      // z^-2
  z3.mul(zInv, z2);  // z^-3
  x.mul(a.x, z2);
  y.mul(a.y, z3);
  infinity = false;
}

void GroupElementAffine::toStorage(GroupElementStorage& s) const noexcept {
  if (infinity) {
    s.x.fill(0);
    s.y.fill(0);
    return;
  }
  x.getB32(s.x);
  y.getB32(s.y);
}

void GroupElementAffine::fromStorage(const GroupElementStorage& s) noexcept {
  const auto nonZero = [](std::uint8_t b) { return b != 0; };
  if (std::none_of(s.x.begin(), s.x.end(), nonZero) && std::none_of(s.y.begin(), s.y.end(), nonZero)) {
    setInfinity();
    return;
  }
  (void)x.setB32(s.x);
  (void)y.setB32(s.y);
  infinity = false;
}

void GroupElementAffine::toBytes(std::span<std::uint8_t> buf) const {
  if (buf.size() < 64) raiseFatal("buffer too small for group element");
  if (infinity) {
    std::fill_n(buf.begin(), 64, std::uint8_t{0});
    return;
  }
  x.getB32(buf.subspan(0, 32));
  y.getB32(buf.subspan(32, 32));
}

void GroupElementAffine::fromBytes(std::span<const std::uint8_t> buf) {
  if (buf.size() < 64) raiseFatal("buffer too small for group element");
  if (std::all_of(buf.begin(), buf.begin() + 64, [](std::uint8_t b) { return b == 0; })) {
    setInfinity();
    return;
  }
  (void)x.setB32(buf.subspan(0, 32));
  (void)y.setB32(buf.subspan(32, 32));
  infinity = false;
}

void GroupElementJacobian::setInfinity() noexcept { points::setInfinity(*this); }

void GroupElementJacobian::setGE(const GroupElementAffine& a) noexcept { points::setGE(*this, a); }

void GroupElementJacobian::clear() noexcept {
  x.clear();
  y.clear();
  z.clear();
  infinity = true;
}

void GroupElementJacobian::double_(const GroupElementJacobian& a) { points::double_(*this, a); }

namespace {

// U1, S1, H = U2 - U1 and R = S2 - S1 of the Jacobian addition of Cohen, Miyaji and Ono (see maddImage)
// for finite a and b, with S2 for the test of a = -b. Constant time.
TARKEL_ALWAYS_INLINE void jacobianDifferences(FieldElement& u1, FieldElement& s1, FieldElement& s2,
                                              FieldElement& h, FieldElement& rr,
                                              const GroupElementJacobian& a, const GroupElementJacobian& b) {
  FieldElement z1z1, z2z2, u2;
  z1z1.sqr(a.z);      // Z1^2
  z2z2.sqr(b.z);      // Z2^2
  u1.mul(a.x, z2z2);  // U1 = X1*Z2^2
  u2.mul(b.x, z1z1);  // U2 = X2*Z1^2
  s1.mul(a.y, z2z2);
  s1.mul(s1, b.z);  // S1 = Y1*Z2^3
  s2.mul(b.y, z1z1);
  s2.mul(s2, a.z);  // S2 = Y2*Z1^3
  h = u2;
  h.sub(u1);  // H = U2 - U1
  rr = s2;
  rr.sub(s1);  // R = S2 - S1
}

// Sets r = (X3, Y3, Z3 = Z1*Z2*H) from the differences, the infinity flag clear. r may be a or b.
TARKEL_ALWAYS_INLINE void jacobianChord(GroupElementJacobian& r, const GroupElementJacobian& a,
                                        const GroupElementJacobian& b, const FieldElement& u1,
                                        const FieldElement& s1, const FieldElement& h,
                                        const FieldElement& rr) {
  FieldElement x3, y3, z3;
  points::chordXY(x3, y3, u1, s1, h, rr);
  z3.mul(a.z, b.z);
  z3.mul(z3, h);  // Z3 = Z1*Z2*H
  r.x = x3;
  r.y = y3;
  r.z = z3;
  r.infinity = false;
}

// The Jacobian addition for any records, the exceptional cases told apart by branches. Returns true
// when r holds the chord sum (magnitudes 6, 3, 1), false when an exceptional case has set r to the sum
// in its own form. r may be a or b.
bool addAnyChordVar(GroupElementJacobian& r, const GroupElementJacobian& a, const GroupElementJacobian& b) {
  if (a.infinity) {
    r = b;
    return false;
  }
  if (b.infinity) {
    r = a;
    return false;
  }

  FieldElement u1, s1, s2, h, rr;
  jacobianDifferences(u1, s1, s2, h, rr, a, b);
  if (h.isZeroValue() != 0) {
    // A finite record with z = 0 stands for (0, 0); the tests below hold only for the others.
    if ((a.z.isZeroValue() | b.z.isZeroValue()) != 0) {
      addThroughAffine(r, a, b);
      return false;
    }
    if (rr.isZeroValue() != 0) {
      r.double_(a);
      return false;
    }
    FieldElement ySum = s1;
    ySum.add(s2);
    if (ySum.isZeroValue() != 0) {
      r.setInfinity();
      return false;
    }
    // Same x but unrelated y: only for coordinates off the curve. The chord slope (y2 - y1)/0 is
    // taken as 0, as inverting 0 gives 0: x3 = -x1 - x2, y3 = -y1.
    GroupElementAffine aAff, bAff;
    aAff.setGEJ(a);
    bAff.setGEJ(b);
    r.x.setInt(0);
    r.x.sub(aAff.x);
    r.x.sub(bAff.x);
    r.y.negate(aAff.y, 1);
    r.x.widenMagnitude(5);
    r.y.widenMagnitude(3);
    r.z = FieldElementOne;
    r.infinity = false;
    return false;
  }

  // With H not 0, Z3 is 0 only when a record has z = 0 and so stands for (0, 0).
  if ((a.z.isZeroValue() | b.z.isZeroValue()) != 0) {
    addThroughAffine(r, a, b);
    return false;
  }
  jacobianChord(r, a, b, u1, s1, h, rr);
  return true;
}

}  // namespace

// The chord sum made affine with one inversion.
void GroupElementJacobian::addVar(const GroupElementJacobian& a, const GroupElementJacobian& b) {
  if (!addAnyChordVar(*this, a, b)) return;
  FieldElement zInv, zInv2, zInv3;
  zInv.invVar(z);
  zInv2.sqr(zInv);
  zInv3.mul(zInv2, zInv);
  x.mul(x, zInv2);
  y.mul(y, zInv3);
  // The bounds of the affine chord formula, which these limbs satisfy with room to spare.
  x.widenMagnitude(5);
  y.widenMagnitude(3);
  z = FieldElementOne;
}

// On valid points H = 0 is a = b (R = 0) or a = -b, and the chord's Z3 = Z1*Z2*H is never 0.
void GroupElementJacobian::addJacobianVar(const GroupElementJacobian& a, const GroupElementJacobian& b) {
  if (a.infinity) {
    *this = b;
    return;
  }
  if (b.infinity) {
    *this = a;
    return;
  }
  FieldElement u1, s1, s2, h, rr;
  jacobianDifferences(u1, s1, s2, h, rr, a, b);
  if (h.isZeroValue() != 0) {
    if (rr.isZeroValue() != 0) {
      double_(a);
    } else {
      setInfinity();
    }
    return;
  }
  jacobianChord(*this, a, b, u1, s1, h, rr);
}

bool GroupElementJacobian::xEqualsVar(const FieldElement& v) const noexcept {
  if (infinity) return false;
  FieldElement zz, lhs, xNorm = x;
  zz.sqr(z);
  lhs.mul(v, zz);
  lhs.normalize();
  xNorm.normalize();
  return lhs.equal(xNorm);
}

void GroupElementJacobian::addGeVar(const GroupElementJacobian& a, const GroupElementAffine& b) {
  points::addGeVar(*this, a, b);
}

void GroupElementJacobian::addGeComplete(const GroupElementJacobian& a, const GroupElementAffine& b) {
  points::addGeComplete(*this, a, b);
}

void GroupElementJacobian::addGeIncomplete(const GroupElementJacobian& a, const GroupElementAffine& b) {
  points::addGeIncomplete(*this, a, b);
}

void GroupElementJacobian::cmov(const GroupElementJacobian& a, std::uint64_t flag) noexcept {
  points::cmov(*this, a, flag);
}

}  // namespace tarkel
