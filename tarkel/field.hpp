// SPDX-License-Identifier: MIT
#pragma once
// Elements of the field modulo p = 2^256 - 2^32 - 977.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <system_error>

#include <tarkel/always_inline.hpp>
#include <tarkel/ct.hpp>
#include <tarkel/endian.hpp>
#include <tarkel/error_internal.hpp>
#include <tarkel/fault.hpp>
#include <tarkel/modinv.hpp>

namespace tarkel {

inline constexpr std::uint64_t fieldReductionConstant = 0x1000003D1;          // 2^256 mod p
inline constexpr std::uint64_t fieldReductionConstantShifted = 0x1000003D10;  // 2^260 mod p
inline constexpr std::uint64_t limb0Max = 0xFFFFFFFFFFFFF;                    // 2^52 - 1
inline constexpr std::uint64_t limb4Max = 0xFFFFFFFFFFFF;                     // 2^48 - 1
inline constexpr std::uint64_t fieldModulusLimb0 = 0xFFFFEFFFFFC2F;
inline constexpr std::uint64_t fieldModulusLimb1 = 0xFFFFFFFFFFFFF;
inline constexpr std::uint64_t fieldModulusLimb2 = 0xFFFFFFFFFFFFF;
inline constexpr std::uint64_t fieldModulusLimb3 = 0xFFFFFFFFFFFFF;
inline constexpr std::uint64_t fieldModulusLimb4 = 0xFFFFFFFFFFFF;

// The largest magnitude a record may carry: its limbs stay below 2^63, where the one fold of normalize
// is exact, and so is every operation below.
inline constexpr std::int64_t fieldMagnitudeMax = 1024;

// A fully reduced field value in four 64-bit words, least significant first.
struct FieldElementStorage {
  std::array<std::uint64_t, 4> n{};
};

// A field element in five limbs: value = n[0] + n[1]*2^52 + n[2]*2^104 + n[3]*2^156 + n[4]*2^208 (mod p).
// Limbs 0..3 nominally hold 52 bits and limb 4 holds 48.
//
// magnitude m, from 0 to fieldMagnitudeMax, promises limbs 0..3 <= 2m(2^52 - 1) and limb 4 <=
// 2m(2^48 - 1); additions and negations grow it instead of carrying. Every operation is right for every
// magnitude in that range: add and mulInt refuse a result past it, and negate takes at most 31. Nothing
// checks that the limbs keep the promise.
// normalized promises the canonical form: value < p, every limb inside its nominal width. equal, isZero
// and isOdd require it; the encoders normalize a private copy instead.
//
// Every operation allows any field-element operand to be r itself, and never modifies another operand.
// Only invVar is variable time; everywhere else the bookkeeping is public and may steer branches, the
// limbs never do.
struct FieldElement {
  std::array<std::uint64_t, 5> n{};
  std::int64_t magnitude = 0;
  bool normalized = false;

  // Sets r from 32 big-endian bytes without reduction (values >= p are kept); magnitude 1, not
  // normalized. Constant time. Returns InternalErrc::fieldBytesLength and leaves r unchanged unless b
  // has 32 bytes.
  std::error_code setB32(std::span<const std::uint8_t> b) noexcept;
  // Writes the canonical 32-byte big-endian encoding of r into b; r is unchanged. Any magnitude.
  // Constant time. FatalError "field element byte array must be 32 bytes" unless b has 32 bytes.
  void getB32(std::span<std::uint8_t> b) const;

  // Reduces r to its canonical form; magnitude 1, normalized. Any limbs below 2^63, so any magnitude.
  // Constant time.
  void normalize() noexcept;
  // Folds the bits above 2^256 once and carries; magnitude 1, normalized left as it was. Any magnitude.
  // Constant time.
  void normalizeWeak() noexcept;

