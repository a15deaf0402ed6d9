// SPDX-License-Identifier: MIT
// Eight multiplications na*A + ng*G side by side, one in each lane of the 8-lane field: the joint loop
// of ecmult.cpp, split by the endomorphism, with the doublings and additions of all eight lanes in one
// chain of vector operations. The scalars are split and written in windows, and each point's table
// made, lane by lane on the engines' field; only the loop runs in the lanes. Everything here is public
// (verification inputs), so the masks of the lanes steer branches freely.
#include <tarkel/ecmult.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <tarkel/ecmult_common.hpp>
#include <tarkel/group_lanes.hpp>

namespace tarkel {
namespace {

#if TARKEL_HAVE_FIELD_IFMA

// The four halves of a lane's split scalars, in the order of their tables: A, lambda*A, G, lambda*G.
enum Half : std::size_t { halfA, halfLambdaA, halfG, halfLambdaG, halfCount };

// Signed odd windows (oddWindow) rather than NAF, so that every lane adds at the same bits and no lane
// idles in an addition made for another: 4 bits for A, whose tables hold the odd multiples to 15, and
// 11 for G, whose tables hold them to 2047; 132 bits in both, for halves below 2^128 plus one.
inline constexpr unsigned windowA = 4, windowsA = 33, windowG = 11, windowsG = 12, windowBits = 132;
static_assert(windowA * windowsA == windowBits && windowG * windowsG == windowBits);
static_assert(std::size_t{1} << (windowA - 1) == ecmultTableSizeA);
static_assert(std::size_t{1} << (windowG - 1) == ecmultTableSize);

// The digits of one half in every lane: digits[i][l], odd, for bit windowA*i or windowG*i. A lane whose
// half is 0 is not in used; a lane whose half is even has the digits of the half plus 1 and is in
// even, for one more addition of -P (P the half's point, negated for a negative half, as the digits
// are) at the end.
struct HalfDigits {
  std::array<std::array<std::int16_t, fieldLanes>, windowsA> digits{};
  unsigned used = 0, even = 0, negative = 0;
};

// What the lanes of one run read: the digits of each half and each lane's tables of its point.
struct LaneInputs {
  std::array<HalfDigits, halfCount> halves;
  std::array<AffineTableA, fieldLanes> multiples, lambdaMultiples;
};

// What a run gives: the canonical Jacobian coordinates of each lane, the lanes at infinity and the
// lanes that met a special case of the addition.
struct LaneOutputs {
  FieldElement8Storage x, y, z;
  unsigned infinity = 0, special = 0;
};

// Sets lane l of d to the digits of the half h (a residue of splitLambda) in windows of w bits.
template <unsigned w, unsigned count>
void setHalf(HalfDigits& d, std::size_t l, const Scalar& h) {
  const SignedHalf half = signedHalf(h);
  if (half.magnitude.isZero()) return;
  const unsigned bit = 1u << l;
  d.used |= bit;
  if ((half.magnitude.d[0] & 1) == 0) d.even |= bit;
  if (half.negative != 0) d.negative |= bit;
  for (unsigned i = 0; i < count; ++i) {
    int digit = 2 * static_cast<int>(oddWindow<w, count>(half.magnitude, i)) - ((1 << w) - 1);
    if (half.negative != 0) digit = -digit;
    d.digits[i][l] = static_cast<std::int16_t>(digit);
  }
}

// Sets r to the entries e (one for each lane), y negated in the lanes of negative.
TARKEL_IFMA_INLINE void gatherEntries(AffineLanesOver<FieldElement8>& r,
                                      const std::array<const AffinePointStorage*, fieldLanes>& e,
                                      unsigned negative) noexcept {
  const auto base = reinterpret_cast<std::uintptr_t>(e[0]);
  alignas(64) std::array<std::uint64_t, fieldLanes> offsets;
  for (std::size_t l = 0; l < fieldLanes; ++l) offsets[l] = reinterpret_cast<std::uintptr_t>(e[l]) - base;
  const __m512i idx = _mm512_load_si512(offsets.data());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(e[0]);
  r.x.gatherWords(idx, bytes + offsetof(AffinePointStorage, x));
  r.y.gatherWords(idx, bytes + offsetof(AffinePointStorage, y));
  FieldElement8 negated;
  negated.negate(r.y);
  r.y.select(negated, negative);
}

// The table of half k in lane l.
inline const AffinePointStorage* tableOf(const LaneInputs& in, std::size_t k, std::size_t l) noexcept {
  switch (k) {
    case halfA:
      return in.multiples[l].data();
    case halfLambdaA:
      return in.lambdaMultiples[l].data();
    case halfG:
      return ecmultTableG.data();
    default:
      return ecmultTableLambdaG.data();
  }
}

// Two runs of eight lanes in one: the FieldElement16 of in[0] and in[1].
using Lanes = FieldElement16;
using Runs = std::array<LaneInputs, 2>;

// The lanes of both runs that use half k, a bit per lane.
inline unsigned usedOf(const Runs& in, std::size_t k) noexcept {
  return in[0].halves[k].used | in[1].halves[k].used << 8;
}

// Sets entry to the entries of window i of half k in every lane (or the first entry, of digit 1 as if
// for an even half, when even is true), negated as the digits are (as the negative halves are, negated
// once more, for even).
TARKEL_IFMA_INLINE void gatherWindow(AffineLanesOver<Lanes>& entry, const Runs& in, std::size_t k,
                                     std::size_t i, bool even) noexcept {
  for (std::size_t run = 0; run < 2; ++run) {
    const HalfDigits& h = in[run].halves[k];
    std::array<const AffinePointStorage*, fieldLanes> e;
    unsigned negative = 0;
    for (std::size_t l = 0; l < fieldLanes; ++l) {
      const int d = even ? 1 : h.digits[i][l];
      const int magnitude = d < 0 ? -d : d;
      negative |= static_cast<unsigned>(d < 0) << l;
      e[l] = tableOf(in[run], k, l) + (magnitude >> 1);  // (|d| - 1)/2; 0 for an unused lane's digit 0
    }
    if (even) negative = ~h.negative & 0xFF;
    AffineLanesOver<FieldElement8> half;
    gatherEntries(half, e, negative);
    entry.x.h[run] = half.x;
    entry.y.h[run] = half.y;
  }
}

TARKEL_IFMA_TARGET void multiplyLanes(std::array<LaneOutputs, 2>& out, const Runs& in) noexcept {
  JacobianLanesOver<Lanes> acc;
  acc.x.setInt(0);
  acc.y.setInt(1);
  acc.z.setInt(0);
  constexpr unsigned all = 0xFFFF;
  unsigned infinity = all, special = 0;
  AffineLanesOver<Lanes> entry;
  const auto addWindow = [&](std::size_t k, std::size_t i) TARKEL_IFMA_TARGET {
    const unsigned used = usedOf(in, k);
    if (used == 0) return;
    gatherWindow(entry, in, k, i, false);
    lanes::addAffine(acc, acc, entry, used, infinity, special);
  };
  for (std::size_t bit = windowBits; bit-- > 0;) {
    if (infinity != all) lanes::double_(acc, acc);
    if (bit % windowA == 0) {
      addWindow(halfA, bit / windowA);
      addWindow(halfLambdaA, bit / windowA);
    }
    if (bit % windowG == 0) {
      addWindow(halfG, bit / windowG);
      addWindow(halfLambdaG, bit / windowG);
    }
  }
  // The even halves: -P once more, P the first entry of the half's table, negated as its digits are.
  for (std::size_t k = 0; k < halfCount; ++k) {
    const unsigned even =
        (in[0].halves[k].even & in[0].halves[k].used) | (in[1].halves[k].even & in[1].halves[k].used) << 8;
    if (even == 0) continue;
    gatherWindow(entry, in, k, 0, true);
    lanes::addAffine(acc, acc, entry, even, infinity, special);
  }
  acc.x.normalize();
  acc.y.normalize();
  acc.z.normalize();
  for (std::size_t run = 0; run < 2; ++run) {
    acc.x.h[run].store(out[run].x);
    acc.y.h[run].store(out[run].y);
    acc.z.h[run].store(out[run].z);
    out[run].infinity = (infinity >> (8 * run)) & 0xFF;
    out[run].special = (special >> (8 * run)) & 0xFF;
  }
}

// The coordinate of lane l, canonical, as a normalized FieldElement.
FieldElement laneElement(const FieldElement8Storage& s, std::size_t l) noexcept {
  FieldElement f;
  for (std::size_t i = 0; i < 5; ++i) f.n[i] = s.n[i][l];
  f.magnitude = 1;
  f.normalized = true;
  return f;
}

// Fills in with the items from start on (at most eight) and makes their tables.
void prepareRun(LaneInputs& in, std::span<const GroupElementAffine> a, std::span<const Scalar> na,
                std::span<const Scalar> ng, std::size_t start) {
  in.halves.fill(HalfDigits{});
  std::array<const GroupElementAffine*, fieldLanes> points{};
  const std::size_t count = start < a.size() ? std::min(fieldLanes, a.size() - start) : 0;
  for (std::size_t l = 0; l < count; ++l) {
    const std::size_t i = start + l;
    Scalar k1, k2;
    if (!a[i].infinity && !na[i].isZero()) {
      splitLambda(k1, k2, na[i]);
      setHalf<windowA, windowsA>(in.halves[halfA], l, k1);
      setHalf<windowA, windowsA>(in.halves[halfLambdaA], l, k2);
      points[l] = &a[i];
    }
    if (!ng[i].isZero()) {
      splitLambda(k1, k2, ng[i]);
      setHalf<windowG, windowsG>(in.halves[halfG], l, k1);
      setHalf<windowG, windowsG>(in.halves[halfLambdaG], l, k2);
    }
  }
  ecmultTablesVar(in.multiples, in.lambdaMultiples, points);
}

void multiplyInLanes(std::span<GroupElementJacobian> r, std::span<const GroupElementAffine> a,
                     std::span<const Scalar> na, std::span<const Scalar> ng) {
  Runs in;
  std::array<LaneOutputs, 2> out;
  constexpr std::size_t step = 2 * fieldLanes;
  for (std::size_t start = 0; start < r.size(); start += step) {
    prepareRun(in[0], a, na, ng, start);
    prepareRun(in[1], a, na, ng, start + fieldLanes);
    multiplyLanes(out, in);
    const std::size_t count = std::min(step, r.size() - start);
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t i = start + j, l = j % fieldLanes;
      const LaneOutputs& o = out[j / fieldLanes];
      if (((o.special >> l) & 1) != 0) {
        ecmultVar(r[i], a[i], na[i], ng[i]);
      } else if (((o.infinity >> l) & 1) != 0) {
        r[i].setInfinity();
      } else {
        r[i].x = laneElement(o.x, l);
        r[i].y = laneElement(o.y, l);
        r[i].z = laneElement(o.z, l);
        r[i].infinity = false;
      }
    }
  }
}

// r = r^(2^k).
TARKEL_IFMA_INLINE void sqrTimes(FieldElement16& r, int k) noexcept {
  for (int i = 0; i < k; ++i) r.sqr(r);
}

// sqrtPower's chain (field_sqrt.hpp) for the lanes: a template compiled without the lanes' target
// cannot inline their operations.
TARKEL_IFMA_INLINE void sqrtPowerLanes(FieldElement16& r, const FieldElement16& a) noexcept {
  FieldElement16 x2, x3, x6, x9, x11, x22, x44, x88, x176, x220, x223;
  x2.sqr(a), x2.mul(x2, a);
  x3.sqr(x2), x3.mul(x3, a);
  x6 = x3, sqrTimes(x6, 3), x6.mul(x6, x3);
  x9 = x6, sqrTimes(x9, 3), x9.mul(x9, x3);
  x11 = x9, sqrTimes(x11, 2), x11.mul(x11, x2);
  x22 = x11, sqrTimes(x22, 11), x22.mul(x22, x11);
  x44 = x22, sqrTimes(x44, 22), x44.mul(x44, x22);
  x88 = x44, sqrTimes(x88, 44), x88.mul(x88, x44);
  x176 = x88, sqrTimes(x176, 88), x176.mul(x176, x88);
  x220 = x176, sqrTimes(x220, 44), x220.mul(x220, x44);
  x223 = x220, sqrTimes(x223, 3), x223.mul(x223, x3);
  r = x223, sqrTimes(r, 23), r.mul(r, x22);
  sqrTimes(r, 6), r.mul(r, x2);
  sqrTimes(r, 2);
}

// The lift of sixteen x at once: y = (x^3 + 7)^((p+1)/4), canonical, in roots, and found's bit l set
// where y^2 = x^3 + 7.
TARKEL_IFMA_TARGET unsigned liftLanes(std::array<FieldElement8Storage, 2>& roots,
                                      const std::array<FieldElement8Storage, 2>& xs) noexcept {
  FieldElement16 x, y2, y, check, seven;
  for (std::size_t run = 0; run < 2; ++run) x.h[run].load(xs[run]);
  seven.setInt(7);
  y2.sqr(x);
  y2.mul(y2, x);
  y2.add(seven);
  sqrtPowerLanes(y, y2);
  check.sqr(y);
  check.sub(y2);
  y.normalize();
  for (std::size_t run = 0; run < 2; ++run) y.h[run].store(roots[run]);
  return check.isZeroMask();
}

#endif  // TARKEL_HAVE_FIELD_IFMA

}  // namespace

