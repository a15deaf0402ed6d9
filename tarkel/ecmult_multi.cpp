// SPDX-License-Identifier: MIT
#include <tarkel/ecmult_multi.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include <tarkel/always_inline.hpp>
#include <tarkel/field_ifma.hpp>
#include <tarkel/group_formulas.hpp>

namespace tarkel {
namespace {

bool below2To128(const Scalar& s) noexcept { return (s.d[2] | s.d[3]) == 0; }

// The halves of k: for P and for lambda*P. A multiplier below 2^128, or above n - 2^128, is one half
// already and leaves the other zero.
void splitHalves(SignedHalf& forP, SignedHalf& forLambdaP, const Scalar& k) noexcept {
  Scalar minusK;
  minusK.negate(k);
  if (below2To128(k) || below2To128(minusK)) {
    forP = signedHalf(k);
    forLambdaP = {};
    return;
  }
  Scalar k1, k2;
  splitLambda(k1, k2, k);
  forP = signedHalf(k1);
  forLambdaP = signedHalf(k2);
}

template <class A>
void loadPoint(A& r, const AffinePointStorage& p) noexcept {
  r.x.fromStorage(p.x);
  r.y.fromStorage(p.y);
  r.infinity = false;
}

// lambda*p = (beta*x, y).
void lambdaPoint(AffinePointStorage& r, const AffinePointStorage& p) noexcept {
  GroupElementAffine a;
  loadPoint(a, p);
  mulLambda(a, a);
  a.x.toStorage(r.x);
  r.y = p.y;
}

// Adds up the sums that method makes of pieces of at most capacity terms, of near equal sizes.
template <class Method>
void sumOfPieces(GroupElementJacobian& r, std::span<const MultiTerm> terms, std::size_t capacity,
                 Method method) {
  r.setInfinity();
  const std::size_t pieces = (terms.size() + capacity - 1) / capacity;
  for (std::size_t i = 0, at = 0; i < pieces; ++i) {
    const std::size_t size = (terms.size() - at) / (pieces - i);
    GroupElementJacobian part;
    method(part, terms.subspan(at, size));
    r.addJacobianVar(r, part);
    at += size;
  }
}

// ---- Strauss: one joint loop over the width-5 NAF digits of every half ----------------------------

constexpr int straussWindow = 5;
constexpr std::size_t straussTableSize = std::size_t{1} << (straussWindow - 2);  // P, 3P, ..., 15P
constexpr std::size_t straussPieceTerms = 16;

template <class F>
using StraussTable = std::array<AffineOver<F>, straussTableSize>;

// Sets inverses[i] = 1/inverses[i] for i < count, all non-zero, with one inversion (Montgomery's trick);
// prefix holds count elements of work.
template <class F>
void invertAll(std::span<F> inverses, std::span<F> prefix, std::size_t count) {
  if (count == 0) return;
  prefix[0] = inverses[0];
  for (std::size_t i = 1; i < count; ++i) prefix[i].mul(prefix[i - 1], inverses[i]);
  F inverse;
  inverse.invVar(prefix[count - 1]);
  for (std::size_t i = count - 1; i > 0; --i) {
    F next;
    next.mul(inverse, inverses[i]);
    inverses[i].mul(inverse, prefix[i - 1]);
    inverse = next;
  }
  inverses[0] = inverse;
}

// The odd multiples of each term's point, affine: each table made on a curve of its own scale z by
// oddMultiples, and every z inverted together.
template <class F>
void straussTables(std::span<StraussTable<F>> tables, std::span<const MultiTerm> terms) {
  std::array<F, straussPieceTerms> zs, prefix;
  for (std::size_t t = 0; t < terms.size(); ++t) {
    AffineOver<F> p;
    loadPoint(p, terms[t].point);
    oddMultiples<AffineOver<F>>(tables[t], zs[t], p);
  }
  invertAll<F>(zs, prefix, terms.size());
  for (std::size_t t = 0; t < terms.size(); ++t) {
    F zInv2, zInv3;
    zInv2.sqr(zs[t]);
    zInv3.mul(zInv2, zs[t]);
    for (AffineOver<F>& e : tables[t]) {
      e.x.mul(e.x, zInv2);
      e.y.mul(e.y, zInv3);
    }
  }
}

template <class F>
void straussPiece(GroupElementJacobian& r, std::span<const MultiTerm> terms) {
  std::array<StraussTable<F>, straussPieceTerms> tables;
  straussTables<F>(std::span(tables).first(terms.size()), terms);

  // The digits of each half with its sign applied, and whether it is the lambda half of its term.
  struct HalfDigits {
    std::array<std::int8_t, ecmultWnafLength> digits;
    std::uint32_t term;
    bool lambda;
  };
  std::array<HalfDigits, 2 * straussPieceTerms> halves;
  std::size_t count = 0, length = 0;
  for (std::size_t t = 0; t < terms.size(); ++t) {
    std::array<SignedHalf, 2> split;
    splitHalves(split[0], split[1], terms[t].scalar);
    for (std::size_t which = 0; which < 2; ++which) {
      if (split[which].magnitude.isZero()) continue;
      std::array<int, ecmultWnafLength> naf;
      length = std::max(length, wnafVar(naf, split[which].magnitude, straussWindow));
      HalfDigits& h = halves[count++];
      for (std::size_t i = 0; i < naf.size(); ++i) {
        h.digits[i] = static_cast<std::int8_t>(split[which].negative != 0 ? -naf[i] : naf[i]);
      }
      h.term = static_cast<std::uint32_t>(t);
      h.lambda = which == 1;
    }
  }

  JacobianOver<F> acc;
  points::setInfinity(acc);
  for (std::size_t i = length; i-- > 0;) {
    if (!acc.infinity) points::double_(acc, acc);
    for (std::size_t h = 0; h < count; ++h) {
      const int d = halves[h].digits[i];
      if (d == 0) continue;
      AffineOver<F> entry = tables[halves[h].term][static_cast<std::size_t>((d < 0 ? -d : d) - 1) / 2];
      if (halves[h].lambda) mulLambda(entry, entry);
      if (d < 0) entry.y.negate(entry.y, 1);
      points::addGeVar(acc, acc, entry);
    }
  }
  convertPoint(r, acc);
}

// ---- Pippenger: per window, the points sorted into buckets by digit and each bucket summed ---------
//
// A window of c bits gives every half a signed digit d in [-2^(c-1), 2^(c-1)], and the window's sum is
// sum over b of b*B_b, B_b the sum of the points whose digit is +-b. The buckets are summed in affine
// coordinates, pairwise in rounds, every round's additions sharing one inversion (Montgomery's trick):
// an affine addition with its share of the inversion costs about half a mixed Jacobian one. Windows are
// taken in groups whose buckets share the rounds, so that few halves still make long rounds; the sums of
// the buckets' multiples are affine too, every window's step sharing one inversion. Where the 8-lane
// field is selected, the chords of a round (no two into one point) go eight at a time in its lanes.

// The points that the scratch of a piece holds at least, for the windows of a group together.
constexpr std::size_t groupEntries = 2048;
// The buckets of the windows of a group at most.
constexpr std::size_t groupBuckets = 1024;
// Windows of a piece at most: 43, for the narrowest.
constexpr std::size_t maxWindows = 64;
// The running sums over a window's buckets go in segments of the buckets side by side, the lanes of
// all windows sharing each step's inversion: at most maxSegments a window and maxLanes in all.
constexpr std::size_t maxSegments = 8;
constexpr std::size_t maxLanes = 256;
static_assert(maxLanes >= maxWindows, "a lane for every window");

// The window for a number of halves, from the benchmarks: wider windows mean fewer rounds of additions
// but more buckets to add up in each.
unsigned pippengerWindow(std::size_t halves) {
  if (halves < 24) return 3;
  if (halves < 80) return 4;
  if (halves < 160) return 5;
  if (halves < 320) return 6;
  if (halves < 1400) return 7;
  if (halves < 2000) return 8;
  if (halves < 8000) return 9;
  return 10;
}

// The signed digit of window j (bits jc to jc + c - 1) of a magnitude below 2^128, by Booth's recoding:
// bits jc - 1 to jc + c - 1 give b_{jc-1} + sum of b_{jc+i}*2^i - b_{jc+c-1}*2^c, in [-2^(c-1), 2^(c-1)].
// The digits of ceil(129/c) windows add up to the magnitude.
int boothDigit(const Scalar& m, unsigned j, unsigned c) noexcept {
  const unsigned start = j * c;
  const std::uint64_t mask = (std::uint64_t{1} << (c + 1)) - 1;
  std::uint64_t w;
  if (start == 0) {
    w = m.d[0] << 1;
  } else {
    const unsigned offset = start - 1;
    if (offset < 64) {
      w = m.d[0] >> offset | (offset > 0 ? m.d[1] << (64 - offset) : 0);
    } else {
      w = offset < 128 ? m.d[1] >> (offset - 64) : 0;
    }
  }
  w &= mask;
  return static_cast<int>((w >> 1) + (w & 1)) - static_cast<int>((w >> c) << c);
}

// The halves of a piece, each with its own point (P or lambda*P) and sign.
struct PippengerHalf {
  Scalar magnitude;
  FieldElementStorage x, y;
  bool negative;
};

// An affine point being summed over the field F; infinity only in the sums of the windows.
template <class F>
struct BucketPoint {
  F x, y;
  bool infinity = false;
};

// How a pair is summed.
enum class PairKind : std::uint8_t { chord, tangent, cancel };

// The work records of a piece, laid out in the caller's scratch: its halves, and for a group of
// windows the points of every bucket and the pairs of a round.
template <class F>
struct PippengerWork {
  std::span<PippengerHalf> halves;
  std::span<std::int16_t> digits;    // each half's digit in each window of a group
  std::span<BucketPoint<F>> points;  // the points of the buckets, bucket after bucket
  std::span<F> inverses;             // the denominators of a round, then their inverses
  std::span<F> prefix;               // running products of the denominators
  std::span<PairKind> kinds;
  std::span<BucketPoint<F>> sums;              // each window's bucket sums, window after window
  std::span<BucketPoint<F>> running, partial;  // the running sums of the lanes, and their sums
#if TARKEL_HAVE_FIELD_IFMA
  // A round's pairs in the 8-lane field: the byte offset of the first point of each, and eight to a
  // record the denominators and their running products.
  std::span<std::uint64_t> pairAt;
  std::span<FieldElement8Storage> laneDenominators, lanePrefix;
#endif
};

constexpr std::size_t scratchAlignment = 64;

constexpr std::size_t alignUp(std::size_t n) noexcept {
  return (n + scratchAlignment - 1) / scratchAlignment * scratchAlignment;
}

// The bucket sums of all windows for h halves.
std::size_t sumsFor(std::size_t h) noexcept {
  const unsigned c = pippengerWindow(h);
  return ((128 + c) / c) << (c - 1);
}

// The pairs that a round adds up at most: half the points of the buckets, or a step's lanes.
constexpr std::size_t pairsFor(std::size_t e) noexcept { return std::max(e / 2 + 1, maxLanes); }

#if TARKEL_HAVE_FIELD_IFMA
constexpr std::size_t laneRecordsFor(std::size_t pairs) noexcept {
  return (pairs + fieldLanes - 1) / fieldLanes;
}
#endif

// Bytes of the work records for h halves and room for e points, over the larger field type.
std::size_t workBytes(std::size_t h, std::size_t e) noexcept {
  using BucketPoint = BucketPoint<FieldElement>;
  const std::size_t pairs = pairsFor(e);
  std::size_t bytes = scratchAlignment + alignUp(h * sizeof(PippengerHalf)) +
                      alignUp(e * sizeof(std::int16_t)) + alignUp(e * sizeof(BucketPoint)) +
                      2 * alignUp(pairs * sizeof(FieldElement)) + alignUp(pairs * sizeof(PairKind)) +
                      alignUp(sumsFor(h) * sizeof(BucketPoint)) + 2 * alignUp(maxLanes * sizeof(BucketPoint));
#if TARKEL_HAVE_FIELD_IFMA
  bytes += alignUp(laneRecordsFor(pairs) * fieldLanes * sizeof(std::uint64_t)) +
           2 * alignUp(laneRecordsFor(pairs) * sizeof(FieldElement8Storage));
#endif
  return bytes;
}

// The points that a scratch for h halves holds: those of every window, up to groupEntries.
std::size_t entriesFor(std::size_t h) noexcept {
  const unsigned c = pippengerWindow(h);
  return std::max(h, std::min(groupEntries, (128 + c) / c * h));
}

// The records of `count` objects of T at the front of memory, default-constructed; memory moves past them.
template <class T>
std::span<T> carve(std::span<std::byte>& memory, std::size_t count) {
  T* first = reinterpret_cast<T*>(memory.data());
  std::uninitialized_default_construct_n(first, count);
  const std::span<T> r(first, count);
  memory = memory.subspan(alignUp(count * sizeof(T)));
  return r;
}

template <class F>
PippengerWork<F> layOut(std::span<std::byte> scratch, std::size_t h, std::size_t e) {
  static_assert(sizeof(F) <= sizeof(FieldElement) && alignof(F) <= scratchAlignment);
  // The first 64-byte boundary of the scratch.
  const auto address = reinterpret_cast<std::uintptr_t>(scratch.data());
  std::span<std::byte> memory = scratch.subspan(alignUp(address) - address);
  const std::size_t pairs = pairsFor(e);
  PippengerWork<F> w;
  w.halves = carve<PippengerHalf>(memory, h);
  w.digits = carve<std::int16_t>(memory, e);
  w.points = carve<BucketPoint<F>>(memory, e);
  w.inverses = carve<F>(memory, pairs);
  w.prefix = carve<F>(memory, pairs);
  w.kinds = carve<PairKind>(memory, pairs);
  w.sums = carve<BucketPoint<F>>(memory, sumsFor(h));
  w.running = carve<BucketPoint<F>>(memory, maxLanes);
  w.partial = carve<BucketPoint<F>>(memory, maxLanes);
#if TARKEL_HAVE_FIELD_IFMA
  w.pairAt = carve<std::uint64_t>(memory, laneRecordsFor(pairs) * fieldLanes);
  w.laneDenominators = carve<FieldElement8Storage>(memory, laneRecordsFor(pairs));
  w.lanePrefix = carve<FieldElement8Storage>(memory, laneRecordsFor(pairs));
#endif
  return w;
}

// Sets r = a + b for affine points with the inverse of the pair's denominator: x2 - x1 for a chord,
// 2*y1 for a tangent. r may be a or b; over FieldElement, magnitudes at most 8 from operands of at
// most 8.
template <class F>
TARKEL_ALWAYS_INLINE void addAffine(BucketPoint<F>& r, const BucketPoint<F>& a, const BucketPoint<F>& b,
                                    const F& inverse, PairKind kind) {
  F slope;
  if (kind == PairKind::chord) {
    slope = b.y;
    slope.sub(a.y);
  } else {
    slope.sqr(a.x);
    slope.mulInt(3);
  }
  slope.mul(slope, inverse);
  F x3, y3;
  x3.sqr(slope);
  x3.sub(a.x);
  x3.sub(b.x);  // x3 = slope^2 - x1 - x2
  y3 = a.x;
  y3.sub(x3);
  y3.mul(y3, slope);
  y3.sub(a.y);  // y3 = slope*(x1 - x3) - y1
  // Magnitudes grow by the operands', and the subtractions of the next sum take at most 31.
  if constexpr (requires { x3.magnitude; }) {
    if (x3.magnitude > 8) x3.normalizeWeak();
    if (y3.magnitude > 8) y3.normalizeWeak();
  }
  r.x = x3;
  r.y = y3;
  r.infinity = false;
}

// The kind of the sum of finite points p and q, and the denominator it needs in denominator: x2 - x1
// for a chord, 2*y1 for a tangent (equal points), none for opposite ones, which cancel. No point of
// order n has y = 0.
template <class F>
TARKEL_ALWAYS_INLINE PairKind pairKind(F& denominator, const BucketPoint<F>& p, const BucketPoint<F>& q) {
  denominator = q.x;
  denominator.sub(p.x);
  if (denominator.isZeroValue() == 0) return PairKind::chord;
  F dy = q.y;
  dy.sub(p.y);
  if (dy.isZeroValue() == 0) {
    denominator.setInt(1);
    return PairKind::cancel;
  }
  denominator = p.y;
  denominator.add(p.y);
  return PairKind::tangent;
}

#if TARKEL_HAVE_FIELD_IFMA && TARKEL_HAVE_FIELD_4X64
// The affine additions of sumBuckets and addAllAffine in the 8-lane field, over points of the 4x64
// field: eight pairs a step, the chords' denominators inverted together, and equal and opposite points,
// which the chord cannot add, left to the formulas one by one. Variable time, for public points only:
// the masks of the lanes steer branches.
using LanePoint = BucketPoint<FieldElement4x64>;
static_assert(sizeof(FieldElement4x64) == 32, "a 4x64 element is its four words");
// The records of pairs go round this many chains of products, so that each product waits less on the
// multiplier's latency.
constexpr std::size_t laneChains = 4;

// Pairs of points as byte offsets from base (modulo 2^64): pair p < count adds the point at second[p] to
// the one at first[p], which takes the sum; with second null, the point after first[p]. The arrays go
// on to the end of the last record of eight, with offsets of points there too (padPairs), so that each
// record is one load.
struct LanePairs {
  std::uint8_t* base;
  const std::uint64_t* first;
  const std::uint64_t* second;
  std::size_t count;
  std::size_t size() const noexcept { return count; }
};

static_assert(maxLanes % fieldLanes == 0, "addAllAffineLanes's pairs end on a record");

// Fills offsets[count] to the end of the last record with the record's first offset.
void padPairs(std::uint64_t* offsets, std::size_t count) noexcept {
  for (std::size_t p = count; p % fieldLanes != 0; ++p) offsets[p] = offsets[p / fieldLanes * fieldLanes];
}

// The offsets of both points of the pairs of record g, and the lanes that hold a pair (the others repeat
// the record's first pair, so that every gather reads a point).
TARKEL_IFMA_INLINE void pairOffsets(__m512i& a, __m512i& b, unsigned& active, const LanePairs& pairs,
                                    std::size_t g) noexcept {
  const std::size_t left = pairs.size() - g * fieldLanes;
  active = left >= fieldLanes ? 0xFFu : (1u << left) - 1;
  a = _mm512_loadu_si512(pairs.first + g * fieldLanes);
  b = pairs.second == nullptr ? _mm512_add_epi64(a, fieldifma::broadcast(sizeof(LanePoint)))
                              : _mm512_loadu_si512(pairs.second + g * fieldLanes);
}

// The first half: the denominators x2 - x1 of every pair and their running products in each chain. A
// pair with x2 = x1 is no chord: its kind is left tangent for the caller to settle, and its denominator
// 1. Sets totals to the chains' products.
TARKEL_IFMA_TARGET void laneDenominators(std::span<FieldElement8Storage, laneChains> totals,
                                         const LanePairs& pairs, std::span<PairKind> kinds,
                                         std::span<FieldElement8Storage> denominators,
                                         std::span<FieldElement8Storage> prefix) noexcept {
  const std::uint8_t* x = pairs.base + offsetof(LanePoint, x);
  FieldElement8 one;
  one.setInt(1);
  std::array<FieldElement8, laneChains> products;
  for (FieldElement8& product : products) product = one;
  // Two records a step, side by side, as in laneChords.
  const std::size_t records = laneRecordsFor(pairs.size());
  for (std::size_t g0 = 0; g0 < records; g0 += 2) {
    std::array<FieldElement8, 2> d;
    std::array<unsigned, 2> chords{};
    for (std::size_t k = 0; k < 2 && g0 + k < records; ++k) {
      const std::size_t g = g0 + k;
      __m512i first, second;
      unsigned active;
      pairOffsets(first, second, active, pairs, g);
      FieldElement8 x1;
      d[k].gatherWords(second, x);
      x1.gatherWords(first, x);
      d[k].sub(x1);
      chords[k] = active & ~static_cast<unsigned>(d[k].isZeroMask());
      d[k].select(one, ~chords[k] & 0xFFu);
    }
    for (std::size_t k = 0; k < 2 && g0 + k < records; ++k) {
      const std::size_t g = g0 + k;
      for (std::size_t l = 0; l < fieldLanes && g * fieldLanes + l < pairs.size(); ++l) {
        kinds[g * fieldLanes + l] = (chords[k] >> l & 1) != 0 ? PairKind::chord : PairKind::tangent;
      }
      d[k].store(denominators[g]);
      FieldElement8& product = products[g % laneChains];
      product.mul(product, d[k]);
      product.store(prefix[g]);
    }
  }
  for (std::size_t c = 0; c < laneChains; ++c) {
    products[c].normalize();
    products[c].store(totals[c]);
  }
}

// Records top - 1 down to top - K of laneChords, their operations side by side: K independent chains,
// which the processor runs together where one waits on the multiplier's latency.
template <std::size_t K>
TARKEL_IFMA_INLINE void chordRecords(std::size_t top, std::array<FieldElement8, laneChains>& invs,
                                     const LanePairs& pairs, std::span<const PairKind> kinds,
                                     std::span<const FieldElement8Storage> denominators,
                                     std::span<const FieldElement8Storage> prefix) noexcept {
  static_assert(K <= laneChains, "the records of a step in chains of their own");
  std::uint8_t* x = pairs.base + offsetof(LanePoint, x);
  std::uint8_t* y = pairs.base + offsetof(LanePoint, y);
  std::array<FieldElement8, K> d, dInv, x1, y1, slope, x3, y3;
  __m512i first[K];
  std::array<unsigned, K> chords{};
  for (std::size_t k = 0; k < K; ++k) {
    const std::size_t g = top - 1 - k;
    FieldElement8& inv = invs[g % laneChains];
    d[k].load(denominators[g]);
    dInv[k] = inv;
    if (g >= laneChains) {
      FieldElement8 before;
      before.load(prefix[g - laneChains]);
      dInv[k].mul(inv, before);
      inv.mul(inv, d[k]);
    }
    __m512i second;
    unsigned active;
    pairOffsets(first[k], second, active, pairs, g);
    for (std::size_t l = 0; l < fieldLanes && g * fieldLanes + l < pairs.size(); ++l) {
      if (kinds[g * fieldLanes + l] == PairKind::chord) chords[k] |= 1u << l;
    }
    x1[k].gatherWords(first[k], x);
    y1[k].gatherWords(first[k], y);
    slope[k].gatherWords(second, y);
  }
  for (std::size_t k = 0; k < K; ++k) slope[k].sub(y1[k]);
  for (std::size_t k = 0; k < K; ++k) slope[k].mul(slope[k], dInv[k]);
  for (std::size_t k = 0; k < K; ++k) x3[k].sqr(slope[k]);
  for (std::size_t k = 0; k < K; ++k) {
    x3[k].sub(x1[k]);
    x3[k].sub(x1[k]);
    x3[k].sub(d[k]);  // x3 = slope^2 - x1 - x2, with x2 = x1 + d in the chords' lanes
    y3[k] = x1[k];
    y3[k].sub(x3[k]);
  }
  for (std::size_t k = 0; k < K; ++k) y3[k].mul(y3[k], slope[k]);
  for (std::size_t k = 0; k < K; ++k) {
    y3[k].sub(y1[k]);  // y3 = slope*(x1 - x3) - y1
    x3[k].scatterWords(first[k], x, chords[k]);
    y3[k].scatterWords(first[k], y, chords[k]);
  }
}

// The second half: with the inverses of the chains' products in inverses, each chord's inverse from the
// running products, and its sum written over its first point.
TARKEL_IFMA_TARGET void laneChords(std::span<const FieldElement8Storage, laneChains> inverses,
                                   const LanePairs& pairs, std::span<const PairKind> kinds,
                                   std::span<const FieldElement8Storage> denominators,
                                   std::span<const FieldElement8Storage> prefix) noexcept {
  constexpr std::size_t step = 2;
  std::array<FieldElement8, laneChains> invs;
  for (std::size_t c = 0; c < laneChains; ++c) invs[c].load(inverses[c]);
  std::size_t top = laneRecordsFor(pairs.size());
  for (; top >= step; top -= step) chordRecords<step>(top, invs, pairs, kinds, denominators, prefix);
  for (; top > 0; --top) chordRecords<1>(top, invs, pairs, kinds, denominators, prefix);
}

// Sets each element of the chains' products (canonical, non-zero) to its inverse, with one inversion.
void invertLanes(std::span<FieldElement8Storage, laneChains> totals) {
  std::array<FieldElement4x64, laneChains * fieldLanes> values, prefix;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const FieldElement8Storage& s = totals[i / fieldLanes];
    const std::size_t l = i % fieldLanes;
    FieldElementStorage words;
    words.n = {s.n[0][l] | s.n[1][l] << 52, s.n[1][l] >> 12 | s.n[2][l] << 40,
               s.n[2][l] >> 24 | s.n[3][l] << 28, s.n[3][l] >> 36 | s.n[4][l] << 16};
    values[i].fromStorage(words);
  }
  invertAll<FieldElement4x64>(values, prefix, values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    FieldElement8Storage& s = totals[i / fieldLanes];
    const std::size_t l = i % fieldLanes;
    FieldElementStorage words;
    values[i].toStorage(words);
    s.n[0][l] = words.n[0] & limb0Max;
    s.n[1][l] = (words.n[0] >> 52 | words.n[1] << 12) & limb0Max;
    s.n[2][l] = (words.n[1] >> 40 | words.n[2] << 24) & limb0Max;
    s.n[3][l] = (words.n[2] >> 28 | words.n[3] << 36) & limb0Max;
    s.n[4][l] = words.n[3] >> 16;
  }
}

// Writes the sum of every chord of pairs over its first point, and sets kinds[p]: chord, or tangent for
// a pair of equal or opposite points, which is left as it is.
void addChordsLanes(PippengerWork<FieldElement4x64>& w, const LanePairs& pairs) {
  std::array<FieldElement8Storage, laneChains> totals;
  laneDenominators(totals, pairs, w.kinds, w.laneDenominators, w.lanePrefix);
  invertLanes(totals);
  laneChords(totals, pairs, w.kinds, w.laneDenominators, w.lanePrefix);
}

// Sets r = a + b, for finite points that are equal or opposite; returns false when they cancel.
bool addSpecial(LanePoint& r, const LanePoint& a, const LanePoint& b) {
  FieldElement4x64 denominator;
  const PairKind kind = pairKind(denominator, a, b);
  if (kind == PairKind::cancel) return false;
  denominator.invVar(denominator);
  addAffine(r, a, b, denominator, kind);
  return true;
}

// sumBuckets with its chords in the lanes.
void sumBucketsLanes(PippengerWork<FieldElement4x64>& w, std::span<const std::uint32_t> start,
                     std::span<std::uint32_t> length) {
  for (;;) {
    std::size_t pairs = 0;
    for (std::size_t b = 0; b < start.size(); ++b) {
      for (std::uint32_t k = 0; k + 1 < length[b]; k += 2)
        w.pairAt[pairs++] = (start[b] + k) * sizeof(LanePoint);
    }
    if (pairs == 0) return;
    padPairs(w.pairAt.data(), pairs);
    addChordsLanes(w, {reinterpret_cast<std::uint8_t*>(w.points.data()), w.pairAt.data(), nullptr, pairs});

    std::size_t pair = 0;
    for (std::size_t b = 0; b < start.size(); ++b) {
      if (length[b] < 2) continue;
      std::uint32_t kept = 0;
      for (std::uint32_t k = 0; k + 1 < length[b]; k += 2, ++pair) {
        LanePoint& r = w.points[start[b] + kept];
        const LanePoint& p = w.points[start[b] + k];
        if (w.kinds[pair] == PairKind::chord) {
          r = p;
          ++kept;
        } else if (addSpecial(r, p, w.points[start[b] + k + 1])) {
          ++kept;
        }
      }
      if (length[b] % 2 != 0) w.points[start[b] + kept++] = w.points[start[b] + length[b] - 1];
      length[b] = kept;
    }
  }
}

// addAllAffine with its chords in the lanes.
void addAllAffineLanes(PippengerWork<FieldElement4x64>& w, std::span<LanePoint* const> into,
                       std::span<const LanePoint* const> from) {
  std::array<std::uint64_t, maxLanes> first, second;
  auto* base = reinterpret_cast<std::uint8_t*>(into[0]);
  const auto offset = [base](const LanePoint* p) {
    return reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(base);
  };
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < into.size(); ++i) {
    if (from[i]->infinity || into[i]->infinity) continue;
    first[pairs] = offset(into[i]);
    second[pairs++] = offset(from[i]);
  }
  if (pairs > 0) {
    padPairs(first.data(), pairs);
    padPairs(second.data(), pairs);
    addChordsLanes(w, {base, first.data(), second.data(), pairs});
  }
  std::size_t pair = 0;
  for (std::size_t i = 0; i < into.size(); ++i) {
    if (from[i]->infinity) continue;
    if (into[i]->infinity) {
      *into[i] = *from[i];
      continue;
    }
    if (w.kinds[pair++] != PairKind::chord && !addSpecial(*into[i], *into[i], *from[i]))
      into[i]->infinity = true;
  }
}
#endif

