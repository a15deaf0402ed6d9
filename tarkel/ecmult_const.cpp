#include <tarkel/ecmult_const.hpp>

#include <array>

namespace tarkel {
namespace {

// Signed fixed windows of 5 bits. Every digit is odd, in [-31, 31], so a table of the 16 odd multiples
// a, 3a, ..., 31a serves all of them, and the sign of a digit is a negation under a mask.
constexpr unsigned windowBits = 5;
constexpr unsigned tableSize = 1U << (windowBits - 1);
// An odd k below 2^256 has 52 digits; the top one is always 1 (see windowOf).
constexpr unsigned digitCount = 52;

using Table = std::array<GroupElementAffine, tableSize>;

// The odd multiples (2i + 1)a sharing one z. They are held as affine points of the isomorphic curve
// y^2 = x^3 + 7z^6, reached by (x, y) -> (x*z^2, y*z^3): doubling and addition there are the same
// formulas, and a Jacobian (X, Y, Z) there is the point (X, Y, Z*z) of the curve.
struct OddMultiples {
  Table entry;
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
}

// Sets r = d*table[0] for the odd digit d = 2e - 31 of the window e in [0, 31]. The entry |d| =
// 2*index + 1 is read under masks from every slot, and the sign is a masked negation, so neither an
// address nor a branch depends on e. Result magnitudes 1 and 2 whatever e is.
void lookup(GroupElementAffine& r, const Table& table, std::uint64_t e) {
  const std::uint64_t negative = 1 ^ (e >> 4);                   // d < 0 exactly when e < 16
  const std::uint64_t index = (e ^ maskFromBit(negative)) & 15;  // 15 - e when negative, else e - 16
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
  const std::uint64_t mask = maskFromBit(negative);
  for (int l = 0; l < 5; ++l) r.y.n[l] ^= mask & (r.y.n[l] ^ negY.n[l]);
  r.y.magnitude = 2;
  r.infinity = false;
  negY.clear();
}

// The window e_i, i < 51, of the recoding of an odd k below 2^256. With E = (k + 2^260 - 1)/2 =
// (k >> 1) + 2^259 and e_i its 5-bit windows, k = 2E - 2^260 + 1 = sum (2e_i - 31)*2^(5i): every digit
// odd and in [-31, 31]. Below bit 255 E has the bits of k >> 1, so e_i is bits 5i+1 .. 5i+5 of k; the
// top window e_51 holds only bit 259, so the top digit is 1.
std::uint64_t windowOf(const Scalar& kOdd, unsigned i) {
  return kOdd.getBits(windowBits * i + 1, windowBits);
}

// n - k as 256 limbs, also for k = 0 (where it is n itself, which Scalar::negate would not give).
Scalar orderMinus(const Scalar& k) noexcept {
  constexpr std::array<std::uint64_t, 4> order{scalarN0, scalarN1, scalarN2, scalarN3};
  Scalar r;
  std::uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) {
    const NativeU128 t = static_cast<NativeU128>(order[i]) - k.d[i] - borrow;
    r.d[i] = low64(t);
    borrow = static_cast<std::uint64_t>(t >> 127);
  }
  return r;
}

}  // namespace

// Fixed schedule: 255 doublings and 51 additions of table entries, whatever k is. All digits are odd,
// so an even k is replaced by the odd n - k and the product negated at the end: (n - k)a = -ka. k = 0
// thus runs as k = n, whose last addition meets a = -b; the addition handles it, and every partial sum
// before it lies strictly between 0 and n, away from both exceptional cases.
void ecmultConst(GroupElementJacobian& r, const GroupElementAffine& a, const Scalar& k) {
  if (a.infinity) {
    r.setInfinity();
    return;
  }
  OddMultiples table;
  buildOddMultiples(table, a);

  const std::uint64_t even = 1 ^ (k.d[0] & 1);
  Scalar kOdd = k;
  Scalar kNeg = orderMinus(k);
  kOdd.cmov(kNeg, static_cast<std::int64_t>(even));

  GroupElementJacobian acc;
  acc.setGE(table.entry[0]);  // the top digit, 1
  GroupElementAffine b;
  for (unsigned i = digitCount - 1; i-- > 0;) {
    for (unsigned w = 0; w < windowBits; ++w) acc.double_(acc);
    const std::uint64_t e = windowOf(kOdd, i);
    lookup(b, table.entry, e);
    acc.addGeConst(acc, b);
  }

  // Undo the replacement of an even k, by mask; both choices get the same bookkeeping.
  FieldElement negY;
  negY.negate(acc.y, acc.y.magnitude);
  const std::uint64_t mask = maskFromBit(even);
  for (int l = 0; l < 5; ++l) acc.y.n[l] ^= mask & (acc.y.n[l] ^ negY.n[l]);
  acc.y.magnitude = negY.magnitude;
  acc.y.normalized = false;

  r.x = acc.x;
  r.y = acc.y;
  r.z.mul(acc.z, table.z);
  r.infinity = acc.infinity;

  kOdd.clear();
  kNeg.clear();
  acc.clear();
  negY.clear();
  b.x.clear();
  b.y.clear();
}

}  // namespace tarkel
