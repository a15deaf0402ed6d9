// SPDX-License-Identifier: MIT
#pragma once
// Points of the curve y^2 = x^3 + 7: affine and Jacobian forms, the generator, and the 64-byte
// encoding. Points never normalize a caller's coordinates: where canonical values are needed they
// normalize copies.

#include <array>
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
  // Returns whether both are at infinity, or neither and the coordinates agree mod p.
  [[nodiscard]] bool equal(const GroupElementAffine& a) const noexcept;
  // Sets r to the affine form of a with one field inversion; a is unchanged.
  void setGEJ(const GroupElementJacobian& a) noexcept;
  void toStorage(GroupElementStorage& s) const noexcept;
  void fromStorage(const GroupElementStorage& s) noexcept;
  // Writes x then y, reduced and big-endian, into buf[0..63]; all zero for infinity.
  // FatalError "buffer too small for group element" when buf has fewer than 64 bytes.
  void toBytes(std::span<std::uint8_t> buf) const;
  // Reads buf[0..63] without range or curve checks; all zero gives infinity.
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
  // Result magnitudes 3, 3, 1. Branch-free.
  void double_(const GroupElementJacobian& a);
  // Sets r = a + b; r may be a or b. Variable time: for public points only.
  // The general result has z = 1 and magnitudes 5, 3. A record with z = 0 but the infinity flag clear
  // stands for (0, 0), as setGEJ makes it (the inverse of 0 is 0); its sums are decided on the affine
  // forms like all others: equal forms double a, opposite ones give infinity, the rest take the chord.
  void addVar(const GroupElementJacobian& a, const GroupElementJacobian& b);
  // Sets r = a + b, any a and b, as addVar but leaving the sum Jacobian, without its inversion; r may be
  // a or b. Variable time: for public points only. Magnitudes 6, 3, 1 for the chord, those of double_
  // for a = b, the other operand's when one is at infinity.
  void addJacobianVar(const GroupElementJacobian& a, const GroupElementJacobian& b);
  // Sets r = a + b for any a and a finite affine b; r may be a. Variable time: for public points only.
  // Magnitudes 6, 3, 1 for the chord, those of double_ for a = b, b's and 1 for a at infinity.
  void addGeVar(const GroupElementJacobian& a, const GroupElementAffine& b);
  // Sets r = a + b for a finite affine b, given bDoubled = 2b (affine, finite): correct also when a is
  // at infinity, equal to b or to -b, without a branch on either point. r may be a. Result magnitudes:
  // x the largest of 6, b.x's and bDoubled.x's, y the largest of 3, b.y's and bDoubled.y's, z 1 (the
  // masked moves keep a bound valid for every case; 6, 3, 1 for operands of magnitude 1). At infinity
  // only the flag counts.
  void addGeConst(const GroupElementJacobian& a, const GroupElementAffine& b,
                  const GroupElementAffine& bDoubled);
  // Sets r = a + b for any a and b, infinity flags included (a = b, a = -b, either or both at
  // infinity), without a branch or an address that depends on either point. r may be a. Any operand
  // magnitudes up to 31. Result magnitudes max(3, a.x's, b.x's), max(2, a.y's, b.y's), max(1, a.z's),
  // the same for every value of the points; at infinity only the flag counts.
  void addGeConst(const GroupElementJacobian& a, const GroupElementAffine& b);
  // Sets r = a + b for a finite a and b with a != b and a != -b, which the caller must know: there is
  // no check, and for such a pair r is no sum. Branch-free; r may be a. Result magnitudes 6, 3, 1.
  void addGeIncomplete(const GroupElementJacobian& a, const GroupElementAffine& b);
  // Moves a into r when the lowest bit of flag is 1: limbs and infinity flag by mask, while every
  // magnitude becomes the larger of the two and normalized the and of the two, so that no bookkeeping
  // depends on flag. Branch-free.
  void cmov(const GroupElementJacobian& a, std::uint64_t flag) noexcept;
};