// Sums the points of every bucket, pairwise in rounds, until each holds at most one. A bucket's points
// lie at points[start[b], start[b] + length[b]); its sum is left at points[start[b]] with length 0 or 1.
template <class F>
void sumBuckets(PippengerWork<F>& w, std::span<const std::uint32_t> start, std::span<std::uint32_t> length) {
#if TARKEL_HAVE_FIELD_IFMA && TARKEL_HAVE_FIELD_4X64
  if constexpr (std::is_same_v<F, FieldElement4x64>) {
    if (fieldIfmaSelected) return sumBucketsLanes(w, start, length);
  }
#endif
  for (;;) {
    std::size_t pairs = 0;
    for (std::size_t b = 0; b < start.size(); ++b) {
      for (std::uint32_t k = 0; k + 1 < length[b]; k += 2, ++pairs) {
        w.kinds[pairs] = pairKind(w.inverses[pairs], w.points[start[b] + k], w.points[start[b] + k + 1]);
      }
    }
    if (pairs == 0) return;
    invertAll<F>(w.inverses, w.prefix, pairs);

    std::size_t pair = 0;
    for (std::size_t b = 0; b < start.size(); ++b) {
      if (length[b] < 2) continue;
      std::uint32_t kept = 0;
      for (std::uint32_t k = 0; k + 1 < length[b]; k += 2, ++pair) {
        if (w.kinds[pair] == PairKind::cancel) continue;
        BucketPoint<F>& r = w.points[start[b] + kept++];
        addAffine(r, w.points[start[b] + k], w.points[start[b] + k + 1], w.inverses[pair], w.kinds[pair]);
      }
      if (length[b] % 2 != 0) w.points[start[b] + kept++] = w.points[start[b] + length[b] - 1];
      length[b] = kept;
    }
  }
}

