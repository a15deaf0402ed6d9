// SPDX-License-Identifier: MIT
#pragma once
// Constant-time vocabulary: flags and masks, value barriers, conditional moves and negation, masked
// table lookup, comparison and equality, stack wiping and declassification, with the byte wiping and
// comparison of <tarkel/wipe.hpp>. Everything that must not branch on a secret, or read memory at an
// address made from one, is written with these.
//
// A secret condition travels as a flag: a std::uint64_t whose lowest bit is the condition (the other
// bits are ignored; the library's own flags are 0 or 1). A mask, all ones or all zeros, is made from a
// flag by maskFromBit alone, behind the value barrier that keeps the compiler from turning the mask
// arithmetic back into a branch on the flag. The one exception is the table lookup, whose vector masks
// come from comparing a row counter with the index, behind the same barrier.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include <tarkel/always_inline.hpp>
#include <tarkel/cpu_features.hpp>
#include <tarkel/wipe.hpp>

#ifdef TARKEL_VALGRIND_CT
#include <valgrind/memcheck.h>
#endif

#include <tarkel/uint128.hpp>

namespace tarkel {

// Hides a value from the optimizer so that mask arithmetic is not turned back into a branch.
inline std::uint64_t valueBarrier(std::uint64_t v) noexcept {
  __asm__("" : "+r"(v));
  return v;
}

// All ones when the lowest bit of flag is 1, else zero: the one way a flag becomes a mask. Constant time.
inline std::uint64_t maskFromBit(std::uint64_t flag) noexcept { return 0 - valueBarrier(flag & 1); }

// 1 when v is zero, else 0. Constant time.
inline std::uint64_t isZeroBit(std::uint64_t v) noexcept { return 1 ^ ((v | (0 - v)) >> 63); }

// 1 when every word of a is zero, else 0. Constant time.
template <std::size_t N>
TARKEL_ALWAYS_INLINE std::uint64_t isZeroBit(const std::array<std::uint64_t, N>& a) noexcept {
  std::uint64_t any = 0;
  for (const std::uint64_t w : a) any |= w;
  return isZeroBit(any);
}

// 1 when a < b, else 0: the borrow out of a - b. Constant time.
TARKEL_ALWAYS_INLINE std::uint64_t lessThanBit(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t borrow = 0;
  (void)subBorrow(a, b, borrow);
  return borrow;
}

// 1 when a < b for numbers of N words, least significant first, else 0: the borrow out of a - b.
// Constant time.
template <std::size_t N>
TARKEL_ALWAYS_INLINE std::uint64_t lessThanBit(const std::array<std::uint64_t, N>& a,
                                               const std::array<std::uint64_t, N>& b) noexcept {
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < N; ++i) (void)subBorrow(a[i], b[i], borrow);
  return borrow;
}

// Sets r = a when the lowest bit of flag is 1, else leaves r: a word, a signed word, a truth value or an
// array of words. Constant time. (Inside a type with a cmov of its own, call these as tarkel::cmov.)
TARKEL_ALWAYS_INLINE void cmov(std::uint64_t& r, std::uint64_t a, std::uint64_t flag) noexcept {
  r ^= maskFromBit(flag) & (r ^ a);
}
TARKEL_ALWAYS_INLINE void cmov(std::int64_t& r, std::int64_t a, std::uint64_t flag) noexcept {
  auto u = static_cast<std::uint64_t>(r);
  cmov(u, static_cast<std::uint64_t>(a), flag);
  r = static_cast<std::int64_t>(u);
}
TARKEL_ALWAYS_INLINE void cmov(bool& r, bool a, std::uint64_t flag) noexcept {
  auto u = static_cast<std::uint64_t>(r);
  cmov(u, static_cast<std::uint64_t>(a), flag);
  r = u != 0;
}
template <std::size_t N>
TARKEL_ALWAYS_INLINE void cmov(std::array<std::uint64_t, N>& r, const std::array<std::uint64_t, N>& a,
                               std::uint64_t flag) noexcept {
  const std::uint64_t mask = maskFromBit(flag);
  for (std::size_t i = 0; i < N; ++i) r[i] ^= mask & (r[i] ^ a[i]);
}

// Sets a = m - a, the negation modulo m, when the lowest bit of flag is 1 and a is not 0 (0 stays 0),
// else leaves a; a below m, N words least significant first. Constant time.
template <std::size_t N>
TARKEL_ALWAYS_INLINE void condNegate(std::array<std::uint64_t, N>& a, const std::array<std::uint64_t, N>& m,
                                     std::uint64_t flag) noexcept {
  const std::uint64_t mask = maskFromBit(flag & (1 ^ isZeroBit(a)));
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const std::uint64_t negated = subBorrow(m[i], a[i], borrow);
    a[i] ^= mask & (a[i] ^ negated);
  }
}

