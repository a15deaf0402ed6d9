// SPDX-License-Identifier: MIT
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

// The limbs of x then y of each entry, all of magnitude 1: flat rows, so that reading every row under
// a mask is a run of wide loads and ands.
using Table = std::array<std::array<std::uint64_t, 10>, tableSize>;

// The odd multiples (2i + 1)a and lambda*(2i + 1)a, sharing one z. They are held as affine points of
// the isomorphic curve y^2 = x^3 + 7z^6, reached by (x, y) -> (x*z^2, y*z^3): doubling and addition
// there are the same formulas, and a Jacobian (X, Y, Z) there is the point (X, Y, Z*z) of the curve.
struct OddMultiples {
  Table entry;
  Table lambdaEntry;
  FieldElement z;
};

// Addition of two points with the same z (Meloni, "New point addition formulae for ECC applications",
// WAIFI 2007), variable time. For d = (X1, Y1, Z) and t = (X2, Y2, Z):
// A = (X2 - X1)^2, B = X1*A, C = X2*A, D = (Y2 - Y1)^2,
// X3 = D - B - C, Y3 = (Y2 - Y1)*(B - X3) - Y1*(C - B), Z3 = Z*(X2 - X1),
// and d becomes (B, Y1*(C - B), Z3), the same point with the sum's z. Sets r = d + t and zr = Z3/Z; z
// itself is not kept. Used only for the sums (2i - 1)a + 2a of the table, which for a point of order n
// never meet d = t, d = -t or infinity, so no case is tested. r may be t.
void addCoZVar(GroupElementAffine& r, GroupElementAffine& d, const GroupElementAffine& t, FieldElement& zr) {
  FieldElement dx = t.x, dy = t.y;
  dx.sub(d.x);  // X2 - X1
  dy.sub(d.y);  // Y2 - Y1
  FieldElement a, b, c, dd;
  a.sqr(dx);      // A
  b.mul(d.x, a);  // B
  c.mul(t.x, a);  // C
  dd.sqr(dy);     // D
  FieldElement x3 = dd, cMinusB = c, e, y3;
  x3.sub(b);
  x3.sub(c);  // X3
  cMinusB.sub(b);
  e.mul(d.y, cMinusB);  // Y1*(C - B)
  y3 = b;
  y3.sub(x3);
  y3.mul(y3, dy);
  y3.sub(e);  // Y3
  d.x = b;
  d.y = e;
  r.x = x3;
  r.y = y3;
  r.infinity = false;
  zr = dx;
}

void setRow(std::array<std::uint64_t, 10>& row, const FieldElement& x, const FieldElement& y) {
  for (int l = 0; l < 5; ++l) {
    row[l] = x.n[l];
    row[5 + l] = y.n[l];
  }
}

// Sets r to the entry of a row; magnitudes 1.
void setFromRow(GroupElementAffine& r, const std::array<std::uint64_t, 10>& row) {
  for (int l = 0; l < 5; ++l) {
    r.x.n[l] = row[l];
    r.y.n[l] = row[5 + l];
  }
  r.x.magnitude = 1;
  r.x.normalized = false;
  r.y.magnitude = 1;
  r.y.normalized = false;
  r.infinity = false;
}

// Negates r when the lowest bit of flag is 1, by mask; y's magnitude becomes 2 either way. Like the row
// of lookup, the negation is left to registers: the caller wipes the point it ends up in.
void condNegate(GroupElementAffine& r, std::uint64_t flag) {
  FieldElement negY;
  negY.negate(r.y, 1);
  const std::uint64_t mask = maskFromBit(flag);
  for (int l = 0; l < 5; ++l) r.y.n[l] ^= mask & (r.y.n[l] ^ negY.n[l]);
  r.y.magnitude = 2;
}