// Sets into[i] = into[i] + from[i] for every i, affine points either of which may be infinity, with
// one inversion for all.
template <class F>
void addAllAffine(PippengerWork<F>& w, std::span<BucketPoint<F>* const> into,
                  std::span<const BucketPoint<F>* const> from) {
#if TARKEL_HAVE_FIELD_IFMA && TARKEL_HAVE_FIELD_4X64
  if constexpr (std::is_same_v<F, FieldElement4x64>) {
    if (fieldIfmaSelected) return addAllAffineLanes(w, into, from);
  }
#endif
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < into.size(); ++i) {
    if (from[i]->infinity || into[i]->infinity) continue;
    w.kinds[pairs] = pairKind(w.inverses[pairs], *into[i], *from[i]);
    ++pairs;
  }
  invertAll<F>(w.inverses, w.prefix, pairs);
  std::size_t pair = 0;
  for (std::size_t i = 0; i < into.size(); ++i) {
    if (from[i]->infinity) continue;
    if (into[i]->infinity) {
      *into[i] = *from[i];
      continue;
    }
    if (w.kinds[pair] == PairKind::cancel) {
      into[i]->infinity = true;
    } else {
      addAffine(*into[i], *into[i], *from[i], w.inverses[pair], w.kinds[pair]);
    }
    ++pair;
  }
}