namespace detail {

// 1 when the value of a is 0 mod p, else 0; branch-free. One fold leaves a value below 2p, which is 0
// mod p exactly when its limbs are those of 0 or of p.
TARKEL_ALWAYS_INLINE std::uint64_t isZeroValue(const FieldElement& a) noexcept {
  FieldElement t = a;
  t.normalizeWeak();
  const auto& n = t.n;
  const std::uint64_t zero = n[0] | n[1] | n[2] | n[3] | n[4];
  const std::uint64_t p = (n[0] ^ fieldModulusLimb0) | (n[1] ^ limb0Max) | (n[2] ^ limb0Max) |
                          (n[3] ^ limb0Max) | (n[4] ^ limb4Max);
  return isZeroBit(zero) | isZeroBit(p);
}

// The mixed addition (madd) of a Jacobian a = (X1, Y1, Z1) and an affine b = (x2, y2), in two steps
// that every addition of an affine point shares, whatever it does with the exceptional cases:
// U2 = x2*Z1^2, S2 = y2*Z1^3, H = U2 - X1, R = S2 - Y1,
// X3 = R^2 - H^3 - 2*X1*H^2, Y3 = R*(X1*H^2 - X3) - Y1*H^3, Z3 = Z1*H.

// Sets u2 = U2 and s2 = S2, b brought to a's z. Branch-free.
TARKEL_ALWAYS_INLINE void maddImage(FieldElement& u2, FieldElement& s2, const GroupElementJacobian& a,
                                    const GroupElementAffine& b) {
  FieldElement zz;
  zz.sqr(a.z);      // Z1^2
  u2.mul(b.x, zz);  // U2
  s2.mul(b.y, zz);
  s2.mul(s2, a.z);  // S2
}

// Sets h = H and rr = R. Branch-free.
TARKEL_ALWAYS_INLINE void maddDifferences(FieldElement& h, FieldElement& rr, const GroupElementJacobian& a,
                                          const GroupElementAffine& b) {
  maddImage(h, rr, a, b);
  h.sub(a.x);   // H
  rr.sub(a.y);  // R
}

// Sets x3 = R^2 - H^3 - 2*U1*H^2 and y3 = R*(U1*H^2 - X3) - S1*H^3, the chord step that the Jacobian
// addition (U1 = X1*Z2^2, S1 = Y1*Z2^3) and the mixed one (U1 = X1, S1 = Y1) share. Branch-free.
// Magnitudes 6 and 3, whatever those of the inputs.
TARKEL_ALWAYS_INLINE void chordXY(FieldElement& x3, FieldElement& y3, const FieldElement& u1,
                                  const FieldElement& s1, const FieldElement& h, const FieldElement& rr) {
  FieldElement hh, hhh, v;
  hh.sqr(h);
  hhh.mul(h, hh);  // H^3
  v.mul(u1, hh);   // U1*H^2
  FieldElement twoV = v, s1h3;
  twoV.add(v);
  x3.sqr(rr);
  x3.sub(hhh);
  x3.sub(twoV);  // X3
  y3 = v;
  y3.sub(x3);
  y3.mul(y3, rr);
  s1h3.mul(s1, hhh);
  y3.sub(s1h3);  // Y3
}

// Sets r = (X3, Y3, Z3) from h = H and rr = R, with the infinity flag clear: the sum for a finite a and
// H != 0. Branch-free; r may be a. Magnitudes: X3 6, Y3 3, Z3 1, and inputs of at most these keep H
// at 8 and R at 5.
TARKEL_ALWAYS_INLINE void maddChord(GroupElementJacobian& r, const GroupElementJacobian& a,
                                    const FieldElement& h, const FieldElement& rr) {
  FieldElement x3, y3;
  chordXY(x3, y3, a.x, a.y, h, rr);
  r.z.mul(a.z, h);  // Z3, after the last read of a.x and a.y
  r.x = x3;
  r.y = y3;
  r.infinity = false;
}

// Marks as public the infinity flag of a product of a secret scalar and the bookkeeping of its
// coordinates; the caller says why these are no secret.
inline void declassifyShape(const GroupElementJacobian& p) noexcept {
  declassify(&p.infinity, sizeof p.infinity);
  for (const FieldElement* c : {&p.x, &p.y, &p.z}) {
    declassify(&c->magnitude, sizeof c->magnitude);
    declassify(&c->normalized, sizeof c->normalized);
  }
}

constexpr FieldElement fieldFromWords(std::uint64_t w3, std::uint64_t w2, std::uint64_t w1,
                                      std::uint64_t w0) noexcept {
  FieldElement f;
  f.fromStorage({{w0, w1, w2, w3}});
  return f;
}
}  // namespace detail

// The standard generator, with the bookkeeping that decoding its 32-byte coordinates leaves
// (magnitude 1, not normalized). Constant data: no initialization order can bite.
inline constexpr FieldElement GeneratorX =
    detail::fieldFromWords(0x79BE667EF9DCBBAC, 0x55A06295CE870B07, 0x029BFCDB2DCE28D9, 0x59F2815B16F81798);
inline constexpr FieldElement GeneratorY =
    detail::fieldFromWords(0x483ADA7726A3C465, 0x5DA4FBFC0E1108A8, 0xFD17B448A6855419, 0x9C47D08FFB10D4B8);
inline constexpr GroupElementAffine Generator{GeneratorX, GeneratorY, false};

// 2G, the sum that a constant-time addition of G must give when the other operand is G itself.
inline constexpr GroupElementAffine GeneratorDoubled{
    detail::fieldFromWords(0xC6047F9441ED7D6D, 0x3045406E95C07CD8, 0x5C778E4B8CEF3CA7, 0xABAC09B95C709EE5),
    detail::fieldFromWords(0x1AE168FEA63DC339, 0xA3C58419466CEAEE, 0xF7F632653266D0E1, 0x236431A950CFE52A),
    false};

}  // namespace tarkel