namespace detail {
// A vector of 32-bit words, bytes long (a typedef in a class, where the size may depend on a template
// parameter).
template <std::size_t bytes>
struct Vector {
  typedef std::uint32_t type __attribute__((vector_size(bytes)));
};
}  // namespace detail

// Sets out = table[index] for an index below table.size(), at most 2^32 rows: every row is read and the
// one wanted kept by mask, so that no address depends on index. The rows are read in vectors of
// laneBytes (16, or 32 in code built for AVX2) and each row's mask is a vector comparison of a row
// counter with the index, hidden behind valueBarrier, which keeps the whole scan in vector registers
// with no word of the mask for the optimizer to branch on. A row is a record of words, aligned and
// sized in whole vectors. Constant time in index.
template <std::size_t laneBytes, class Row>
TARKEL_ALWAYS_INLINE void lookup(Row& out, std::span<const Row> table, std::uint64_t index) noexcept {
  using Lane = typename detail::Vector<laneBytes>::type;
  static_assert(std::is_trivially_copyable_v<Row> && sizeof(Row) % sizeof(Lane) == 0 &&
                alignof(Row) >= sizeof(Lane));
  constexpr std::size_t lanes = sizeof(Row) / sizeof(Lane);
  const auto* rows = static_cast<const unsigned char*>(__builtin_assume_aligned(table.data(), alignof(Row)));
  Lane sum[lanes] = {};
  const Lane wanted = Lane{} + static_cast<std::uint32_t>(valueBarrier(index));
  Lane row = Lane{};
  for (std::size_t i = 0; i < table.size(); ++i, row += 1) {
    const auto mask = reinterpret_cast<Lane>(row == wanted);
#pragma GCC unroll 8
    for (std::size_t l = 0; l < lanes; ++l) {
      Lane v;
      std::memcpy(&v, rows + i * sizeof(Row) + l * sizeof(Lane), sizeof v);
      sum[l] |= v & mask;
    }
  }
#ifdef TARKEL_CTCHECK_CONTROL_LEAK
  // Only in the constant-time checker's control build: the row read at the secret index, the leak that
  // the checker must report.
  std::memcpy(sum, &table[index], sizeof sum);
#endif
  std::memcpy(&out, sum, sizeof out);
}

// Zeroes n bytes at ptr through the span memclear (a memset behind a barrier that keeps its stores):
// memclear for the library's own records, whose bytes are not std::uint8_t.
inline void memclear(void* ptr, std::size_t n) noexcept {
  memclear(std::span(static_cast<std::uint8_t*>(ptr), n));
}