// The segments of each window's buckets, a power of two: the fewest steps of inversion against the
// additions that put the segments together, s partials and s*log2(s)/2 totals a window. An inversion
// costs about as much as 11 additions of an affine point to a Jacobian one (the benchmarks of both).
std::size_t segmentsFor(std::size_t windows, std::size_t bucketCount) noexcept {
  constexpr std::size_t additionsPerInversion = 11;
  const auto cost = [&](std::size_t segments, std::size_t bits) {
    return windows * (2 * segments + segments * bits) + 4 * additionsPerInversion * (bucketCount / segments);
  };
  std::size_t best = 1, bestCost = cost(1, 0);
  for (std::size_t segments = 2, bits = 1;
       segments <= std::min(maxSegments, bucketCount) && segments * windows <= maxLanes;
       segments *= 2, ++bits) {
    if (cost(segments, bits) < bestCost) best = segments, bestCost = cost(segments, bits);
  }
  return best;
}

// Sums the buckets of every window in segments of `length` buckets: for the lane of segment s of window
// j, at j*segments + s, sets running to T = sum of B_{j,b} and partial to sum of (t + 1)*B_{j,b} for
// b = s*length + t, t < length. Each is a running sum from the segment's top bucket down, affine, all
// lanes' additions of a step sharing one inversion. Window j's sum of (b + 1)*B_{j,b} is then the sum
// over its segments of partial + s*length*T.
template <class F>
void sumSegments(PippengerWork<F>& w, std::size_t windows, std::size_t bucketCount, std::size_t segments) {
  const std::size_t lanes = windows * segments, length = bucketCount / segments;
  std::array<BucketPoint<F>*, maxLanes> into;
  std::array<const BucketPoint<F>*, maxLanes> from;
  for (std::size_t i = 0; i < lanes; ++i) w.running[i].infinity = w.partial[i].infinity = true;
  for (std::size_t t = length; t-- > 0;) {
    for (std::size_t i = 0; i < lanes; ++i) {
      into[i] = &w.running[i];
      from[i] = &w.sums[(i / segments) * bucketCount + (i % segments) * length + t];
    }
    addAllAffine<F>(w, std::span(into).first(lanes), std::span(from).first(lanes));
    for (std::size_t i = 0; i < lanes; ++i) {
      into[i] = &w.partial[i];
      from[i] = &w.running[i];
    }
    addAllAffine<F>(w, std::span(into).first(lanes), std::span(from).first(lanes));
  }
}

