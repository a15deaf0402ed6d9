// SPDX-License-Identifier: MIT
#pragma once
// Eight field elements at once in AVX-512 IFMA: five 52-bit limbs per lane, one zmm register per limb.
// A product costs about as much as two of the 4x64 field's but gives eight, so it serves where eight
// independent chains run side by side (verifying many signatures); one chain would wait on its latency.
// Every function is compiled for AVX-512 IFMA alone (TARKEL_IFMA_TARGET), so the rest of the library
// still runs everywhere; the caller checks fieldIfmaSelected (tarkel/cpu_features.hpp) first.
//
// Not constant time in the lanes' use here: isZeroMask and the masks it gives steer the callers'
// branches. Every user of this field works on public values only.

#include <tarkel/cpu_features.hpp>

#if TARKEL_HAVE_FIELD_IFMA

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include <tarkel/field.hpp>

#define TARKEL_IFMA_TARGET __attribute__((target("avx512f,avx512ifma,avx512vl")))
#define TARKEL_IFMA_INLINE inline __attribute__((always_inline, target("avx512f,avx512ifma,avx512vl")))

namespace tarkel {

inline constexpr std::size_t fieldLanes = 8;

// Eight field elements in memory, limb by limb: n[i][l] is limb i of lane l.
struct alignas(64) FieldElement8Storage {
  std::array<std::array<std::uint64_t, fieldLanes>, 5> n{};
};

// Eight field elements, value_l = sum of n[i][l] * 2^(52i) (mod p).
//
// Every operation takes and leaves limbs 0..3 below 2^52 and limb 4 below 2^49, as the multiplier needs
// (it reads 52 bits of each operand): a value below 2^257, not always below p. normalize gives the
// canonical value. Any operand may be r itself.
struct FieldElement8 {
  __m512i n[5];

  // Sets every lane to v, for v below 2^52.
  TARKEL_IFMA_INLINE void setInt(std::uint64_t v) noexcept {
    n[0] = _mm512_set1_epi64(static_cast<long long>(v));
    for (std::size_t i = 1; i < 5; ++i) n[i] = _mm512_setzero_si512();
  }
  // Sets r from memory, whose limbs must keep the bounds above (the limbs of a normalized FieldElement
  // do).
  TARKEL_IFMA_INLINE void load(const FieldElement8Storage& s) noexcept {
    for (std::size_t i = 0; i < 5; ++i) n[i] = _mm512_load_si512(s.n[i].data());
  }
  // Writes the limbs of r, as they are, into s.
  TARKEL_IFMA_INLINE void store(FieldElement8Storage& s) const noexcept {
    for (std::size_t i = 0; i < 5; ++i) _mm512_store_si512(s.n[i].data(), n[i]);
  }