  // True when r and a hold the same limbs. Constant time.
  // FatalError "field elements must be normalized for comparison" unless both are normalized.
  [[nodiscard]] bool equal(const FieldElement& a) const;
  // True when r is 0. Constant time. FatalError "field element must be normalized" unless r is normalized.
  [[nodiscard]] bool isZero() const;
  // True when r is odd. Constant time. FatalError "field element must be normalized" unless r is
  // normalized.
  [[nodiscard]] bool isOdd() const;
  // 1 when the value of r is 0 mod p, else 0, for any limbs below 2^63, normalized or not: one fold
  // leaves a value below 2p, which is 0 mod p exactly when its limbs are those of 0 or of p. Constant time.
  [[nodiscard]] std::uint64_t isZeroValue() const noexcept;

  // Sets r = -a, given m >= a's magnitude; magnitude m + 1. Constant time. FatalError "magnitude out of
  // range" unless 0 <= m <= 31.
  void negate(const FieldElement& a, std::int64_t m);
  // Sets r = r + a; magnitudes add. Constant time. FatalError "magnitude out of range", r unchanged,
  // for a sum past fieldMagnitudeMax.
  void add(const FieldElement& a);
  // Sets r = r - a; magnitude r's + a's + 1. Constant time. FatalError "magnitude out of range", r
  // unchanged, unless a's is 0..31 and the result within fieldMagnitudeMax.
  void sub(const FieldElement& a);
  // Sets r = -r when the lowest bit of flag is 1, else leaves the value; magnitude r's + 1 and not
  // normalized either way. Constant time. FatalError "magnitude out of range" unless r's is 0..31.
  void condNegate(std::uint64_t flag);
  // Sets r = r * a for a small a; magnitude times a. Constant time. FatalError "magnitude out of range",
  // r unchanged, for a negative a or a product past fieldMagnitudeMax.
  void mulInt(std::int64_t a);
  // Sets r = a for 0 <= a < 2^52; magnitude 0 for a = 0 else 1, normalized. Constant time.
  void setInt(std::int64_t a) noexcept;
  // Sets r = a, bookkeeping included, when the lowest bit of flag is 1, else leaves r. Constant time; the
  // bookkeeping that comes out depends on flag.
  void cmov(const FieldElement& a, std::uint64_t flag) noexcept;
  // Sets r's limbs to a's when the lowest bit of flag is 1, else leaves them; the bookkeeping becomes a
  // bound for both (the larger magnitude, normalized only when both are), so that it does not depend on
  // flag. Constant time.
  void cmovWiden(const FieldElement& a, std::uint64_t flag) noexcept;
  // Raises r's magnitude to m >= r's own, a looser bound than r needs, and clears normalized; the limbs
  // stay. For results whose bookkeeping must not depend on which formula made them. Constant time.
  void widenMagnitude(std::int64_t m) noexcept;
  // Wipes the limbs; r becomes the normalized 0 of magnitude 0. Constant time.
  void clear() noexcept;

  // Writes the canonical value of r into s; r is unchanged. Any magnitude. Constant time.
  void toStorage(FieldElementStorage& s) const noexcept;
  // Sets r from s; magnitude 1, not normalized. Constant time.
  constexpr void fromStorage(const FieldElementStorage& s) noexcept;