template <class F>
void pippengerPiece(GroupElementJacobian& r, std::span<const MultiTerm> terms, std::span<std::byte> scratch,
                    std::size_t entries) {
  PippengerWork<F> w = layOut<F>(scratch, 2 * terms.size(), entries);
  std::size_t count = 0;
  for (const MultiTerm& t : terms) {
    SignedHalf forP, forLambdaP;
    splitHalves(forP, forLambdaP, t.scalar);
    if (!forP.magnitude.isZero())
      w.halves[count++] = {forP.magnitude, t.point.x, t.point.y, forP.negative != 0};
    if (!forLambdaP.magnitude.isZero()) {
      AffinePointStorage lambda;
      lambdaPoint(lambda, t.point);
      w.halves[count++] = {forLambdaP.magnitude, lambda.x, lambda.y, forLambdaP.negative != 0};
    }
  }
  const auto halves = w.halves.first(count);
  r.setInfinity();
  if (count == 0) return;

  const unsigned c = pippengerWindow(count);
  const unsigned windows = (128 + c) / c;
  const std::size_t bucketCount = std::size_t{1} << (c - 1);
  // Windows in a group: as many as the scratch holds points for and the bucket tables have room for.
  const std::size_t group =
      std::min({std::size_t{windows}, std::max<std::size_t>(1, entries / count), groupBuckets / bucketCount});
  std::array<std::uint32_t, groupBuckets> startStore, lengthStore;

  for (unsigned top = windows; top > 0;) {
    // Windows top - 1 down to top - inGroup, the g-th of them top - 1 - g.
    const std::size_t inGroup = std::min<std::size_t>(group, top);
    const auto start = std::span(startStore).first(inGroup * bucketCount);
    const auto length = std::span(lengthStore).first(inGroup * bucketCount);

    // Each half's digit in each window of the group, and the buckets' sizes; then the points of the
    // halves with a non-zero digit loaded into their buckets, negated as the digit and the half's sign
    // say.
    std::fill(length.begin(), length.end(), 0);
    for (std::size_t g = 0; g < inGroup; ++g) {
      const unsigned j = top - 1 - static_cast<unsigned>(g);
      for (std::size_t i = 0; i < count; ++i) {
        const int d = boothDigit(halves[i].magnitude, j, c);
        w.digits[g * count + i] = static_cast<std::int16_t>(d);
        if (d != 0) ++length[g * bucketCount + static_cast<std::size_t>(d < 0 ? -d : d) - 1];
      }
    }
    std::uint32_t total = 0;
    for (std::size_t b = 0; b < length.size(); ++b) {
      start[b] = total;
      total += length[b];
      length[b] = 0;
    }
    for (std::size_t g = 0; g < inGroup; ++g) {
      for (std::size_t i = 0; i < count; ++i) {
        const int d = w.digits[g * count + i];
        if (d == 0) continue;
        const std::size_t b = g * bucketCount + static_cast<std::size_t>(d < 0 ? -d : d) - 1;
        BucketPoint<F>& p = w.points[start[b] + length[b]++];
        p.x.fromStorage(halves[i].x);
        p.y.fromStorage(halves[i].y);
        if ((d < 0) != halves[i].negative) p.y.negate(p.y, 1);
      }
    }
    sumBuckets<F>(w, start, length);
    for (std::size_t g = 0; g < inGroup; ++g) {
      const std::size_t j = top - 1 - g;
      for (std::size_t b = 0; b < bucketCount; ++b) {
        BucketPoint<F>& sum = w.sums[j * bucketCount + b];
        const std::size_t at = g * bucketCount + b;
        if (length[at] == 0) {
          sum.infinity = true;
        } else {
          sum = w.points[start[at]];
        }
      }
    }
    top -= static_cast<unsigned>(inGroup);
  }

  const std::size_t segments = segmentsFor(windows, bucketCount);
  sumSegments<F>(w, windows, bucketCount, segments);
  // The sum over j of 2^(cj) times window j's sum, by doublings from the top bit down: each partial
  // goes in at bit cj, and each T of segment s at the bits of s*length above it.
  unsigned lengthBits = 0;
  while ((std::size_t{1} << lengthBits) < bucketCount / segments) ++lengthBits;
  JacobianOver<F> acc;
  points::setInfinity(acc);
  const auto addLane = [&acc](const BucketPoint<F>& p) {
    if (!p.infinity) points::addGeVar(acc, acc, AffineOver<F>{p.x, p.y, false});
  };
  for (std::size_t j = windows; j-- > 0;) {
    for (unsigned bit = c; bit-- > 0;) {
      if (!acc.infinity) points::double_(acc, acc);
      if (bit >= lengthBits) {
        for (std::size_t s = 1; s < segments; ++s) {
          if ((s >> (bit - lengthBits) & 1) != 0) addLane(w.running[j * segments + s]);
        }
      }
    }
    for (std::size_t s = 0; s < segments; ++s) addLane(w.partial[j * segments + s]);
  }
  convertPoint(r, acc);
}

}  // namespace