// Builds the odd multiples of a finite a from 2a = (dX, dY, dZ): on the curve of scale dZ, 2a is the
// affine (dX, dY) and a is (x*dZ^2, y*dZ^3), both with z = 1, so every step is an addition of points
// with the same z. The entries are brought to the last one's z with the recorded z ratios, which needs
// no inversion.
void buildOddMultiples(OddMultiples& t, const GroupElementAffine& a) {
  GroupElementJacobian d;
  d.setGE(a);
  d.double_(d);
  FieldElement s2, s3;
  s2.sqr(d.z);
  s3.mul(s2, d.z);

  // j[i] and twice share the z Z_i = zr[1]*...*zr[i], Z_0 = 1.
  std::array<GroupElementAffine, tableSize> j;
  std::array<FieldElement, tableSize> zr;
  GroupElementAffine twice;
  twice.setXY(d.x, d.y);
  j[0].x.mul(a.x, s2);
  j[0].y.mul(a.y, s3);
  j[0].infinity = false;
  for (unsigned i = 1; i < tableSize; ++i) addCoZVar(j[i], twice, j[i - 1], zr[i]);

  // Entry i is scaled by f = Z15/Zi = zr[i+1]*...*zr[15]: x by f^2, y by f^3.
  FieldElement f = FieldElementOne;
  for (unsigned i = tableSize; i-- > 0;) {
    FieldElement f2, f3;
    f2.sqr(f);
    f3.mul(f2, f);
    FieldElement x, y, betaX;
    x.mul(j[i].x, f2);
    y.mul(j[i].y, f3);
    betaX.mul(x, fieldBeta);  // lambda*(x, y) = (beta*x, y), on the isomorphic curve as well
    setRow(t.entry[i], x, y);
    setRow(t.lambdaEntry[i], betaX, y);
    if (i > 0) f.mul(f, zr[i]);
  }
  t.z.mul(f, d.z);  // f is now Z15
}

// Sets r = d*(table's point) for the odd digit d = 2e - 31 of the window e in [0, 31], negated when
// flip is 1. The entry |d| = 2*index + 1 is read under masks from every slot and the sign is a masked
// negation, so neither an address nor a branch depends on e or flip. Result magnitudes 1 and 2.
void lookup(GroupElementAffine& r, const Table& table, std::uint64_t e, std::uint64_t flip) {
  const std::uint64_t negativeDigit = 1 ^ (e >> 4);                   // d < 0 exactly when e < 16
  const std::uint64_t index = (e ^ maskFromBit(negativeDigit)) & 15;  // 15 - e when d < 0, else e - 16
  std::array<std::uint64_t, 10> row{};
  for (std::uint64_t i = 0; i < tableSize; ++i) {
    const std::uint64_t mask = maskFromBit(isZeroBit(i ^ index));
    for (int l = 0; l < 10; ++l) row[l] |= mask & table[i][l];
  }
#ifdef TARKEL_CTCHECK_CONTROL_LEAK
  // Only in the constant-time checker's control build: the row read at the secret index.
  row = table[index];
#endif
  setFromRow(r, row);
  condNegate(r, negativeDigit ^ flip);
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
// masked addition. Every addition is the complete one, which handles a = b, a = -b and infinity
// without a branch: k = 0 ends in a + (-a) at the second correction, and with it no case analysis of
// the other partial sums is needed for the result to be right.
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
  GroupElementAffine b;
  for (unsigned i = digitCount; i-- > 0;) {
    lookup(b, table.entry, windowOf(h1.v, i), h1.negative);
    if (i == digitCount - 1) {
      acc.setGE(b);
    } else {
      for (unsigned w = 0; w < windowBits; ++w) acc.double_(acc);
      acc.addGeConst(acc, b);
    }
    lookup(b, table.lambdaEntry, windowOf(h2.v, i), h2.negative);
    acc.addGeConst(acc, b);
  }

  // Take off sign*a and sign*(lambda*a) where |k_i| was even: the first entry, negated unless k_i was
  // negative.
  GroupElementJacobian corrected;
  setFromRow(b, table.entry[0]);
  condNegate(b, 1 ^ h1.negative);
  corrected.addGeConst(acc, b);
  acc.cmov(corrected, h1.even);
  setFromRow(b, table.lambdaEntry[0]);
  condNegate(b, 1 ^ h2.negative);
  corrected.addGeConst(acc, b);
  acc.cmov(corrected, h2.even);

  r.x = acc.x;
  r.y = acc.y;
  r.z.mul(acc.z, table.z);
  r.infinity = acc.infinity;

  r1.clear();
  r2.clear();
  memclear(&h1, sizeof h1);
  memclear(&h2, sizeof h2);
  acc.clear();
  corrected.clear();
  b.x.clear();
  b.y.clear();
}

}  // namespace tarkel