void ecmultVarManyOver(std::span<GroupElementJacobian> r, std::span<const GroupElementAffine> a,
                       std::span<const Scalar> na, std::span<const Scalar> ng, bool lanes) {
  if (a.size() != r.size() || na.size() != r.size() || ng.size() != r.size())
    raiseFatal("ecmultVarMany spans differ in size");
#if TARKEL_HAVE_FIELD_IFMA
  if (lanes) {
    multiplyInLanes(r, a, na, ng);
    return;
  }
#else
  (void)lanes;
#endif
  for (std::size_t i = 0; i < r.size(); ++i) ecmultVar(r[i], a[i], na[i], ng[i]);
}

void setXOManyVar(std::span<GroupElementAffine> r, std::span<bool> found, std::span<const FieldElement> xs,
                  bool odd) {
  if (r.size() != xs.size() || found.size() != xs.size()) raiseFatal("lift spans of unequal lengths");
#if TARKEL_HAVE_FIELD_IFMA
  if (fieldIfmaSelected) {
    constexpr std::size_t step = 2 * fieldLanes;
    for (std::size_t at = 0; at < xs.size(); at += step) {
      const std::size_t count = std::min(step, xs.size() - at);
      std::array<FieldElement8Storage, 2> in{}, roots;
      for (std::size_t j = 0; j < count; ++j) {
        FieldElement x = xs[at + j];
        x.normalize();
        for (std::size_t i = 0; i < 5; ++i) in[j / fieldLanes].n[i][j % fieldLanes] = x.n[i];
      }
      const unsigned lifted = liftLanes(roots, in);
      for (std::size_t j = 0; j < count; ++j) {
        found[at + j] = ((lifted >> j) & 1) != 0;
        if (!found[at + j]) continue;
        FieldElement y = laneElement(roots[j / fieldLanes], j % fieldLanes);
        if (y.isOdd() != odd) {
          y.negate(y, 1);
          y.normalize();
        }
        r[at + j].setXY(xs[at + j], y);
      }
    }
    return;
  }
#endif
  setXOAllVar(r, found, xs, odd);
}

void ecmultVarMany(std::span<GroupElementJacobian> r, std::span<const GroupElementAffine> a,
                   std::span<const Scalar> na, std::span<const Scalar> ng) {
  ecmultVarManyOver(r, a, na, ng, fieldIfmaSelected);
}

}  // namespace tarkel