std::size_t ecmultMultiScratchSize(std::size_t terms) noexcept {
  return workBytes(2 * terms, entriesFor(2 * terms));
}

void ecmultMultiStraussVar(GroupElementJacobian& r, std::span<const MultiTerm> terms) {
  overField(engineField(), [&]<class F>() { sumOfPieces(r, terms, straussPieceTerms, straussPiece<F>); });
}

void ecmultMultiPippengerVar(GroupElementJacobian& r, std::span<const MultiTerm> terms,
                             std::span<std::byte> scratch) {
  // The largest piece that fits, from an estimate at or above it.
  std::size_t capacity =
      scratch.size() /
      (2 * (sizeof(PippengerHalf) + sizeof(std::int16_t) + sizeof(BucketPoint<FieldElement>)));
  while (capacity > 0 && ecmultMultiScratchSize(capacity) > scratch.size()) --capacity;
  if (capacity == 0) raiseFatal("scratch too small for one term");
  const std::size_t entries = entriesFor(2 * capacity);
  overField(engineField(), [&]<class F>() {
    sumOfPieces(r, terms, capacity,
                [scratch, entries](GroupElementJacobian& part, std::span<const MultiTerm> piece) {
                  pippengerPiece<F>(part, piece, scratch, entries);
                });
  });
}

void ecmultMultiVar(GroupElementJacobian& r, std::span<const MultiTerm> terms, std::span<std::byte> scratch) {
  if (terms.size() <= multiStraussMaxTerms) {
    ecmultMultiStraussVar(r, terms);
  } else {
    ecmultMultiPippengerVar(r, terms, scratch);
  }
}

}  // namespace tarkel
