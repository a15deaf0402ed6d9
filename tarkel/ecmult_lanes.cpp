// SPDX-License-Identifier: MIT
// Eight multiplications na*A + ng*G side by side, one in each lane of the 8-lane field: the joint NAF
// loop of ecmult.cpp with the doublings and additions of all eight lanes in one chain of vector
// operations. The scalars are split and written in NAF, and each point's table made, lane by lane on
// the engines' field; only the loop runs in the lanes. Everything here is public (verification inputs),
// so the masks of the lanes steer branches freely.
#include <tarkel/ecmult.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <tarkel/group_lanes.hpp>

namespace tarkel {
namespace {

// The four NAFs of a lane, in the order of their tables: A, lambda*A, G, lambda*G.
enum Naf : std::size_t { nafA, nafLambdaA, nafG, nafLambdaG, nafCount };

// What the lanes of one run read: each lane's NAFs and its point's tables (unused where the NAFs of A
// are empty).
struct LaneInputs {
  std::array<std::array<HalfNaf, nafCount>, fieldLanes> nafs;
  std::array<std::array<AffinePointStorage, ecmultTableSizeA>, fieldLanes> multiples, lambdaMultiples;
  std::size_t length = 0;
};

// What a run gives: the canonical Jacobian coordinates of each lane, the lanes at infinity and the
// lanes that met a special case of the addition.
struct LaneOutputs {
  FieldLanesStorage x, y, z;
  unsigned infinity = 0, special = 0;
};

#if TARKEL_HAVE_FIELD_IFMA

// Sets f from the four words at offset of each lane's entry, the entries given by byte offsets idx
// from base.
TARKEL_IFMA_INLINE void gatherCoordinate(FieldLanes& f, __m512i idx, const std::uint8_t* base) noexcept {
  const __m512i zero = _mm512_setzero_si512();  // the gathers with a source: g++ 12 warns on the others
  const __m512i w0 = _mm512_mask_i64gather_epi64(zero, 0xFF, idx, base, 1);
  const __m512i w1 = _mm512_mask_i64gather_epi64(zero, 0xFF, idx, base + 8, 1);
  const __m512i w2 = _mm512_mask_i64gather_epi64(zero, 0xFF, idx, base + 16, 1);
  const __m512i w3 = _mm512_mask_i64gather_epi64(zero, 0xFF, idx, base + 24, 1);
  const __m512i m = fieldifma::broadcast(limb0Max);
  f.n[0] = _mm512_and_si512(w0, m);
  f.n[1] = _mm512_and_si512(_mm512_or_si512(fieldifma::shiftRight(w0, 52), fieldifma::shiftLeft(w1, 12)), m);
  f.n[2] = _mm512_and_si512(_mm512_or_si512(fieldifma::shiftRight(w1, 40), fieldifma::shiftLeft(w2, 24)), m);
  f.n[3] = _mm512_and_si512(_mm512_or_si512(fieldifma::shiftRight(w2, 28), fieldifma::shiftLeft(w3, 36)), m);
  f.n[4] = fieldifma::shiftRight(w3, 16);
}

// Sets r to the entries e (one for each lane), y negated in the lanes of negative.
TARKEL_IFMA_INLINE void gatherEntries(AffineLanes& r,
                                      const std::array<const AffinePointStorage*, fieldLanes>& e,
                                      __mmask8 negative) noexcept {
  const auto base = reinterpret_cast<std::uintptr_t>(e[0]);
  alignas(64) std::array<std::uint64_t, fieldLanes> offsets;
  for (std::size_t l = 0; l < fieldLanes; ++l) offsets[l] = reinterpret_cast<std::uintptr_t>(e[l]) - base;
  const __m512i idx = _mm512_load_si512(offsets.data());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(e[0]);
  gatherCoordinate(r.x, idx, bytes + offsetof(AffinePointStorage, x));
  gatherCoordinate(r.y, idx, bytes + offsetof(AffinePointStorage, y));
  FieldLanes negated;
  negated.negate(r.y);
  r.y.select(negated, negative);
}

TARKEL_IFMA_TARGET void multiplyLanes(LaneOutputs& out, const LaneInputs& in) noexcept {
  JacobianLanes acc;
  acc.x.setInt(0);
  acc.y.setInt(1);
  acc.z.setInt(0);
  __mmask8 infinity = 0xFF, special = 0;
  AffineLanes entry;
  std::array<const AffinePointStorage*, fieldLanes> e;
  for (std::size_t i = in.length; i-- > 0;) {
    if (infinity != 0xFF) lanes::double_(acc, acc);
    for (std::size_t k = 0; k < nafCount; ++k) {
      unsigned active = 0, negative = 0;
      for (std::size_t l = 0; l < fieldLanes; ++l) {
        const AffinePointStorage* table = k == nafA         ? in.multiples[l].data()
                                          : k == nafLambdaA ? in.lambdaMultiples[l].data()
                                          : k == nafG       ? ecmultTableG.data()
                                                            : ecmultTableLambdaG.data();
        const int d = in.nafs[l][k].digits[i];
        e[l] = table;
        if (d == 0) continue;
        active |= 1u << l;
        negative |= static_cast<unsigned>(d < 0) << l;
        e[l] = &table[static_cast<std::size_t>((d < 0 ? -d : d) - 1) / 2];
      }
      if (active == 0) continue;
      gatherEntries(entry, e, static_cast<__mmask8>(negative));
      lanes::addAffine(acc, acc, entry, static_cast<__mmask8>(active), infinity, special);
    }
  }
  acc.x.normalize();
  acc.y.normalize();
  acc.z.normalize();
  acc.x.store(out.x);
  acc.y.store(out.y);
  acc.z.store(out.z);
  out.infinity = infinity;
  out.special = special;
}

// The coordinate of lane l, canonical, as a normalized FieldElement.
FieldElement laneElement(const FieldLanesStorage& s, std::size_t l) noexcept {
  FieldElement f;
  for (std::size_t i = 0; i < 5; ++i) f.n[i] = s.n[i][l];
  f.magnitude = 1;
  f.normalized = true;
  return f;
}

void multiplyInLanes(std::span<GroupElementJacobian> r, std::span<const GroupElementAffine> a,
                     std::span<const Scalar> na, std::span<const Scalar> ng) {
  LaneInputs in;
  LaneOutputs out;
  for (std::size_t start = 0; start < r.size(); start += fieldLanes) {
    const std::size_t count = std::min(fieldLanes, r.size() - start);
    in.length = 0;
    for (std::size_t l = 0; l < fieldLanes; ++l) {
      auto& nafs = in.nafs[l];
      nafs.fill(HalfNaf{});
      if (l >= count) continue;
      const std::size_t i = start + l;
      Scalar k1, k2;
      if (!a[i].infinity && !na[i].isZero()) {
        splitLambda(k1, k2, na[i]);
        nafs[nafA].set(k1, ecmultWindowA);
        nafs[nafLambdaA].set(k2, ecmultWindowA);
        ecmultTablesVar(in.multiples[l], in.lambdaMultiples[l], a[i]);
      }
      if (!ng[i].isZero()) {
        splitLambda(k1, k2, ng[i]);
        nafs[nafG].set(k1, ecmultWindowG);
        nafs[nafLambdaG].set(k2, ecmultWindowG);
      }
      for (const HalfNaf& naf : nafs) in.length = std::max(in.length, naf.length);
    }
    multiplyLanes(out, in);
    for (std::size_t l = 0; l < count; ++l) {
      const std::size_t i = start + l;
      if (((out.special >> l) & 1) != 0) {
        ecmultVar(r[i], a[i], na[i], ng[i]);
      } else if (((out.infinity >> l) & 1) != 0) {
        r[i].setInfinity();
      } else {
        r[i].x = laneElement(out.x, l);
        r[i].y = laneElement(out.y, l);
        r[i].z = laneElement(out.z, l);
        r[i].infinity = false;
      }
    }
  }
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

void ecmultVarMany(std::span<GroupElementJacobian> r, std::span<const GroupElementAffine> a,
                   std::span<const Scalar> na, std::span<const Scalar> ng) {
  ecmultVarManyOver(r, a, na, ng, fieldIfmaSelected);
}

}  // namespace tarkel
