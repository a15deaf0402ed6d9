// SPDX-License-Identifier: MIT
#pragma once
// The point formulas, written once for both field types: over FieldElement they are the operations of
// GroupElementJacobian (group.hpp), whose contracts and bookkeeping they keep; over FieldElement4x64
// they serve the multiplication engines on processors with mulx and adcx/adox, on point records of their
// own. Both field types have the same member names (field_4x64.hpp), so every formula reads the same
// for both; group.cpp defines the formulas and builds them for each.

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include <tarkel/cpu_features.hpp>
#include <tarkel/field.hpp>
#include <tarkel/field_concept.hpp>
#include <tarkel/field_sqrt.hpp>
#include <tarkel/group.hpp>

#if TARKEL_HAVE_FIELD_4X64
#include <tarkel/field_4x64.hpp>
#endif

namespace tarkel {

#if TARKEL_HAVE_FIELD_4X64
// The engines' points over the 4x64 field, as GroupElementAffine and GroupElementJacobian over
// FieldElement: only the flag marks infinity.
struct AffinePoint4x64 {
  FieldElement4x64 x;
  FieldElement4x64 y;
  bool infinity = false;
};

struct JacobianPoint4x64 {
  FieldElement4x64 x;
  FieldElement4x64 y;
  FieldElement4x64 z;
  bool infinity = false;
};
#endif

// The point records over a field type F: PointsOver<F>::Affine and ::Jacobian.
template <Field F>
struct PointsOver;
template <>
struct PointsOver<FieldElement> {
  using Affine = GroupElementAffine;
  using Jacobian = GroupElementJacobian;
};
#if TARKEL_HAVE_FIELD_4X64
template <>
struct PointsOver<FieldElement4x64> {
  using Affine = AffinePoint4x64;
  using Jacobian = JacobianPoint4x64;
};
#endif
template <class F>
using AffineOver = typename PointsOver<F>::Affine;
template <class F>
using JacobianOver = typename PointsOver<F>::Jacobian;

// N points over F taken as one record, coordinate by coordinate in FieldLanes: a formula over it runs
// the points' field operations in turn, so that the independent chains of products overlap in the
// processor instead of each waiting on its own. Every point finite.
template <class F, std::size_t N>
struct AffineLanes {
  FieldLanes<F, N> x, y;
  bool infinity = false;
};

template <class F, std::size_t N>
struct JacobianLanes {
  FieldLanes<F, N> x, y, z;
  bool infinity = false;
};

// The chains of additions that generator multiplication runs side by side.
inline constexpr std::size_t ecmultGenLanes = 2;

// The field type of a point record P.
template <class P>
using FieldOf = std::remove_cvref_t<decltype(std::declval<P&>().x)>;

// Runs body.template operator()<F>() with F the field type that field says, and returns its result:
// the one place where an engine's field is chosen. FieldElement4x64 only where the processor has it
// (field4x64Selected, or cpuHasMulxAdx for a test's own choice); a build without it always runs
// FieldElement.
template <class Body>
decltype(auto) overField(EngineField field, Body&& body) {
#if TARKEL_HAVE_FIELD_4X64
  if (field == EngineField::field4x64) return body.template operator()<FieldElement4x64>();
#else
  (void)field;
#endif
  return body.template operator()<FieldElement>();
}

// Sets r to the value of a in another field type, or copies a within one: the engines' entry and exit.
// The 4x64 form of a FieldElement of any magnitude up to the bound; the FieldElement of a 4x64 element
// canonical, magnitude 1, normalized. Constant time.
inline void convert(FieldElement& r, const FieldElement& a) noexcept { r = a; }
#if TARKEL_HAVE_FIELD_4X64
inline void convert(FieldElement4x64& r, const FieldElement& a) noexcept { r.fromFieldElement(a); }
inline void convert(FieldElement& r, const FieldElement4x64& a) noexcept { a.toFieldElement(r); }
#endif

// Sets r to the point a, coordinate by coordinate through convert: affine to affine, Jacobian to
// Jacobian. Constant time.
template <class P, class Q>
void convertPoint(P& r, const Q& a) noexcept {
  convert(r.x, a.x);
  convert(r.y, a.y);
  if constexpr (requires { r.z; }) convert(r.z, a.z);
  r.infinity = a.infinity;
}

// The formulas, for J = JacobianOver<F> and A = AffineOver<F> of either field type. Each keeps the
// contract of the GroupElementJacobian operation of its name: operands that may be r, what the special
// cases give, and, over FieldElement, the magnitudes of the results.
namespace points {

// Sets r to the point at infinity: x = 0, y = 1, z = 0.
template <class J>
void setInfinity(J& r) noexcept;
// Sets r from the affine a with z = 1.
template <class J, class A>
void setGE(J& r, const A& a) noexcept;
// Sets r = 2a, as GroupElementJacobian::double_.
template <class J>
void double_(J& r, const J& a);
// Sets r = a + b for any a and a finite b, in variable time, as GroupElementJacobian::addGeVar.
template <class J, class A>
void addGeVar(J& r, const J& a, const A& b);
// Sets r = a + b for any a and b, in constant time, as GroupElementJacobian::addGeComplete.
template <class J, class A>
void addGeComplete(J& r, const J& a, const A& b);
// addGeComplete that also sets the lowest bit of faulty when the sum's case (infinity or not) decided
// from R disagrees with the one decided from U1 - U2: a fault that turns the endomorphism's 0/0 case
// into a = -b would otherwise drop the partial sum and still give a point of the curve. Constant time.
template <class J, class A>
void addGeComplete(J& r, const J& a, const A& b, std::uint64_t& faulty);
// Sets r = a + b for finite a != +-b, in constant time, as GroupElementJacobian::addGeIncomplete.
template <class J, class A>
void addGeIncomplete(J& r, const J& a, const A& b);
// addGeIncomplete on every lane at once, the sums' operations interleaved. Constant time.
template <class F, std::size_t N>
void addGeIncomplete(JacobianLanes<F, N>& r, const JacobianLanes<F, N>& a, const AffineLanes<F, N>& b);
// Sets r = a + b for finite Jacobian a != +-b, in constant time: the addition of two Jacobian points
// without its exceptional cases, for a caller that knows they cannot occur. r may be a or b.
template <class J>
void addIncomplete(J& r, const J& a, const J& b);
// Moves a into r when the lowest bit of flag is 1, as GroupElementJacobian::cmov. Constant time.
template <class J>
void cmov(J& r, const J& a, std::uint64_t flag) noexcept;

// Sets root to the square root of x^3 + 7 whose parity is odd, canonical (magnitude 1, normalized),
// computed over F, and returns true; returns false and leaves root unchanged when x^3 + 7 is not a
// square. x may have any magnitude. Variable time: for public x only.
template <class F>
bool liftXVar(FieldElement& root, const FieldElement& x, bool odd) noexcept;

// liftXVar for N values at once: found[i] says whether xs[i]^3 + 7 is a square, and roots[i] is set to
// its root of parity odd when it is, else left unchanged. roots may not overlap xs. Variable time: for
// public xs only.
template <class F, std::size_t N>
void liftXLanesVar(std::span<FieldElement, N> roots, std::span<bool, N> found,
                   std::span<const FieldElement, N> xs, bool odd) noexcept;

}  // namespace points

}  // namespace tarkel