  // Sets r = a*b (mod p); magnitude 1, not normalized. Any magnitudes, 2048 and more included (limbs up
  // to 2^64 - 1): an operand above 8 is weakly normalized in a copy first, by a fold that cannot overflow.
  // Constant time in the values; the magnitudes steer that one branch.
  void mul(const FieldElement& a, const FieldElement& b) noexcept;
  // Sets r = a^2 (mod p); same limbs as mul(a, a), so also for any magnitude. Constant time as mul.
  void sqr(const FieldElement& a) noexcept;
  // Sets r = a^-1 by divsteps (0 for a = 0); magnitude 1, normalized. Any magnitude. Constant time.
  void inv(const FieldElement& a) noexcept;
  // As inv, in variable time: for public values only.
  void invVar(const FieldElement& a) noexcept;
  // Whether this is a square mod p (0 is), by its Jacobi symbol; this unchanged. Any magnitude.
  // Variable time: for public values only.
  [[nodiscard]] bool isSquareVar() const noexcept;
  // Sets r = a^((p+1)/4) and returns whether r^2 = a; magnitude 1, not normalized. Any magnitude.
  // Constant time.
  bool sqrt(const FieldElement& a) noexcept;
  // Sets r = a/2 (mod p); magnitude (a's >> 1) + 1, not normalized. Any magnitude. Constant time.
  void half(const FieldElement& a) noexcept;
};

inline constexpr FieldElement FieldElementOne{{1, 0, 0, 0, 0}, 1, true};
inline constexpr FieldElement FieldElementZero{{0, 0, 0, 0, 0}, 0, true};

// The four 64-bit words, least significant first, of the limbs of a reduced element.
constexpr FieldElementStorage packLimbs(const std::array<std::uint64_t, 5>& n) noexcept {
  return {{n[0] | (n[1] << 52), (n[1] >> 12) | (n[2] << 40), (n[2] >> 24) | (n[3] << 28),
           (n[3] >> 36) | (n[4] << 16)}};
}

// p in four 64-bit words, least significant first.
inline constexpr std::array<std::uint64_t, 4> fieldModulusWords =
    packLimbs({fieldModulusLimb0, fieldModulusLimb1, fieldModulusLimb2, fieldModulusLimb3, fieldModulusLimb4})
        .n;

// 1 when the four words w, least significant first, are below p, else 0. Constant time.
TARKEL_ALWAYS_INLINE std::uint64_t belowFieldModulusBit(const std::array<std::uint64_t, 4>& w) noexcept {
  return lessThanBit(w, fieldModulusWords);
}

// Whether the 32 big-endian bytes b are a canonical field value, that is below p, as the encodings of
// coordinates and of BIP 340's r and keys require. Constant time.
inline bool isCanonicalFieldBytes(std::span<const std::uint8_t, 32> b) noexcept {
  return belowFieldModulusBit(readBigEndian256(b.data())) != 0;
}

// p = 2^256 - 0x1000003D1 for the divsteps inversion, in sparse signed 62-bit limbs.
inline constexpr modinv::Modulus fieldModulusSigned62{
    {{-static_cast<std::int64_t>(fieldReductionConstant), 0, 0, 0, 256}},
    modinv::inverseMod2to62(0 - fieldReductionConstant)};
static_assert(modinv::holds(fieldModulusSigned62, fieldModulusWords));

namespace detail {
// The element of the four words w3..w0, most significant first, as setB32 would leave it (magnitude 1,
// not normalized): for constants.
constexpr FieldElement fieldFromWords(std::uint64_t w3, std::uint64_t w2, std::uint64_t w1,
                                      std::uint64_t w0) noexcept {
  FieldElement f;
  f.fromStorage({{w0, w1, w2, w3}});
  return f;
}
}  // namespace detail

// Folds the bits above 2^256 of limbs t back in as multiples of 2^256 mod p, then carries limbs 0..3
// into their widths. Limb 4 may keep a carry above 48 bits.
TARKEL_ALWAYS_INLINE void foldAndCarry(std::array<std::uint64_t, 5>& t) noexcept {
  const std::uint64_t x = t[4] >> 48;
  t[4] &= limb4Max;
  t[0] += x * fieldReductionConstant;
  t[1] += t[0] >> 52, t[0] &= limb0Max;
  t[2] += t[1] >> 52, t[1] &= limb0Max;
  t[3] += t[2] >> 52, t[2] &= limb0Max;
  t[4] += t[3] >> 52, t[3] &= limb0Max;
}

inline void FieldElement::normalize() noexcept {
  std::array<std::uint64_t, 5> t = n;
  foldAndCarry(t);

  // The value lies in [p, 2^256) exactly when t4 and t1 & t2 & t3 are all ones and t0 >= P0; bit 48 of
  // t4 covers 2^256 and more. Decided by masks, not branches.
  const std::uint64_t needReduction = isZeroBit(t[4] ^ limb4Max) &
                                      isZeroBit((t[1] & t[2] & t[3]) ^ limb0Max) &
                                      (1 ^ lessThanBit(t[0], fieldModulusLimb0));
  const std::uint64_t x = (t[4] >> 48) | needReduction;

  // Adding x*R and dropping bit 256 subtracts x*p.
  t[0] += x * fieldReductionConstant;
  t[1] += t[0] >> 52, t[0] &= limb0Max;
  t[2] += t[1] >> 52, t[1] &= limb0Max;
  t[3] += t[2] >> 52, t[2] &= limb0Max;
  t[4] += t[3] >> 52, t[3] &= limb0Max;
  t[4] &= limb4Max;

  n = t;
  magnitude = 1;
  normalized = true;
  TARKEL_FAULT(n);
}

inline void FieldElement::normalizeWeak() noexcept {
  foldAndCarry(n);
  magnitude = 1;
}

inline bool FieldElement::equal(const FieldElement& a) const {
  if (!normalized || !a.normalized) raiseFatal("field elements must be normalized for comparison");
  return ctEqualWords(n, a.n);
}

inline bool FieldElement::isZero() const {
  if (!normalized) raiseFatal("field element must be normalized");
  return isZeroBit(n) != 0;
}

inline bool FieldElement::isOdd() const {
  if (!normalized) raiseFatal("field element must be normalized");
  return (n[0] & 1) != 0;
}

TARKEL_ALWAYS_INLINE std::uint64_t FieldElement::isZeroValue() const noexcept {
  FieldElement t = *this;
  t.normalizeWeak();
  const std::uint64_t p = (t.n[0] ^ fieldModulusLimb0) | (t.n[1] ^ limb0Max) | (t.n[2] ^ limb0Max) |
                          (t.n[3] ^ limb0Max) | (t.n[4] ^ limb4Max);
  return isZeroBit(t.n) | isZeroBit(p);
}

inline void FieldElement::negate(const FieldElement& a, std::int64_t m) {
  if (static_cast<std::uint64_t>(m) > 31) raiseFatal("magnitude out of range");
  // k*p - a with k = 2m + 1, limb by limb.
  const std::uint64_t k = 2 * static_cast<std::uint64_t>(m) + 1;
  n[0] = k * fieldModulusLimb0 - a.n[0];
  n[1] = k * limb0Max - a.n[1];
  n[2] = k * limb0Max - a.n[2];
  n[3] = k * limb0Max - a.n[3];
  n[4] = k * limb4Max - a.n[4];
  magnitude = m + 1;
  normalized = false;
}

// Raises "magnitude out of range" unless m + am, the magnitude of a sum, is within fieldMagnitudeMax.
// Unsigned and with both parts below 2^62, so that no sum wraps and a negative magnitude, which only a
// record made by hand can hold, is out of range too.
TARKEL_ALWAYS_INLINE void checkMagnitudeSum(std::int64_t m, std::int64_t am) {
  const auto um = static_cast<std::uint64_t>(m), uam = static_cast<std::uint64_t>(am);
  if (__builtin_expect(((um | uam) >> 62) != 0 || um + uam > static_cast<std::uint64_t>(fieldMagnitudeMax),
                       0))
    raiseFatal("magnitude out of range");
}

inline void FieldElement::add(const FieldElement& a) {
  checkMagnitudeSum(magnitude, a.magnitude);
  for (std::size_t i = 0; i < 5; ++i) n[i] += a.n[i];
  magnitude += a.magnitude;
  normalized = false;
  TARKEL_FAULT(n);
}

inline void FieldElement::sub(const FieldElement& a) {
  FieldElement negA;
  negA.negate(a, a.magnitude);
  add(negA);
}

inline void FieldElement::condNegate(std::uint64_t flag) {
  FieldElement negated;
  negated.negate(*this, magnitude);
  cmovWiden(negated, flag);
}

inline void FieldElement::mulInt(std::int64_t a) {
  const auto um = static_cast<std::uint64_t>(magnitude), ua = static_cast<std::uint64_t>(a);
  // Both within the bound first, so that the product cannot wrap.
  if (um > static_cast<std::uint64_t>(fieldMagnitudeMax) ||
      ua > static_cast<std::uint64_t>(fieldMagnitudeMax) ||
      um * ua > static_cast<std::uint64_t>(fieldMagnitudeMax))
    raiseFatal("magnitude out of range");
  for (auto& limb : n) limb *= ua;
  magnitude *= a;
  normalized = false;
}

inline void FieldElement::setInt(std::int64_t a) noexcept {
  n = {static_cast<std::uint64_t>(a), 0, 0, 0, 0};
  magnitude = a != 0 ? 1 : 0;
  normalized = true;
}

inline void FieldElement::cmov(const FieldElement& a, std::uint64_t flag) noexcept {
  tarkel::cmov(n, a.n, flag);
  // The bookkeeping moves with the limbs, also by mask, so that a secret flag never steers a branch.
  tarkel::cmov(magnitude, a.magnitude, flag);
  tarkel::cmov(normalized, a.normalized, flag);
}

inline void FieldElement::cmovWiden(const FieldElement& a, std::uint64_t flag) noexcept {
  tarkel::cmov(n, a.n, flag);
  magnitude = std::max(magnitude, a.magnitude);
  normalized = normalized && a.normalized;
}

inline void FieldElement::widenMagnitude(std::int64_t m) noexcept {
  magnitude = m;
  normalized = false;
}

inline void FieldElement::clear() noexcept {
  memclear(n.data(), sizeof n);
  magnitude = 0;
  normalized = true;
}

inline void FieldElement::toStorage(FieldElementStorage& s) const noexcept {
  FieldElement copy = *this;
  copy.normalize();
  s = packLimbs(copy.n);
}

constexpr void FieldElement::fromStorage(const FieldElementStorage& s) noexcept {
  n[0] = s.n[0] & limb0Max;
  n[1] = ((s.n[0] >> 52) | (s.n[1] << 12)) & limb0Max;
  n[2] = ((s.n[1] >> 40) | (s.n[2] << 24)) & limb0Max;
  n[3] = ((s.n[2] >> 28) | (s.n[3] << 36)) & limb0Max;
  n[4] = (s.n[3] >> 16) & limb4Max;
  magnitude = 1;
  normalized = false;
}

inline void FieldElement::half(const FieldElement& a) noexcept {
  const std::int64_t m = a.magnitude;
  std::uint64_t t0 = a.n[0], t1 = a.n[1], t2 = a.n[2], t3 = a.n[3], t4 = a.n[4];

  // Add p when the value is odd (only limb 0 has odd weight), so that the shift below is exact.
  const std::uint64_t mask = maskFromBit(t0);
  t0 += (mask >> 12) & fieldModulusLimb0;
  t1 += mask >> 12;
  t2 += mask >> 12;
  t3 += mask >> 12;
  t4 += mask >> 16;

  n[0] = (t0 >> 1) + ((t1 & 1) << 51);
  n[1] = (t1 >> 1) + ((t2 & 1) << 51);
  n[2] = (t2 >> 1) + ((t3 & 1) << 51);
  n[3] = (t3 >> 1) + ((t4 & 1) << 51);
  n[4] = t4 >> 1;
  magnitude = (m >> 1) + 1;
  normalized = false;
}

}  // namespace tarkel

#include <tarkel/field_mul.hpp>
