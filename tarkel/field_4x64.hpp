// SPDX-License-Identifier: MIT
#pragma once
// The field modulo p = 2^256 - 2^32 - 977 in four 64-bit words, for processors with mulx (BMI2) and
// adcx/adox (ADX): products in inline assembly on two carry chains, sums and differences on adc/sbb.
// The caller checks field4x64Selected (tarkel/cpu_features.hpp) before running any of it.

#include <tarkel/always_inline.hpp>
#include <tarkel/cpu_features.hpp>

#if TARKEL_HAVE_FIELD_4X64

#include <array>
#include <cstdint>
#include <span>

#include <tarkel/ct.hpp>
#include <tarkel/fault.hpp>
#include <tarkel/field.hpp>

namespace tarkel {

// A field element as a 256-bit integer in four words, least significant first: value = n[0] +
// n[1]*2^64 + n[2]*2^128 + n[3]*2^192, taken modulo p.
//
// Any four words are a valid element: every operation accepts any words and leaves words of the right
// residue, which are the canonical value v < p or, when v < 2^256 - p, possibly v + p. Only normalize,
// getB32 and toFieldElement promise the canonical value; isZero, isOdd and equal answer for it
// whatever the words. Leaving out the final subtraction saves it in every product, which is where the
// time goes.
//
// Every operation allows any operand to be r itself, never modifies another operand, and runs in
// constant time (no branch and no address depends on the words) unless its line says otherwise.
//
// The members are named as FieldElement's, so that one source of the point formulas serves both types
// (tarkel/group_formulas.hpp); where FieldElement keeps bookkeeping (a magnitude bound, a widened
// magnitude) this type takes the same arguments and has nothing to keep. The surface the two share,
// with one contract per name, is the concept Field (tarkel/field_concept.hpp); setB32 is not part of
// it: here it returns whether the value is below p.
struct FieldElement4x64 {
  std::array<std::uint64_t, 4> n{};

  // Sets r = a for any 64-bit a.
  void setInt(std::uint64_t a) noexcept { n = {a, 0, 0, 0}; }
  // Sets r from 32 big-endian bytes, kept as they are (p or more is a valid element); returns whether
  // the value is below p, as parsing requires.
  [[nodiscard]] bool setB32(std::span<const std::uint8_t, 32> b) noexcept;
  // Writes the canonical value of r into b, 32 big-endian bytes; r is unchanged.
  void getB32(std::span<std::uint8_t, 32> b) const noexcept;
  // Sets r to the value of a, through a.toStorage: for every magnitude that toStorage takes.
  void fromFieldElement(const FieldElement& a) noexcept;
  // Sets e to the canonical value of r, magnitude 1, normalized; r is unchanged.
  void toFieldElement(FieldElement& e) const noexcept;
  // Sets r to the words of s, as they are.
  constexpr void fromStorage(const FieldElementStorage& s) noexcept { n = s.n; }
  // Writes the canonical value of r into s; r is unchanged.
  void toStorage(FieldElementStorage& s) const noexcept;

  // Sets r to its canonical value, below p.
  void normalize() noexcept;
  // Returns whether the value is 0, that is whether the words are 0 or p.
  [[nodiscard]] bool isZero() const noexcept;
  // Returns whether the canonical value is odd.
  [[nodiscard]] bool isOdd() const noexcept;
  // 1 when the value is 0 (the words are 0 or p), else 0: isZero as a flag.
  [[nodiscard]] std::uint64_t isZeroValue() const noexcept;
  // Returns whether r and a stand for the same value, whatever their words; a may be r.
  [[nodiscard]] bool equal(const FieldElement4x64& a) const noexcept;

  // Sets r = r + a; a may be r.
  void add(const FieldElement4x64& a) noexcept;
  // Sets r = r - a; a may be r.
  void sub(const FieldElement4x64& a) noexcept;
  // Sets r = -a; a may be r. The magnitude bound of FieldElement::negate is accepted and ignored.
  void negate(const FieldElement4x64& a, std::int64_t magnitudeBound = 0) noexcept;
  // Sets r = r*k for any 64-bit k, public or secret.
  void mulInt(std::uint64_t k) noexcept;
  // Sets r = a/2 (mod p); a may be r.
  void half(const FieldElement4x64& a) noexcept;
  // Sets r = a when the lowest bit of flag is 1, else leaves r; flag may be secret, a may be r.
  void cmov(const FieldElement4x64& a, std::uint64_t flag) noexcept;
  // cmov: with no bookkeeping there is nothing to widen.
  void cmovWiden(const FieldElement4x64& a, std::uint64_t flag) noexcept { cmov(a, flag); }
  // Sets r = -r when the lowest bit of flag is 1, else leaves r; flag may be secret.
  void condNegate(std::uint64_t flag) noexcept;
  // Wipes the words through memclear; r becomes 0.
  void clear() noexcept { memclear(n.data(), sizeof n); }