// Zeroes what a secret computation leaves once it has returned: the stack just below the caller's
// frame, where the functions it called left their locals and spills, and the registers that a call may
// clobber, vector registers included, which the resolver of the next call through the PLT would save
// onto that stack. Never inlined, so that its buffer lies where those frames were; the depth covers the
// secret paths of the library, which unoptimized code runs with far larger frames. It calls nothing,
// memset included: the first call through the PLT from here would run the resolver below the buffer,
// and a compiler turns a plain loop of stores into such a call. Not instrumented by AddressSanitizer,
// whose redzones would lie unwiped between the buffer and the caller's frame.
//
// The registers cleared are those the calling convention lets a callee change, and nothing that it
// must keep for the caller: x86-64 its argument and scratch registers and xmm0-15 (all of ymm/zmm0-15,
// and xmm16-31 where AVX-512 has them); aarch64 x0-x18 and v0-v7, v16-v31, with the upper halves of
// v8-v15 (their lower halves, d8-d15, are the caller's); s390x r0-r5, f0-f7 and, with the vector
// facility, v16-v31, the whole of v0-v7 and the right halves of v8-v15 (f8-f15 are the caller's).
// Elsewhere the stack alone is cleared, as a best effort.
[[gnu::noinline, gnu::no_sanitize_address]] inline void wipeStack() noexcept {
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
  alignas(16) unsigned char buf[16 * 1024];
#else
  // Unoptimized frames, and AddressSanitizer's, whose redzones widen every frame, reach deeper.
  alignas(16) unsigned char buf[64 * 1024];
#endif
#if defined(__x86_64__)
  void* p = buf;
  std::size_t n = sizeof buf;
  __asm__ __volatile__("rep stosb" : "+D"(p), "+c"(n) : "a"(0) : "memory");
  // vzeroall clears all of ymm0-15 (zmm0-15); the string functions of the C library also use
  // xmm16-31 where the processor has them.
  if (__builtin_cpu_supports("avx")) {
    __asm__ __volatile__("vzeroall"
                         :
                         :
                         : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                           "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
  } else {
    __asm__ __volatile__(
        "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\tpxor %%xmm3, %%xmm3\n\t"
        "pxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\tpxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\t"
        "pxor %%xmm8, %%xmm8\n\tpxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
        "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\tpxor %%xmm15, %%xmm15"
        :
        :
        : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
          "xmm12", "xmm13", "xmm14", "xmm15");
  }
  // The 128-bit forms clear the whole register without the clock penalty of 512-bit instructions. The
  // compiler is told of them only where it may use them itself.
  if (__builtin_cpu_supports("avx512vl")) {
    __asm__ __volatile__(
        "vpxord %%xmm16, %%xmm16, %%xmm16\n\tvpxord %%xmm17, %%xmm17, %%xmm17\n\t"
        "vpxord %%xmm18, %%xmm18, %%xmm18\n\tvpxord %%xmm19, %%xmm19, %%xmm19\n\t"
        "vpxord %%xmm20, %%xmm20, %%xmm20\n\tvpxord %%xmm21, %%xmm21, %%xmm21\n\t"
        "vpxord %%xmm22, %%xmm22, %%xmm22\n\tvpxord %%xmm23, %%xmm23, %%xmm23\n\t"
        "vpxord %%xmm24, %%xmm24, %%xmm24\n\tvpxord %%xmm25, %%xmm25, %%xmm25\n\t"
        "vpxord %%xmm26, %%xmm26, %%xmm26\n\tvpxord %%xmm27, %%xmm27, %%xmm27\n\t"
        "vpxord %%xmm28, %%xmm28, %%xmm28\n\tvpxord %%xmm29, %%xmm29, %%xmm29\n\t"
        "vpxord %%xmm30, %%xmm30, %%xmm30\n\tvpxord %%xmm31, %%xmm31, %%xmm31"
        :
        :
#ifdef __AVX512F__
        : "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24", "xmm25", "xmm26",
          "xmm27", "xmm28", "xmm29", "xmm30", "xmm31"
#endif
    );
  }
  // The argument and scratch registers, which the resolver saves too.
  __asm__ __volatile__(
      "xorl %%eax, %%eax\n\txorl %%ecx, %%ecx\n\txorl %%edx, %%edx\n\txorl %%esi, %%esi\n\t"
      "xorl %%edi, %%edi\n\txorl %%r8d, %%r8d\n\txorl %%r9d, %%r9d\n\txorl %%r10d, %%r10d\n\t"
      "xorl %%r11d, %%r11d"
      :
      :
      : "rax", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "cc");
#else
  // Volatile stores, which the compiler may neither drop nor turn into a call of memset.
  volatile std::uint64_t* words = reinterpret_cast<volatile std::uint64_t*>(buf);
  for (std::size_t i = 0; i < sizeof buf / sizeof(std::uint64_t); ++i) words[i] = 0;
  __asm__ __volatile__("" : : "r"(buf) : "memory");
#if defined(__aarch64__)
  // Nothing is live across the end of this function, so the upper halves of v8-v15 may be cleared
  // without naming them: naming them would make the compiler save d8-d15 into this frame.
  __asm__ __volatile__(
      "movi v0.16b, #0\n\tmovi v1.16b, #0\n\tmovi v2.16b, #0\n\tmovi v3.16b, #0\n\t"
      "movi v4.16b, #0\n\tmovi v5.16b, #0\n\tmovi v6.16b, #0\n\tmovi v7.16b, #0\n\t"
      "movi v16.16b, #0\n\tmovi v17.16b, #0\n\tmovi v18.16b, #0\n\tmovi v19.16b, #0\n\t"
      "movi v20.16b, #0\n\tmovi v21.16b, #0\n\tmovi v22.16b, #0\n\tmovi v23.16b, #0\n\t"
      "movi v24.16b, #0\n\tmovi v25.16b, #0\n\tmovi v26.16b, #0\n\tmovi v27.16b, #0\n\t"
      "movi v28.16b, #0\n\tmovi v29.16b, #0\n\tmovi v30.16b, #0\n\tmovi v31.16b, #0\n\t"
      "ins v8.d[1], xzr\n\tins v9.d[1], xzr\n\tins v10.d[1], xzr\n\tins v11.d[1], xzr\n\t"
      "ins v12.d[1], xzr\n\tins v13.d[1], xzr\n\tins v14.d[1], xzr\n\tins v15.d[1], xzr\n\t"
      "mov x0, xzr\n\tmov x1, xzr\n\tmov x2, xzr\n\tmov x3, xzr\n\tmov x4, xzr\n\tmov x5, xzr\n\t"
      "mov x6, xzr\n\tmov x7, xzr\n\tmov x8, xzr\n\tmov x9, xzr\n\tmov x10, xzr\n\tmov x11, xzr\n\t"
      "mov x12, xzr\n\tmov x13, xzr\n\tmov x14, xzr\n\tmov x15, xzr\n\tmov x16, xzr\n\tmov x17, xzr"
#if !defined(__APPLE__) && !defined(_WIN32) && !defined(__ANDROID__)
      "\n\tmov x18, xzr"
#endif
      :
      :
      : "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v16", "v17", "v18", "v19", "v20", "v21", "v22",
        "v23", "v24", "v25", "v26", "v27", "v28", "v29", "v30", "v31", "x0", "x1", "x2", "x3", "x4", "x5",
        "x6", "x7", "x8", "x9", "x10", "x11", "x12", "x13", "x14", "x15", "x16", "x17",
#if !defined(__APPLE__) && !defined(_WIN32) && !defined(__ANDROID__)
        "x18",
#endif
        "cc");
#elif defined(__s390x__)
  __asm__ __volatile__(
      "lzdr %%f0\n\tlzdr %%f1\n\tlzdr %%f2\n\tlzdr %%f3\n\tlzdr %%f4\n\tlzdr %%f5\n\tlzdr %%f6\n\t"
      "lzdr %%f7\n\tlghi %%r0, 0\n\tlghi %%r1, 0\n\tlghi %%r2, 0\n\tlghi %%r3, 0\n\tlghi %%r4, 0\n\t"
      "lghi %%r5, 0"
      :
      :
      : "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "r0", "r1", "r2", "r3", "r4", "r5", "cc");
  // The C library's string functions and the resolver use the vector registers where the processor
  // has them, whatever this code was built for. As on aarch64, nothing is live across the end of this
  // function, so the right halves of v8-v15 are cleared without naming them.
  if (s390xVectorFacility) {
    __asm__ __volatile__(
        ".machine push\n\t.machine z13\n\t"
        "vzero %%v0\n\tvzero %%v1\n\tvzero %%v2\n\tvzero %%v3\n\t"
        "vzero %%v4\n\tvzero %%v5\n\tvzero %%v6\n\tvzero %%v7\n\t"
        "vleig %%v8, 0, 1\n\tvleig %%v9, 0, 1\n\tvleig %%v10, 0, 1\n\tvleig %%v11, 0, 1\n\t"
        "vleig %%v12, 0, 1\n\tvleig %%v13, 0, 1\n\tvleig %%v14, 0, 1\n\tvleig %%v15, 0, 1\n\t"
        "vzero %%v16\n\tvzero %%v17\n\tvzero %%v18\n\tvzero %%v19\n\t"
        "vzero %%v20\n\tvzero %%v21\n\tvzero %%v22\n\tvzero %%v23\n\t"
        "vzero %%v24\n\tvzero %%v25\n\tvzero %%v26\n\tvzero %%v27\n\t"
        "vzero %%v28\n\tvzero %%v29\n\tvzero %%v30\n\tvzero %%v31\n\t"
        ".machine pop"
        :
        :
        : "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26", "v27", "v28", "v29",
          "v30", "v31", "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7");
  }
#endif
#endif
}

// ctEqual over the bytes of two arrays of words: true when they hold the same words. Constant time.
template <std::size_t N>
bool ctEqualWords(const std::array<std::uint64_t, N>& a, const std::array<std::uint64_t, N>& b) noexcept {
  return ctEqual({reinterpret_cast<const std::uint8_t*>(a.data()), sizeof a},
                 {reinterpret_cast<const std::uint8_t*>(b.data()), sizeof b});
}

// Marks a value derived from a secret as public: the one place where the constant-time checker is
// told that a fact (a key's validity, a product not at infinity) may be branched on.
inline void declassify([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) noexcept {
#ifdef TARKEL_VALGRIND_CT
  VALGRIND_MAKE_MEM_DEFINED(p, n);
#endif
}

}  // namespace tarkel
