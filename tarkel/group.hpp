// SPDX-License-Identifier: MIT
#pragma once
// Points of the curve y^2 = x^3 + 7: affine and Jacobian forms, the generator, and the 64-byte
// encoding. Points never normalize a caller's coordinates: where canonical values are needed they
// normalize copies.
//
// Operations may branch on the infinity flags of their operands but are constant time in the
// coordinates, except where a doc line says variable time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include <tarkel/field.hpp>

namespace tarkel {

struct GroupElementJacobian;

// 32 big-endian bytes each of the fully reduced x and y; all 64 zero for the point at infinity.
struct GroupElementStorage {
  std::array<std::uint8_t, 32> x{};
  std::array<std::uint8_t, 32> y{};
};

// An affine point (x, y). Only the infinity flag marks the point at infinity.
struct GroupElementAffine {
  FieldElement x;
  FieldElement y;
  bool infinity = false;

  // Sets r = (x, y) with the elements copied as they are, bookkeeping included.
  void setXY(const FieldElement& x, const FieldElement& y) noexcept;
  // Sets r to the point with this x whose y has the given parity; returns false and leaves r
  // unchanged when x^3 + 7 is not a square. x is stored as given. Variable time.
  bool setXOVar(const FieldElement& x, bool odd) noexcept;
  [[nodiscard]] bool isInfinity() const noexcept { return infinity; }
  // Sets r to the point at infinity with both coordinates zero.
  void setInfinity() noexcept;
  // Returns whether r is at infinity or satisfies the curve equation (values taken mod p).
  [[nodiscard]] bool isValid() const noexcept;
  // Sets r = -a; r may be a. a.y's magnitude must not exceed 31.
  void negate(const GroupElementAffine& a);
  // Returns whether both are at infinity, or neither and the coordinates agree mod p. Variable time.
  [[nodiscard]] bool equal(const GroupElementAffine& a) const noexcept;
  // Sets r to the affine form of a with one field inversion; a is unchanged.
  void setGEJ(const GroupElementJacobian& a) noexcept;
  // As setGEJ, with the variable-time inversion and nothing wiped: for public points only.
  void setGEJVar(const GroupElementJacobian& a) noexcept;
  // Writes the reduced coordinates into s; all zero for infinity.
  void toStorage(GroupElementStorage& s) const noexcept;
  // Sets r from s without range or curve checks; all zero gives infinity. Variable time.
  void fromStorage(const GroupElementStorage& s) noexcept;
  // Writes x then y, reduced and big-endian, into buf[0..63]; all zero for infinity.
  // FatalError "buffer too small for group element" when buf has fewer than 64 bytes.
  void toBytes(std::span<std::uint8_t> buf) const;
  // Reads buf[0..63] without range or curve checks; all zero gives infinity. Variable time.
  // FatalError "buffer too small for group element" when buf has fewer than 64 bytes.
  void fromBytes(std::span<const std::uint8_t> buf);
};

// A Jacobian point standing for (x/z^2, y/z^3). Only the infinity flag marks the point at infinity.
struct GroupElementJacobian {
  FieldElement x;
  FieldElement y;
  FieldElement z;
  bool infinity = false;

  // Sets r to the point at infinity: x = 0, y = 1, z = 0.
  void setInfinity() noexcept;
  [[nodiscard]] bool isInfinity() const noexcept { return infinity; }
  // Sets r from an affine point with z = 1.
  void setGE(const GroupElementAffine& a) noexcept;
  // Wipes the coordinates (all zero) and sets the infinity flag.
  void clear() noexcept;

  // Sets r = 2a; r may be a. The infinity flag is copied, the coordinates computed regardless.
  // Result magnitudes 3, 3, 1. Constant time.
  void double_(const GroupElementJacobian& a);

  // The additions, one for each contract. Every one allows r to be a (addVar also b) and leaves its
  // operands unchanged.