  // Sets r = a*b (mod p); a, b may be r and each other.
  void mul(const FieldElement4x64& a, const FieldElement4x64& b) noexcept;
  // Sets r = a^2 (mod p); a may be r.
  void sqr(const FieldElement4x64& a) noexcept;
  // Sets r = a^-1, canonical (0 for a = 0), by divsteps on the canonical value; a may be r. Wipes its
  // copies of a.
  void inv(const FieldElement4x64& a) noexcept;
  // As inv, in variable time: for public values only.
  void invVar(const FieldElement4x64& a) noexcept;
  // Sets r = a^((p+1)/4) and returns whether r^2 = a, that is whether a is a square and r a root of
  // it; a may be r.
  bool sqrt(const FieldElement4x64& a) noexcept;
};

// The assembly below marks every operand it writes early-clobber ("=&r", "+&r"): otherwise the
// compiler may give an input that it knows to be equal the same register, which the assembly
// overwrites before it reads the input.
namespace field4x64 {

// p = (modulusWord0, 2^64 - 1, 2^64 - 1, 2^64 - 1); 2^256 = R (mod p) with R = fieldReductionConstant.
inline constexpr std::uint64_t modulusWord0 = 0 - fieldReductionConstant;

// A 512-bit product, t0 least significant.
struct Wide {
  std::uint64_t t0, t1, t2, t3, t4, t5, t6, t7;
};

// One row of the schoolbook product: adds rdx * b (b the four words at %[b]) into the five words
// x1..x5 (x1 the lowest), where x1..x4 hold the running sum and x5 is fresh. The low halves go on the
// carry flag's chain, the high halves on the overflow flag's; both end in x5, which cannot overflow.
#define TARKEL_FIELD_4X64_ROW(x1, x2, x3, x4, x5) \
  "xorl %k[lo], %k[lo]\n\t"                       \
  "mulxq (%[b]), %[lo], %[hi]\n\t"                \
  "adcxq %[lo], %[" x1                            \
  "]\n\t"                                         \
  "adoxq %[hi], %[" x2                            \
  "]\n\t"                                         \
  "mulxq 8(%[b]), %[lo], %[hi]\n\t"               \
  "adcxq %[lo], %[" x2                            \
  "]\n\t"                                         \
  "adoxq %[hi], %[" x3                            \
  "]\n\t"                                         \
  "mulxq 16(%[b]), %[lo], %[hi]\n\t"              \
  "adcxq %[lo], %[" x3                            \
  "]\n\t"                                         \
  "adoxq %[hi], %[" x4                            \
  "]\n\t"                                         \
  "mulxq 24(%[b]), %[lo], %[" x5                  \
  "]\n\t"                                         \
  "adcxq %[lo], %[" x4                            \
  "]\n\t"                                         \
  "movl $0, %k[lo]\n\t"                           \
  "adoxq %[lo], %[" x5                            \
  "]\n\t"                                         \
  "adcxq %[lo], %[" x5 "]\n\t"

// Returns a*b for the four words at a and b. The words are read through pointers (with a memory
// clobber) rather than as memory operands, which unoptimized builds cannot give enough registers. The
// statement is volatile: to the compiler its operands are the pointers alone, and a chain of squarings
// in place, unrolled, passes the same pointer each time, which it would otherwise merge into one.
TARKEL_ALWAYS_INLINE Wide mulWide(const std::uint64_t* a, const std::uint64_t* b) noexcept {
  Wide w;
  std::uint64_t lo, hi;
  __asm__ volatile(
      "movq (%[a]), %%rdx\n\t"
      "mulxq (%[b]), %[t0], %[t1]\n\t"
      "mulxq 8(%[b]), %[lo], %[t2]\n\t"
      "addq %[lo], %[t1]\n\t"
      "mulxq 16(%[b]), %[lo], %[t3]\n\t"
      "adcq %[lo], %[t2]\n\t"
      "mulxq 24(%[b]), %[lo], %[t4]\n\t"
      "adcq %[lo], %[t3]\n\t"
      "adcq $0, %[t4]\n\t"
      "movq 8(%[a]), %%rdx\n\t" TARKEL_FIELD_4X64_ROW("t1", "t2", "t3", "t4", "t5")
      "movq 16(%[a]), %%rdx\n\t" TARKEL_FIELD_4X64_ROW("t2", "t3", "t4", "t5", "t6")
      "movq 24(%[a]), %%rdx\n\t" TARKEL_FIELD_4X64_ROW("t3", "t4", "t5", "t6", "t7")
      : [t0] "=&r"(w.t0), [t1] "=&r"(w.t1), [t2] "=&r"(w.t2), [t3] "=&r"(w.t3), [t4] "=&r"(w.t4),
        [t5] "=&r"(w.t5), [t6] "=&r"(w.t6), [t7] "=&r"(w.t7), [lo] "=&r"(lo), [hi] "=&r"(hi)
      : [a] "r"(a), [b] "r"(b)
      : "rdx", "cc", "memory");
  return w;
}

#undef TARKEL_FIELD_4X64_ROW

// Returns a^2 for the four words at a: the six cross products once, doubled on the carry chain while
// the four squares go in on the overflow chain. Read through a pointer and volatile, as mulWide.
TARKEL_ALWAYS_INLINE Wide sqrWide(const std::uint64_t* a) noexcept {
  Wide w;
  std::uint64_t lo, hi;
  __asm__ volatile(
      // a0*a1, a0*a2, a0*a3 and a1*a3 in one carry chain, at words 1..5.
      "movq (%[a]), %%rdx\n\t"
      "mulxq 8(%[a]), %[t1], %[t2]\n\t"
      "mulxq 16(%[a]), %[lo], %[t3]\n\t"
      "addq %[lo], %[t2]\n\t"
      "mulxq 24(%[a]), %[lo], %[t4]\n\t"
      "adcq %[lo], %[t3]\n\t"
      "movq 8(%[a]), %%rdx\n\t"
      "mulxq 24(%[a]), %[lo], %[t5]\n\t"
      "adcq %[lo], %[t4]\n\t"
      "adcq $0, %[t5]\n\t"
      // a1*a2 at words 3 and 4, a2*a3 at 5 and 6 (its low word in t0 for now).
      "mulxq 16(%[a]), %[lo], %[hi]\n\t"
      "movq 16(%[a]), %%rdx\n\t"
      "mulxq 24(%[a]), %[t0], %[t6]\n\t"
      "addq %[lo], %[t3]\n\t"
      "adcq %[hi], %[t4]\n\t"
      "adcq %[t0], %[t5]\n\t"
      "adcq $0, %[t6]\n\t"
      // Twice the cross products plus the squares.
      "xorl %k[t7], %k[t7]\n\t"
      "movq (%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[t0], %[hi]\n\t"
      "adcxq %[t1], %[t1]\n\t"
      "adoxq %[hi], %[t1]\n\t"
      "movq 8(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcxq %[t2], %[t2]\n\t"
      "adoxq %[lo], %[t2]\n\t"
      "adcxq %[t3], %[t3]\n\t"
      "adoxq %[hi], %[t3]\n\t"
      "movq 16(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcxq %[t4], %[t4]\n\t"
      "adoxq %[lo], %[t4]\n\t"
      "adcxq %[t5], %[t5]\n\t"
      "adoxq %[hi], %[t5]\n\t"
      "movq 24(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcxq %[t6], %[t6]\n\t"
      "adoxq %[lo], %[t6]\n\t"
      "adcxq %[t7], %[t7]\n\t"
      "adoxq %[hi], %[t7]\n\t"
      : [t0] "=&r"(w.t0), [t1] "=&r"(w.t1), [t2] "=&r"(w.t2), [t3] "=&r"(w.t3), [t4] "=&r"(w.t4),
        [t5] "=&r"(w.t5), [t6] "=&r"(w.t6), [t7] "=&r"(w.t7), [lo] "=&r"(lo), [hi] "=&r"(hi)
      : [a] "r"(a)
      : "rdx", "cc", "memory");
  return w;
}

// Adds top*R into r0..r3 (top*2^256 = top*R mod p), and R once more for a carry out of 2^256. That
// second addition cannot carry: after a wrap the value is below top*R < 2^97, so it fits in r0 and r1.
// Any 64-bit top.
TARKEL_ALWAYS_INLINE void foldTop(std::uint64_t& r0, std::uint64_t& r1, std::uint64_t& r2, std::uint64_t& r3,
                                  std::uint64_t top) noexcept {
  std::uint64_t lo, hi;
  __asm__(
      "mulxq %[top], %[lo], %[hi]\n\t"
      "addq %[lo], %[r0]\n\t"
      "adcq %[hi], %[r1]\n\t"
      "adcq $0, %[r2]\n\t"
      "adcq $0, %[r3]\n\t"
      "movl $0, %k[lo]\n\t"
      "cmovcq %%rdx, %[lo]\n\t"
      "addq %[lo], %[r0]\n\t"
      "adcq $0, %[r1]\n\t"
      : [r0] "+&r"(r0), [r1] "+&r"(r1), [r2] "+&r"(r2), [r3] "+&r"(r3), [lo] "=&r"(lo), [hi] "=&r"(hi)
      : [top] "r"(top), "d"(fieldReductionConstant)
      : "cc");
}

// Reduces a 512-bit value to four words of the same residue: the high half times R goes into the low
// half (two carry chains), leaving at most 2^34 above 2^256, which foldTop takes in.
TARKEL_ALWAYS_INLINE std::array<std::uint64_t, 4> reduceWide(Wide w) noexcept {
  std::uint64_t lo, hi;
  __asm__(
      "xorl %k[lo], %k[lo]\n\t"
      "mulxq %[t4], %[lo], %[hi]\n\t"
      "adcxq %[lo], %[t0]\n\t"
      "adoxq %[hi], %[t1]\n\t"
      "mulxq %[t5], %[lo], %[hi]\n\t"
      "adcxq %[lo], %[t1]\n\t"
      "adoxq %[hi], %[t2]\n\t"
      "mulxq %[t6], %[lo], %[hi]\n\t"
      "adcxq %[lo], %[t2]\n\t"
      "adoxq %[hi], %[t3]\n\t"
      "mulxq %[t7], %[lo], %[t4]\n\t"
      "adcxq %[lo], %[t3]\n\t"
      "movl $0, %k[lo]\n\t"
      "adoxq %[lo], %[t4]\n\t"
      "adcxq %[lo], %[t4]\n\t"
      : [t0] "+&r"(w.t0), [t1] "+&r"(w.t1), [t2] "+&r"(w.t2), [t3] "+&r"(w.t3), [t4] "+&r"(w.t4),
        [lo] "=&r"(lo), [hi] "=&r"(hi)
      : [t5] "r"(w.t5), [t6] "r"(w.t6), [t7] "r"(w.t7), "d"(fieldReductionConstant)
      : "cc");
  foldTop(w.t0, w.t1, w.t2, w.t3, w.t4);
  return {w.t0, w.t1, w.t2, w.t3};
}

// The canonical value of the words: v + R carries out of 2^256 exactly when v >= p, and then its low
// 256 bits are v - p.
TARKEL_ALWAYS_INLINE std::array<std::uint64_t, 4> canonical(const std::array<std::uint64_t, 4>& v) noexcept {
  std::uint64_t r0 = v[0], r1 = v[1], r2 = v[2], r3 = v[3];
  std::uint64_t t0 = r0, t1 = r1, t2 = r2, t3 = r3;
  __asm__(
      "addq %[R], %[t0]\n\t"
      "adcq $0, %[t1]\n\t"
      "adcq $0, %[t2]\n\t"
      "adcq $0, %[t3]\n\t"
      "cmovcq %[t0], %[r0]\n\t"
      "cmovcq %[t1], %[r1]\n\t"
      "cmovcq %[t2], %[r2]\n\t"
      "cmovcq %[t3], %[r3]\n\t"
      : [r0] "+&r"(r0), [r1] "+&r"(r1), [r2] "+&r"(r2), [r3] "+&r"(r3), [t0] "+&r"(t0), [t1] "+&r"(t1),
        [t2] "+&r"(t2), [t3] "+&r"(t3)
      : [R] "r"(fieldReductionConstant)
      : "cc");
  return {r0, r1, r2, r3};
}

}  // namespace field4x64

TARKEL_ALWAYS_INLINE void FieldElement4x64::mul(const FieldElement4x64& a,
                                                const FieldElement4x64& b) noexcept {
  n = field4x64::reduceWide(field4x64::mulWide(a.n.data(), b.n.data()));
  TARKEL_FAULT(n);
}

TARKEL_ALWAYS_INLINE void FieldElement4x64::sqr(const FieldElement4x64& a) noexcept {
  n = field4x64::reduceWide(field4x64::sqrWide(a.n.data()));
  TARKEL_FAULT(n);
}

// a + b = s + c*2^256; c*2^256 = c*R is added back, and once more for a second carry, which leaves the
// sum below 2R so that it lands in word 0 alone.
TARKEL_ALWAYS_INLINE void FieldElement4x64::add(const FieldElement4x64& a) noexcept {
  std::uint64_t r0 = n[0], r1 = n[1], r2 = n[2], r3 = n[3], t;
  __asm__(
      "addq %[a0], %[r0]\n\t"
      "adcq %[a1], %[r1]\n\t"
      "adcq %[a2], %[r2]\n\t"
      "adcq %[a3], %[r3]\n\t"
      "movl $0, %k[t]\n\t"
      "cmovcq %[R], %[t]\n\t"
      "addq %[t], %[r0]\n\t"
      "adcq $0, %[r1]\n\t"
      "adcq $0, %[r2]\n\t"
      "adcq $0, %[r3]\n\t"
      "movl $0, %k[t]\n\t"
      "cmovcq %[R], %[t]\n\t"
      "addq %[t], %[r0]\n\t"
      : [r0] "+&r"(r0), [r1] "+&r"(r1), [r2] "+&r"(r2), [r3] "+&r"(r3), [t] "=&r"(t)
      : [a0] "rm"(a.n[0]), [a1] "rm"(a.n[1]), [a2] "rm"(a.n[2]), [a3] "rm"(a.n[3]),
        [R] "r"(fieldReductionConstant)
      : "cc");
  n = {r0, r1, r2, r3};
  TARKEL_FAULT(n);
}

// The mirror of add: a borrow of 2^256 is taken back as R, and once more for a second borrow, after
// which words 1..3 are all ones and word 0 is at least 2^64 - R, so that it cannot borrow again.
TARKEL_ALWAYS_INLINE void FieldElement4x64::sub(const FieldElement4x64& a) noexcept {
  std::uint64_t r0 = n[0], r1 = n[1], r2 = n[2], r3 = n[3], t;
  __asm__(
      "subq %[a0], %[r0]\n\t"
      "sbbq %[a1], %[r1]\n\t"
      "sbbq %[a2], %[r2]\n\t"
      "sbbq %[a3], %[r3]\n\t"
      "movl $0, %k[t]\n\t"
      "cmovcq %[R], %[t]\n\t"
      "subq %[t], %[r0]\n\t"
      "sbbq $0, %[r1]\n\t"
      "sbbq $0, %[r2]\n\t"
      "sbbq $0, %[r3]\n\t"
      "movl $0, %k[t]\n\t"
      "cmovcq %[R], %[t]\n\t"
      "subq %[t], %[r0]\n\t"
      : [r0] "+&r"(r0), [r1] "+&r"(r1), [r2] "+&r"(r2), [r3] "+&r"(r3), [t] "=&r"(t)
      : [a0] "rm"(a.n[0]), [a1] "rm"(a.n[1]), [a2] "rm"(a.n[2]), [a3] "rm"(a.n[3]),
        [R] "r"(fieldReductionConstant)
      : "cc");
  n = {r0, r1, r2, r3};
}

TARKEL_ALWAYS_INLINE void FieldElement4x64::negate(const FieldElement4x64& a, std::int64_t) noexcept {
  FieldElement4x64 zero;
  zero.sub(a);
  n = zero.n;
}

// The product by k in five words, the fifth folded in by foldTop.
TARKEL_ALWAYS_INLINE void FieldElement4x64::mulInt(std::uint64_t k) noexcept {
  std::uint64_t r0 = n[0], r1 = n[1], r2 = n[2], r3 = n[3], c0, c1, top;
  __asm__(
      "mulxq %[r0], %[r0], %[c0]\n\t"
      "mulxq %[r1], %[r1], %[c1]\n\t"
      "addq %[c0], %[r1]\n\t"
      "mulxq %[r2], %[r2], %[c0]\n\t"
      "adcq %[c1], %[r2]\n\t"
      "mulxq %[r3], %[r3], %[top]\n\t"
      "adcq %[c0], %[r3]\n\t"
      "adcq $0, %[top]\n\t"
      : [r0] "+&r"(r0), [r1] "+&r"(r1), [r2] "+&r"(r2), [r3] "+&r"(r3), [c0] "=&r"(c0), [c1] "=&r"(c1),
        [top] "=&r"(top)
      : "d"(k)
      : "cc");
  field4x64::foldTop(r0, r1, r2, r3, top);
  n = {r0, r1, r2, r3};
}

// (a + p)/2 when a is odd, a/2 when even: the sum (below 2^257) is even either way, and the shift
// brings its carry back in as bit 255.
TARKEL_ALWAYS_INLINE void FieldElement4x64::half(const FieldElement4x64& a) noexcept {
  std::uint64_t r0 = a.n[0], r1 = a.n[1], r2 = a.n[2], r3 = a.n[3], mask, t;
  __asm__(
      "movl %k[r0], %k[mask]\n\t"
      "andl $1, %k[mask]\n\t"
      "negq %[mask]\n\t"
      "movq %[mask], %[t]\n\t"
      "andq %[p0], %[t]\n\t"
      "addq %[t], %[r0]\n\t"
      "adcq %[mask], %[r1]\n\t"
      "adcq %[mask], %[r2]\n\t"
      "adcq %[mask], %[r3]\n\t"
      "sbbq %[t], %[t]\n\t"
      "shrdq $1, %[r1], %[r0]\n\t"
      "shrdq $1, %[r2], %[r1]\n\t"
      "shrdq $1, %[r3], %[r2]\n\t"
      "shrdq $1, %[t], %[r3]\n\t"
      : [r0] "+&r"(r0), [r1] "+&r"(r1), [r2] "+&r"(r2), [r3] "+&r"(r3), [mask] "=&r"(mask), [t] "=&r"(t)
      : [p0] "r"(field4x64::modulusWord0)
      : "cc");
  n = {r0, r1, r2, r3};
}

inline void FieldElement4x64::normalize() noexcept {
  n = field4x64::canonical(n);
  TARKEL_FAULT(n);
}

inline std::uint64_t FieldElement4x64::isZeroValue() const noexcept {
  const std::uint64_t notP = (n[0] ^ field4x64::modulusWord0) | ~(n[1] & n[2] & n[3]);
  return isZeroBit(n[0] | n[1] | n[2] | n[3]) | isZeroBit(notP);
}

inline bool FieldElement4x64::isZero() const noexcept { return isZeroValue() != 0; }

inline bool FieldElement4x64::isOdd() const noexcept { return (field4x64::canonical(n)[0] & 1) != 0; }

inline bool FieldElement4x64::equal(const FieldElement4x64& a) const noexcept {
  const auto x = field4x64::canonical(n), y = field4x64::canonical(a.n);
  return isZeroBit((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) != 0;
}

inline void FieldElement4x64::cmov(const FieldElement4x64& a, std::uint64_t flag) noexcept {
  tarkel::cmov(n, a.n, flag);
}

inline void FieldElement4x64::condNegate(std::uint64_t flag) noexcept {
  FieldElement4x64 neg;
  neg.negate(*this);
  cmov(neg, flag);
}

inline void FieldElement4x64::fromFieldElement(const FieldElement& a) noexcept {
  FieldElementStorage s;
  a.toStorage(s);
  n = s.n;
}

inline void FieldElement4x64::toStorage(FieldElementStorage& s) const noexcept {
  s.n = field4x64::canonical(n);
}

inline void FieldElement4x64::toFieldElement(FieldElement& e) const noexcept {
  e.fromStorage({field4x64::canonical(n)});
  e.normalized = true;  // fromStorage of a value below p gives its canonical limbs
}

}  // namespace tarkel

#endif  // TARKEL_HAVE_FIELD_4X64
