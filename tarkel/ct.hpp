// SPDX-License-Identifier: MIT
#pragma once
// Constant-time vocabulary: masks, value barriers, stack wiping and declassification, with the byte
// wiping and comparison of <tarkel/wipe.hpp>. Everything that must not branch on a secret is written
// with these.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <tarkel/wipe.hpp>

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

// Zeroes n bytes at ptr, one byte at a time in increasing address order: memclear for the library's own
// records, whose bytes are not std::uint8_t.
inline void memclear(void* ptr, std::size_t n) noexcept {
  memclear(std::span(static_cast<std::uint8_t*>(ptr), n));
}

// Zeroes the stack just below the caller's frame, where the functions it has called left their locals
// and spills: call it once a secret computation has returned. Never inlined, so that its buffer lies
// where those frames were; the depth covers the secret paths of the library, which unoptimized code
// runs with far larger frames. One memset, kept by the barrier as memclear's stores are: a byte loop
// over this much stack would cost more than the computation it cleans up after.
[[gnu::noinline]] inline void wipeStack() noexcept {
#ifdef __OPTIMIZE__
  unsigned char buf[16 * 1024];
#else
  unsigned char buf[64 * 1024];
#endif
  std::memset(buf, 0, sizeof buf);
  __asm__ __volatile__("" : : "r"(buf) : "memory");
}

// Marks a value derived from a secret as public: the one place where the constant-time checker is
// told that a fact (a key's validity, a product not at infinity) may be branched on.
inline void declassify([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) noexcept {
#ifdef TARKEL_VALGRIND_CT
  VALGRIND_MAKE_MEM_DEFINED(p, n);
#endif
}

}  // namespace tarkel
