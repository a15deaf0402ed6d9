#include <tarkel/ecmult_const.hpp>

#include <array>

#include <tarkel/ecmult.hpp>

namespace tarkel {
namespace {

// Signed fixed windows of 5 bits. Every digit is odd, in [-31, 31], so a table of the 16 odd multiples
// a, 3a, ..., 31a serves all of them, and the sign of a digit is a negation under a mask.
constexpr unsigned windowBits = 5;
constexpr unsigned tableSize = 1U << (windowBits - 1);
// An odd value below 2^128 has 26 digits (see windowOf).
constexpr unsigned digitCount = 26;

using Table = std::array<GroupElementAffine, tableSize>;

// The odd multiples (2i + 1)a and lambda*(2i + 1)a, sharing one z. They are held as affine points of
// the isomorphic curve y^2 = x^3 + 7z^6, reached by (x, y) -> (x*z^2, y*z^3): doubling and addition
// there are the same formulas, and a Jacobian (X, Y, Z) there is the point (X, Y, Z*z) of the curve.
struct OddMultiples {
  Table entry;
  Table lambdaEntry;
  FieldElement z;
};

// Mixed addition (madd) of a Jacobian a = (X1, Y1, Z1) and an affine b = (x2, y2), variable time:
// U2 = x2*Z1^2, S2 = y2*Z1^3, H = U2 - X1, R = S2 - Y1,
// X3 = R^2 - H^3 - 2*X1*H^2, Y3 = R*(X1*H^2 - X3) - Y1*H^3, Z3 = Z1*H.
// Sets zr = H, the ratio Z3/Z1. Used only for the sums (2i - 1)a + 2a of the table, which for a point
// of order n never meet a = b, a = -b or infinity, so no case is tested. r may be a.
void addAffineVar(GroupElementJacobian& r, const GroupElementJacobian& a, const GroupElementAffine& b,
                  FieldElement& zr) {
  FieldElement zz, u2, s2;
  zz.sqr(a.z);
  u2.mul(b.x, zz);  // U2
  s2.mul(b.y, zz);
  s2.mul(s2, a.z);  // S2
  FieldElement h = u2, rr = s2;
  h.sub(a.x);   // H
  rr.sub(a.y);  // R
  FieldElement hh, hhh, v;
  hh.sqr(h);
  hhh.mul(h, hh);  // H^3
  v.mul(a.x, hh);  // X1*H^2
  FieldElement x3, y3, t;
  x3.sqr(rr);
  x3.sub(hhh);
  x3.sub(v);
  x3.sub(v);  // X3
  y3 = v;
  y3.sub(x3);
  y3.mul(y3, rr);
  t.mul(a.y, hhh);
  y3.sub(t);        // Y3
  r.z.mul(a.z, h);  // Z3
  r.x = x3;
  r.y = y3;
  r.infinity = false;
  zr = h;
}

// Builds the odd multiples of a finite a from 2a = (dX, dY, dZ): on the curve of scale dZ, 2a is the
// affine (dX, dY), so every step is a mixed addition. The entries are brought to the last one's z with
// the recorded z ratios, which needs no inversion.
void buildOddMultiples(OddMultiples& t, const GroupElementAffine& a) {
  GroupElementJacobian d;
  d.setGE(a);
  d.double_(d);
  GroupElementAffine dIso;
  dIso.setXY(d.x, d.y);
  FieldElement s2, s3;
  s2.sqr(d.z);
  s3.mul(s2, d.z);

  std::array<GroupElementJacobian, tableSize> j;
  std::array<FieldElement, tableSize> zr;
  j[0].x.mul(a.x, s2);
  j[0].y.mul(a.y, s3);
  j[0].z = FieldElementOne;
  j[0].infinity = false;
  for (unsigned i = 1; i < tableSize; ++i) addAffineVar(j[i], j[i - 1], dIso, zr[i]);

  // Entry i is scaled by f = Z15/Zi = zr[i+1]*...*zr[15]: x by f^2, y by f^3.
  FieldElement f = FieldElementOne;
  for (unsigned i = tableSize; i-- > 0;) {
    FieldElement f2, f3;
    f2.sqr(f);
    f3.mul(f2, f);
    t.entry[i].x.mul(j[i].x, f2);
    t.entry[i].y.mul(j[i].y, f3);
    t.entry[i].infinity = false;
    if (i > 0) f.mul(f, zr[i]);
  }
  t.z.mul(j[tableSize - 1].z, d.z);

  // lambda*(x, y) = (beta*x, y), on the isomorphic curve as well.
  for (unsigned i = 0; i < tableSize; ++i) {
    t.lambdaEntry[i].x.mul(t.entry[i].x, fieldBeta);
    t.lambdaEntry[i].y = t.entry[i].y;
    t.lambdaEntry[i].infinity = false;
  }
}

// Sets r = d*table[0] for the odd digit d = 2e - 31 of the window e in [0, 31], negated when flip is 1.
// The entry |d| = 2*index + 1 is read under masks from every slot and the sign is a masked negation,
// so neither an address nor a branch depends on e or flip. Result magnitudes 1 and 2 whatever they are.
void lookup(GroupElementAffine& r, const Table& table, std::uint64_t e, std::uint64_t flip) {
  const std::uint64_t negativeDigit = 1 ^ (e >> 4);                   // d < 0 exactly when e < 16
  const std::uint64_t index = (e ^ maskFromBit(negativeDigit)) & 15;  // 15 - e when d < 0, else e - 16
  r.x.n = {};
  r.y.n = {};
  for (std::uint64_t i = 0; i < tableSize; ++i) {
    const std::uint64_t mask = maskFromBit(isZeroBit(i ^ index));
    for (int l = 0; l < 5; ++l) {
      r.x.n[l] |= mask & table[i].x.n[l];
      r.y.n[l] |= mask & table[i].y.n[l];
    }
  }
  r.x.magnitude = 1;
  r.x.normalized = false;
  r.y.magnitude = 1;
  r.y.normalized = false;
  FieldElement negY;
  negY.negate(r.y, 1);
  const std::uint64_t mask = maskFromBit(negativeDigit ^ flip);
  for (int l = 0; l < 5; ++l) r.y.n[l] ^= mask & (r.y.n[l] ^ negY.n[l]);
  r.y.magnitude = 2;
  r.infinity = false;
  negY.clear();
}

// One half k_i of the split, as an odd value below 2^128 and the two facts that lead back to k_i:
// k_i = -v when negative, else v, and v is one more than |k_i| when even.
struct Half {
  Scalar v;
  std::uint64_t negative = 0;
  std::uint64_t even = 0;
};

// r is below 2^128 or above n - 2^128 (splitLambda); the latter stands for r - n. Branch-free.
Half makeHalf(const Scalar& r) {
  Half h;
  h.negative = 1 ^ isZeroBit(r.d[2] | r.d[3]);
  Scalar minus;
  minus.negate(r);
  h.v = r;
  h.v.cmov(minus, static_cast<std::int64_t>(h.negative));
  h.even = 1 ^ (h.v.d[0] & 1);
  h.v.d[0] |= 1;  // + 1 when even
  minus.clear();
  return h;
}

// The window e_i of the recoding of an odd v below 2^128. With E = (v + 2^130 - 1)/2 = (v >> 1) + 2^129
// and e_i its 5-bit windows, v = 2E - 2^130 + 1 = sum (2e_i - 31)*2^(5i) over i < 26: every digit odd
// and in [-31, 31]. Below bit 129 E has the bits of v >> 1, so e_i is bits 5i+1 .. 5i+5 of v, and the
// top window is bits 126 .. 129 of v plus 16.
std::uint64_t windowOf(const Scalar& v, unsigned i) {
  if (i == digitCount - 1) return v.getBits(windowBits * i + 1, windowBits - 1) | 16;
  return v.getBits(windowBits * i + 1, windowBits);
}

}  // namespace

// k = k1 + k2*lambda with |k1|, |k2| < 2^128 (splitLambda), so ka = k1*a + k2*(lambda*a) takes 125
// doublings and 52 additions of table entries, plus two corrections, whatever k is. All digits are
// odd, so an even |k_i| runs as |k_i| + 1 and a (or lambda*a) is taken off again at the end by a
// masked addition. Every addition is the complete one: the accumulator starts at infinity, k = 0 ends
// in a + (-a), and no case analysis of the other partial sums is needed for the result to be right.
void ecmultConst(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& k) {
  if (a.infinity) {
    r.setInfinity();
    return;
  }
  OddMultiples table;
  buildOddMultiples(table, a);

  Scalar r1, r2;
  Scalar::splitLambda(r1, r2, k);
  Half h1 = makeHalf(r1);
  Half h2 = makeHalf(r2);

  GroupElementJacobian acc;
  acc.setInfinity();
  GroupElementAffine b;
  for (unsigned i = digitCount; i-- > 0;) {
    if (i < digitCount - 1) {
      for (unsigned w = 0; w < windowBits; ++w) acc.double_(acc);
    }
    lookup(b, table.entry, windowOf(h1.v, i), h1.negative);
    acc.addGeConst(acc, b);
    lookup(b, table.lambdaEntry, windowOf(h2.v, i), h2.negative);
    acc.addGeConst(acc, b);
  }

  // Take off sign*a and sign*(lambda*a) where |k_i| was even: the digit 1 (window 16), negated unless
  // k_i was negative.
  GroupElementJacobian corrected;
  lookup(b, table.entry, 16, 1 ^ h1.negative);
  corrected.addGeConst(acc, b);
  acc.cmov(corrected, h1.even);
  lookup(b, table.lambdaEntry, 16, 1 ^ h2.negative);
  corrected.addGeConst(acc, b);
  acc.cmov(corrected, h2.even);

  r.x = acc.x;
  r.y = acc.y;
  r.z.mul(acc.z, table.z);
  r.infinity = acc.infinity;

  r1.clear();
  r2.clear();
  h1.v.clear();
  h2.v.clear();
  memclear(&h1, sizeof h1);
  memclear(&h2, sizeof h2);
  acc.clear();
  corrected.clear();
  b.x.clear();
  b.y.clear();
}

}  // namespace tarkel