  TARKEL_IFMA_INLINE void add(const FieldElement8& a) noexcept;
  TARKEL_IFMA_INLINE void sub(const FieldElement8& a) noexcept;
  TARKEL_IFMA_INLINE void negate(const FieldElement8& a) noexcept;
  TARKEL_IFMA_INLINE void mul(const FieldElement8& a, const FieldElement8& b) noexcept;
  TARKEL_IFMA_INLINE void sqr(const FieldElement8& a) noexcept;
  // Sets r to the canonical values, below p.
  TARKEL_IFMA_INLINE void normalize() noexcept;
  // Bit l set when lane l's value is 0 mod p; r unchanged.
  [[nodiscard]] TARKEL_IFMA_INLINE __mmask8 isZeroMask() const noexcept;
  // Moves a's lanes into r where the low eight bits of mask have their bit set.
  TARKEL_IFMA_INLINE void select(const FieldElement8& a, unsigned mask) noexcept {
    const auto m = static_cast<__mmask8>(mask);
    for (std::size_t i = 0; i < 5; ++i) n[i] = _mm512_mask_mov_epi64(n[i], m, a.n[i]);
  }
  // Sets lane l from the four little-endian 64-bit words of a value below 2^256 (the words of a
  // FieldElement4x64 or a FieldElementStorage) at base + idx[l] bytes.
  TARKEL_IFMA_INLINE void gatherWords(__m512i idx, const std::uint8_t* base) noexcept;
  // Writes the canonical value of lane l as four words at base + idx[l] bytes, for the lanes of mask;
  // r is unchanged.
  TARKEL_IFMA_INLINE void scatterWords(__m512i idx, std::uint8_t* base, unsigned mask) const noexcept;
};

namespace fieldifma {

// Shifts of each lane by a constant, through the compiler's vector types: g++ 12's own intrinsics for
// them read an undefined register that -Wmaybe-uninitialized reports.
using Words = std::uint64_t __attribute__((vector_size(64)));
TARKEL_IFMA_INLINE __m512i shiftRight(__m512i a, int k) noexcept {
  return reinterpret_cast<__m512i>(reinterpret_cast<Words>(a) >> k);
}
TARKEL_IFMA_INLINE __m512i shiftLeft(__m512i a, int k) noexcept {
  return reinterpret_cast<__m512i>(reinterpret_cast<Words>(a) << k);
}

TARKEL_IFMA_INLINE __m512i broadcast(std::uint64_t v) noexcept {
  return _mm512_set1_epi64(static_cast<long long>(v));
}

// hi += lo >> 52, lo keeps its 52 low bits.
TARKEL_IFMA_INLINE void carry(__m512i& lo, __m512i& hi) noexcept {
  hi = _mm512_add_epi64(hi, fieldifma::shiftRight(lo, 52));
  lo = _mm512_and_si512(lo, broadcast(limb0Max));
}

// Brings limbs below 2^62 back into the bounds: the bits of limb 4 from 2^256 up are folded in as
// multiples of R = 2^256 mod p, then limbs 0..3 carry into limb 4, which ends below 2^48 + 2.
TARKEL_IFMA_INLINE void normalizeWeak(__m512i (&t)[5]) noexcept {
  const __m512i x = fieldifma::shiftRight(t[4], 48);  // below 2^14, so x*R is below 2^52
  t[4] = _mm512_and_si512(t[4], broadcast(limb4Max));
  t[0] = _mm512_madd52lo_epu64(t[0], x, broadcast(fieldReductionConstant));
  carry(t[0], t[1]);
  carry(t[1], t[2]);
  carry(t[2], t[3]);
  carry(t[3], t[4]);
}

// 4p limb by limb: above every limb the bounds allow, so that 4p - a never goes below 0.
inline constexpr std::array<std::uint64_t, 5> fourP{4 * fieldModulusLimb0, 4 * limb0Max, 4 * limb0Max,
                                                    4 * limb0Max, 4 * limb4Max};

// Reduces the ten columns t of a product (each below 2^57, t[9] below 2^47) to the bounds. The columns
// 5..9 are carried below 2^52 and folded down by 2^260 = 16R (mod p), whose product with column 9 has a
// high part at 2^260 again; that part and limb 4's bits from 2^256 up go in times R.
TARKEL_IFMA_INLINE void reduceColumns(__m512i (&r)[5], __m512i (&t)[10]) noexcept {
  const __m512i c = broadcast(fieldReductionConstant << 4);
  carry(t[5], t[6]);
  carry(t[6], t[7]);
  carry(t[7], t[8]);
  carry(t[8], t[9]);
  __m512i over = _mm512_setzero_si512();
  for (std::size_t k = 5; k < 10; ++k) {
    t[k - 5] = _mm512_madd52lo_epu64(t[k - 5], t[k], c);
    if (k < 9) {
      t[k - 4] = _mm512_madd52hi_epu64(t[k - 4], t[k], c);
    } else {
      over = _mm512_madd52hi_epu64(over, t[k], c);  // below 2^32, at 2^260
    }
  }
  carry(t[0], t[1]);
  carry(t[1], t[2]);
  carry(t[2], t[3]);
  carry(t[3], t[4]);
  const __m512i x =
      _mm512_add_epi64(fieldifma::shiftRight(t[4], 48), fieldifma::shiftLeft(over, 4));  // below 2^37
  t[4] = _mm512_and_si512(t[4], broadcast(limb4Max));
  const __m512i rc = broadcast(fieldReductionConstant);
  t[0] = _mm512_madd52lo_epu64(t[0], x, rc);
  t[1] = _mm512_madd52hi_epu64(t[1], x, rc);
  carry(t[0], t[1]);
  carry(t[1], t[2]);
  carry(t[2], t[3]);
  carry(t[3], t[4]);
  for (std::size_t i = 0; i < 5; ++i) r[i] = t[i];
}

}  // namespace fieldifma

TARKEL_IFMA_INLINE void FieldElement8::add(const FieldElement8& a) noexcept {
  for (std::size_t i = 0; i < 5; ++i) n[i] = _mm512_add_epi64(n[i], a.n[i]);
  fieldifma::normalizeWeak(n);
}

TARKEL_IFMA_INLINE void FieldElement8::sub(const FieldElement8& a) noexcept {
  for (std::size_t i = 0; i < 5; ++i)
    n[i] = _mm512_add_epi64(n[i], _mm512_sub_epi64(fieldifma::broadcast(fieldifma::fourP[i]), a.n[i]));
  fieldifma::normalizeWeak(n);
}

TARKEL_IFMA_INLINE void FieldElement8::negate(const FieldElement8& a) noexcept {
  for (std::size_t i = 0; i < 5; ++i)
    n[i] = _mm512_sub_epi64(fieldifma::broadcast(fieldifma::fourP[i]), a.n[i]);
  fieldifma::normalizeWeak(n);
}

// The schoolbook product: the low and high halves of a_i*b_j go to columns i + j and i + j + 1, at most
// ten halves below 2^52 each to a column.
TARKEL_IFMA_INLINE void FieldElement8::mul(const FieldElement8& a, const FieldElement8& b) noexcept {
  __m512i t[10];
  for (auto& c : t) c = _mm512_setzero_si512();
  for (std::size_t i = 0; i < 5; ++i) {
    for (std::size_t j = 0; j < 5; ++j) {
      t[i + j] = _mm512_madd52lo_epu64(t[i + j], a.n[i], b.n[j]);
      t[i + j + 1] = _mm512_madd52hi_epu64(t[i + j + 1], a.n[i], b.n[j]);
    }
  }
  fieldifma::reduceColumns(n, t);
}

// The cross products once, doubled, and the squares: 30 halves where the product takes 50.
TARKEL_IFMA_INLINE void FieldElement8::sqr(const FieldElement8& a) noexcept {
  __m512i t[10];
  for (auto& c : t) c = _mm512_setzero_si512();
  for (std::size_t i = 0; i < 5; ++i) {
    for (std::size_t j = i + 1; j < 5; ++j) {
      t[i + j] = _mm512_madd52lo_epu64(t[i + j], a.n[i], a.n[j]);
      t[i + j + 1] = _mm512_madd52hi_epu64(t[i + j + 1], a.n[i], a.n[j]);
    }
  }
  for (auto& c : t) c = _mm512_add_epi64(c, c);
  for (std::size_t i = 0; i < 5; ++i) {
    t[2 * i] = _mm512_madd52lo_epu64(t[2 * i], a.n[i], a.n[i]);
    t[2 * i + 1] = _mm512_madd52hi_epu64(t[2 * i + 1], a.n[i], a.n[i]);
  }
  fieldifma::reduceColumns(n, t);
}

// The value is below 2^256 + 2^219 < 2p: adding R carries past 2^256 exactly when it is p or more, and
// the low 256 bits are then the value less p.
TARKEL_IFMA_INLINE void FieldElement8::normalize() noexcept {
  fieldifma::normalizeWeak(n);
  __m512i s[5];
  for (std::size_t i = 0; i < 5; ++i) s[i] = n[i];
  s[0] = _mm512_add_epi64(s[0], fieldifma::broadcast(fieldReductionConstant));
  fieldifma::carry(s[0], s[1]);
  fieldifma::carry(s[1], s[2]);
  fieldifma::carry(s[2], s[3]);
  fieldifma::carry(s[3], s[4]);
  const __mmask8 atLeastP = _mm512_test_epi64_mask(s[4], fieldifma::broadcast(std::uint64_t{1} << 48));
  s[4] = _mm512_and_si512(s[4], fieldifma::broadcast(limb4Max));
  for (std::size_t i = 0; i < 5; ++i) n[i] = _mm512_mask_mov_epi64(n[i], atLeastP, s[i]);
}

// After the fold the value is below 2^256 + 2^219 < 2p, so 0 mod p is 0 or p, each in one set of limbs.
TARKEL_IFMA_INLINE __mmask8 FieldElement8::isZeroMask() const noexcept {
  __m512i t[5];
  for (std::size_t i = 0; i < 5; ++i) t[i] = n[i];
  fieldifma::normalizeWeak(t);
  const __m512i any =
      _mm512_or_si512(_mm512_or_si512(t[0], t[1]), _mm512_or_si512(t[2], _mm512_or_si512(t[3], t[4])));
  const __mmask8 zero = _mm512_testn_epi64_mask(any, any);
  const std::array<std::uint64_t, 5> p{fieldModulusLimb0, limb0Max, limb0Max, limb0Max, limb4Max};
  __mmask8 isP = 0xFF;
  for (std::size_t i = 0; i < 5; ++i)
    isP = static_cast<__mmask8>(isP & _mm512_cmpeq_epi64_mask(t[i], fieldifma::broadcast(p[i])));
  return static_cast<__mmask8>(zero | isP);
}

TARKEL_IFMA_INLINE void FieldElement8::gatherWords(__m512i idx, const std::uint8_t* base) noexcept {
  const __m512i zero = _mm512_setzero_si512();  // the gathers with a source: g++ 12 warns on the others
  const __m512i w0 = _mm512_mask_i64gather_epi64(zero, 0xFF, idx, base, 1);
  const __m512i w1 = _mm512_mask_i64gather_epi64(zero, 0xFF, idx, base + 8, 1);
  const __m512i w2 = _mm512_mask_i64gather_epi64(zero, 0xFF, idx, base + 16, 1);
  const __m512i w3 = _mm512_mask_i64gather_epi64(zero, 0xFF, idx, base + 24, 1);
  const __m512i m = fieldifma::broadcast(limb0Max);
  n[0] = _mm512_and_si512(w0, m);
  n[1] = _mm512_and_si512(_mm512_or_si512(fieldifma::shiftRight(w0, 52), fieldifma::shiftLeft(w1, 12)), m);
  n[2] = _mm512_and_si512(_mm512_or_si512(fieldifma::shiftRight(w1, 40), fieldifma::shiftLeft(w2, 24)), m);
  n[3] = _mm512_and_si512(_mm512_or_si512(fieldifma::shiftRight(w2, 28), fieldifma::shiftLeft(w3, 36)), m);
  n[4] = fieldifma::shiftRight(w3, 16);
}

TARKEL_IFMA_INLINE void FieldElement8::scatterWords(__m512i idx, std::uint8_t* base,
                                                    unsigned mask) const noexcept {
  FieldElement8 c = *this;
  c.normalize();
  const auto m = static_cast<__mmask8>(mask);
  using fieldifma::shiftLeft, fieldifma::shiftRight;
  const __m512i w0 = _mm512_or_si512(c.n[0], shiftLeft(c.n[1], 52));
  const __m512i w1 = _mm512_or_si512(shiftRight(c.n[1], 12), shiftLeft(c.n[2], 40));
  const __m512i w2 = _mm512_or_si512(shiftRight(c.n[2], 24), shiftLeft(c.n[3], 28));
  const __m512i w3 = _mm512_or_si512(shiftRight(c.n[3], 36), shiftLeft(c.n[4], 16));
  _mm512_mask_i64scatter_epi64(base, m, idx, w0, 1);
  _mm512_mask_i64scatter_epi64(base + 8, m, idx, w1, 1);
  _mm512_mask_i64scatter_epi64(base + 16, m, idx, w2, 1);
  _mm512_mask_i64scatter_epi64(base + 24, m, idx, w3, 1);
}

// Sixteen field elements as two FieldElement8, each operation done on both one after the other: two
// independent chains whose instructions lie close enough for the processor to run them side by side,
// where one chain of FieldElement8 waits on the multiplier's latency. Masks have a bit per element, the
// first eight for h[0].
struct FieldElement16 {
  FieldElement8 h[2];

