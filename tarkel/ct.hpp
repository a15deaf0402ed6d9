// SPDX-License-Identifier: MIT
#pragma once
// Constant-time vocabulary: masks, value barriers, byte comparison, wiping and declassification.
// Everything that must not branch on a secret is written with these.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#ifdef TARKEL_VALGRIND_CT
#include <valgrind/memcheck.h>
#endif

// Forces inlining of the innermost arithmetic, so that it is straight-line code at every call site.
#define TARKEL_ALWAYS_INLINE inline __attribute__((always_inline))

namespace tarkel {

// Hides a value from the optimizer so that mask arithmetic is not turned back into a branch.
inline std::uint64_t valueBarrier(std::uint64_t v) noexcept {
  __asm__("" : "+r"(v));
  return v;
}

// All ones when the lowest bit of flag is 1, else zero.
inline std::uint64_t maskFromBit(std::uint64_t flag) noexcept { return 0 - valueBarrier(flag & 1); }

// 1 when v is zero, else 0; branch-free.
inline std::uint64_t isZeroBit(std::uint64_t v) noexcept { return 1 ^ ((v | (0 - v)) >> 63); }

// Zeroes n bytes at ptr, one byte at a time in increasing address order. The volatile stores and the
// barrier keep the optimizer from dropping the wipe of a buffer that is dead afterwards.
inline void memclear(void* ptr, std::size_t n) noexcept {
  auto* p = static_cast<volatile unsigned char*>(ptr);
  for (std::size_t i = 0; i < n; ++i) p[i] = 0;
  __asm__ __volatile__("" : : "r"(ptr) : "memory");
}

// Zeroes what a secret computation leaves once it has returned: the stack just below the caller's
// frame, where the functions it called left their locals and spills, and the registers that a call may
// clobber, vector registers included, which the resolver of the next call through the PLT would save
// onto that stack. Never inlined, so that its buffer lies where those frames were; the depth covers the
// secret paths of the library, which unoptimized code runs with far larger frames. It calls nothing:
// the first call through the PLT from here would run the resolver below the buffer. Not instrumented
// by AddressSanitizer, whose redzones would lie unwiped between the buffer and the caller's frame.
[[gnu::noinline, gnu::no_sanitize_address]] inline void wipeStack() noexcept {
#ifdef __OPTIMIZE__
  unsigned char buf[16 * 1024];
#else
  unsigned char buf[64 * 1024];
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
  std::memset(buf, 0, sizeof buf);
  __asm__ __volatile__("" : : "r"(buf) : "memory");
#endif
}

// True when a and b (of equal length) hold the same bytes. Reads every byte whatever the earlier ones
// held, so the time does not depend on where they differ.
inline bool ctEqual(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  std::uint64_t diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= valueBarrier(a[i] ^ b[i]);
  return isZeroBit(diff) != 0;
}

// Marks a value derived from a secret as public: the one place where the constant-time checker is
// told that a fact (a key's validity, a product not at infinity) may be branched on.
inline void declassify([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) noexcept {
#ifdef TARKEL_VALGRIND_CT
  VALGRIND_MAKE_MEM_DEFINED(p, n);
#endif
}

}  // namespace tarkel
