// SPDX-License-Identifier: MIT
#include <tarkel/ecmult_gen.hpp>

#include <tarkel/blinding.hpp>
#include <tarkel/ecmult_common.hpp>
#include <tarkel/ecmult_gen_table.hpp>
#include <tarkel/fault.hpp>
#include <tarkel/group_formulas.hpp>

namespace tarkel {
namespace {

constexpr unsigned windowBits = ecmultGenWindowBits;
constexpr unsigned windowCount = ecmultGenWindows;
static_assert(ecmultGenEntries == 1u << (windowBits - 1) && windowBits * windowCount >= 256);

// Sets r to d*2^(w*i)*G for the digit d of window i of k (oddWindow).
template <class A>
void lookupWindow(A& r, const Scalar& k, unsigned i) noexcept {
  lookupOddMultiple(r, ecmultGenTable[i], oddWindow<windowBits, windowCount>(k, i), 0);
}

// The windows below the top one, summed in lanes chains side by side: lane l sums the run of windows
// l*run to (l + 1)*run - 1.
constexpr unsigned lanes = ecmultGenLanes;
constexpr unsigned run = (windowCount - 1) / lanes;
static_assert(lanes * run + 1 == windowCount);

// Sets lane l of r to the entry of window i of k.
template <class F>
void lookupLane(AffineLanes<F, lanes>& r, const Scalar& k, unsigned i, unsigned l) noexcept {
  AffineOver<F> entry;
  lookupWindow(entry, k, i);
  r.x.lane[l] = entry.x;
  r.y.lane[l] = entry.y;
  memclear(&entry, sizeof entry);
}

// Sets r to the sum of the windows of the odd k, added over the field F in the lanes' chains, their
// additions interleaved. Each chain starts from its first window's entry blinded by b: the entries are
// affine and public, so every addition computes on the accumulators' coordinates, all scaled by powers
// of b, and none of them is known to an observer. The chains' sums are then added from the lowest up,
// and the top window last with the complete addition. Constant time.
//
// Why no incomplete addition goes wrong: lane 0 is the sum of the lowest windows that multiply
// already sums; in lane l, before window i the accumulator is s*G with s = 2^(w*run*l)*t, t odd and
// |s| < 2^(w*i), and the entry e*G has |e| >= 2^(w*i) > |s|, so below 2^252 < N the sum is exact as
// in lane 0. The sum of the lanes below l, |s'| < 2^(w*run*l), and lane l's, 2^(w*run*l) times an odd
// number, are neither equal nor opposite; the sum of all is the one the top window meets in a single
// chain.
template <class F>
void sumWindows(GroupElementJacobian& r, const Scalar& k, const FieldElement& b) {
  JacobianLanes<F, lanes> acc;
  AffineLanes<F, lanes> entry;
  FieldLanes<F, lanes> blind;
  for (unsigned l = 0; l < lanes; ++l) {
    lookupLane(entry, k, l * run, l);
    acc.z.lane[l].setInt(1);
    convert(blind.lane[l], b);
  }
  acc.x = entry.x;
  acc.y = entry.y;
  blindPoint(acc, blind);
  blind.clear();
  for (unsigned i = 1; i < run; ++i) {
    for (unsigned l = 0; l < lanes; ++l) lookupLane(entry, k, l * run + i, l);
    points::addGeIncomplete(acc, acc, entry);
  }
  JacobianOver<F> sum, upper;
  sum.x = acc.x.lane[0], sum.y = acc.y.lane[0], sum.z = acc.z.lane[0];
  for (unsigned l = 1; l < lanes; ++l) {
    upper.x = acc.x.lane[l], upper.y = acc.y.lane[l], upper.z = acc.z.lane[l];
    points::addIncomplete(sum, sum, upper);
  }
  AffineOver<F> top;
  lookupWindow(top, k, windowCount - 1);
  points::addGeComplete(sum, sum, top);
  convertPoint(r, sum);
  memclear(&acc, sizeof acc);
  memclear(&entry, sizeof entry);
  memclear(&sum, sizeof sum);
  memclear(&upper, sizeof upper);
  memclear(&top, sizeof top);
}

// Signed fixed windows over the table of odd multiples: n*G = sum of d_i*2^(w*i)*G, one table read and
// one mixed addition per window, no doubling. The digits need an odd multiplier, so an even n is
// replaced by the odd n' = N - n (N the group order) and the sum negated at the end; 0 stays 0, runs as
// 1 would, and gets its record at the end.
//
// Why no addition goes wrong: before window i the accumulator is s*G, s the sum of the lower digits,
// odd with |s| < 2^(w*i), and the entry is e*G with e = d*2^(w*i), d odd, so |e| > |s|. The accumulator
// is never at infinity (0 < |s| < N). Below the top window |s +- e| < 2^(w*(i+1)) <= 2^252 < N and
// s +- e != 0, so the points are neither equal nor opposite: the incomplete addition is exact there.
// The top window may meet a = b (for n' = 15*2^253 - N) and the endomorphism's 0/0 case of the
// unified slope (two more n'), never a = -b (that needs n' = N); its addition is the complete one. The
// tests search every window for such multipliers and multiply them and their even twins N - n'.
//
// A frame of its own below ecmultGenOver's, so that the spills of the secret arithmetic lie where its
// wipeStack reaches them.
[[gnu::noinline]] void multiply(GroupElementJacobian& r, const Scalar& n, EngineField field,
                                const FieldElement& b) noexcept {
  // A record holding N or more is taken mod N; one subtraction suffices below 2^256.
  Scalar k = n;
  k.reduceUnchecked(static_cast<std::uint64_t>(k.checkOverflow()));
  const auto isZero = static_cast<std::uint64_t>(k.isZero());
  const auto isOne = static_cast<std::uint64_t>(k.isOne());
  const std::uint64_t even = 1 ^ k.getBits(0, 1);
  k.condNegate(even);

  GroupElementJacobian acc;
  overField(field, [&]<class F>() { sumWindows<F>(acc, k, b); });
  // The check of the recoding: the k whose windows were summed gives n back, so that a fault in its
  // reduction or sign, which still gives a point of the curve, ends at z = 0 instead, where the
  // caller's check refuses it. Constant time.
  Scalar again = n;
  again.reduceUnchecked(static_cast<std::uint64_t>(again.checkOverflow()));
  k.condNegate(even);
  const std::uint64_t faulty =
      (1 ^ static_cast<std::uint64_t>(k.equal(again))) & static_cast<std::uint64_t>(fault::checksDecide);
  markFaulty(acc, faulty);
  k.clear();
  again.clear();

  acc.y.condNegate(even);

  // Canonical coordinates, as the 4x64 field leaves them, so that both fields give the same record;
  // 0 and 1 give exactly the records a direct answer would: the infinity record and G with z = 1.
  acc.x.normalize();
  acc.y.normalize();
  acc.z.normalize();
  GroupElementJacobian special;
  special.setGE(Generator);
  acc.x.cmov(special.x, isOne);
  acc.y.cmov(special.y, isOne);
  acc.z.cmov(special.z, isOne);
  special.setInfinity();
  acc.x.cmov(special.x, isZero);
  acc.y.cmov(special.y, isZero);
  acc.z.cmov(special.z, isZero);
  acc.infinity = (static_cast<std::uint64_t>(acc.infinity) | isZero) != 0;
  r = acc;
  // The working copies are as secret as r; the caller wipes r.
  acc.clear();
  special.clear();
}

}  // namespace

void ecmultGenOver(GroupElementJacobian& r, const Scalar& n, EngineField field,
                   const FieldElement& b) noexcept {
  multiply(r, n, field, b);
  // What the table reads and the additions left on the stack below this frame.
  wipeStack();
}

void ecmultGenOver(GroupElementJacobian& r, const Scalar& n, EngineField field) noexcept {
  FieldElement b;
  blindFromSecret(b, n);
  ecmultGenOver(r, n, field, b);
  b.clear();
}

void EcmultGenContext::ecmultGen(GroupElementJacobian& r, const Scalar& n) const {
  if (!initialized) raiseFatal("ecmult_gen context not initialized");
  ecmultGenOver(r, n, engineField());
}

void EcmultGenContext::ecmultGen(GroupElementJacobian& r, const Scalar& n, const FieldElement& b) const {
  if (!initialized) raiseFatal("ecmult_gen context not initialized");
  ecmultGenOver(r, n, engineField(), b);
}

std::unique_ptr<EcmultGenContext> NewEcmultGenContext() {
  auto ctx = std::make_unique<EcmultGenContext>();
  ctx->initialized = true;
  return ctx;
}

void EcmultGen(GroupElementJacobian& r, const Scalar& n) noexcept {
  // A context for one call needs no storage of its own.
  const EcmultGenContext ctx{true};
  ctx.ecmultGen(r, n);
}

}  // namespace tarkel