  TARKEL_IFMA_INLINE void setInt(std::uint64_t v) noexcept { h[0].setInt(v), h[1].setInt(v); }
  TARKEL_IFMA_INLINE void add(const FieldElement16& a) noexcept { h[0].add(a.h[0]), h[1].add(a.h[1]); }
  TARKEL_IFMA_INLINE void sub(const FieldElement16& a) noexcept { h[0].sub(a.h[0]), h[1].sub(a.h[1]); }
  TARKEL_IFMA_INLINE void negate(const FieldElement16& a) noexcept {
    h[0].negate(a.h[0]), h[1].negate(a.h[1]);
  }
  TARKEL_IFMA_INLINE void mul(const FieldElement16& a, const FieldElement16& b) noexcept {
    h[0].mul(a.h[0], b.h[0]), h[1].mul(a.h[1], b.h[1]);
  }
  TARKEL_IFMA_INLINE void sqr(const FieldElement16& a) noexcept { h[0].sqr(a.h[0]), h[1].sqr(a.h[1]); }
  TARKEL_IFMA_INLINE void normalize() noexcept { h[0].normalize(), h[1].normalize(); }
  [[nodiscard]] TARKEL_IFMA_INLINE unsigned isZeroMask() const noexcept {
    return static_cast<unsigned>(h[0].isZeroMask()) | static_cast<unsigned>(h[1].isZeroMask()) << 8;
  }
  TARKEL_IFMA_INLINE void select(const FieldElement16& a, unsigned mask) noexcept {
    h[0].select(a.h[0], mask & 0xFF), h[1].select(a.h[1], mask >> 8);
  }
};

}  // namespace tarkel

#endif  // TARKEL_HAVE_FIELD_IFMA