  // Sets r = a + b, any a and b. Variable time: for public points only.
  // The general result has z = 1 and magnitudes 5, 3. A record with z = 0 but the infinity flag clear
  // stands for (0, 0), as setGEJ makes it (the inverse of 0 is 0); its sums are decided on the affine
  // forms like all others: equal forms double a, opposite ones give infinity, the rest take the chord.
  void addVar(const GroupElementJacobian& a, const GroupElementJacobian& b);
  // Sets r = a + b for valid a and b only (at infinity, or on the curve with z not 0), the sum left
  // Jacobian; r may be a or b. Variable time: for public points only. Magnitudes 6, 3, 1 for the chord,
  // those of double_ for a = b, the other operand's when one is at infinity.
  void addJacobianVar(const GroupElementJacobian& a, const GroupElementJacobian& b);
  // Sets r = a + b for any a and a finite affine b. Variable time: for public points only.
  // Magnitudes 6, 3, 1 for the chord, those of double_ for a = b, b's and 1 for a at infinity.
  void addGeVar(const GroupElementJacobian& a, const GroupElementAffine& b);
  // Sets r = a + b for any a and b, infinity flags included (a = b, a = -b, either or both at
  // infinity). Constant time: no branch or address depends on either point. Any operand magnitudes up
  // to 31. Result magnitudes max(3, a.x's, b.x's), max(2, a.y's, b.y's), max(1, a.z's), the same for
  // every value of the points; at infinity only the flag counts.
  void addGeComplete(const GroupElementJacobian& a, const GroupElementAffine& b);
  // Sets r = a + b for a finite a and b with a != b and a != -b, which the caller must know: there is
  // no check, and for such a pair r is no sum. Constant time. Result magnitudes 6, 3, 1.
  void addGeIncomplete(const GroupElementJacobian& a, const GroupElementAffine& b);

  // Returns whether r is finite and its affine x, x/z^2, equals v mod p: x = v*z^2, without an
  // inversion. Any magnitudes; z must not be 0 when finite. Variable time: for public points only.
  [[nodiscard]] bool xEqualsVar(const FieldElement& v) const noexcept;

  // Moves a into r when the lowest bit of flag is 1: limbs and infinity flag by mask, while every
  // magnitude becomes the larger of the two and normalized the and of the two, so that no bookkeeping
  // depends on flag. Constant time.
  void cmov(const GroupElementJacobian& a, std::uint64_t flag) noexcept;
};

// The x that setXOAllVar lifts side by side, their square roots sharing one chain of squarings: lift
// in groups of this size for the full speed.
inline constexpr std::size_t liftXLanes = 4;

// Sets found[i] to whether xs[i]^3 + 7 is a square and, where it is, r[i] to the point of x xs[i] (as
// given) whose y has the given parity, as setXOVar one by one; r[i] is unchanged elsewhere. Variable
// time: for public xs only. FatalError "lift spans of unequal lengths" unless r and found have xs's.
void setXOAllVar(std::span<GroupElementAffine> r, std::span<bool> found, std::span<const FieldElement> xs,
                 bool odd);

// Sets roots[i] to a[i]^((p+1)/4), normalized, and found[i] to whether that is a square root of a[i],
// for up to liftXLanes values, their chains of squarings side by side over the engines' field. Variable
// time: for public values only. FatalError "square root spans of unequal lengths" unless the three spans
// have one length, from 1 to liftXLanes.
void sqrtAllVar(std::span<FieldElement> roots, std::span<bool> found, std::span<const FieldElement> a);

namespace detail {

// Marks as public the infinity flag of a product of a secret scalar and the bookkeeping of its
// coordinates; the caller says why these are no secret.
inline void declassifyShape(const GroupElementJacobian& p) noexcept {
  declassify(&p.infinity, sizeof p.infinity);
  for (const FieldElement* c : {&p.x, &p.y, &p.z}) {
    declassify(&c->magnitude, sizeof c->magnitude);
    declassify(&c->normalized, sizeof c->normalized);
  }
}

}  // namespace detail

// The standard generator, with the bookkeeping that decoding its 32-byte coordinates leaves
// (magnitude 1, not normalized). Constant data: no initialization order can bite.
inline constexpr FieldElement GeneratorX =
    detail::fieldFromWords(0x79BE667EF9DCBBAC, 0x55A06295CE870B07, 0x029BFCDB2DCE28D9, 0x59F2815B16F81798);
inline constexpr FieldElement GeneratorY =
    detail::fieldFromWords(0x483ADA7726A3C465, 0x5DA4FBFC0E1108A8, 0xFD17B448A6855419, 0x9C47D08FFB10D4B8);
inline constexpr GroupElementAffine Generator{GeneratorX, GeneratorY, false};

}  // namespace tarkel
