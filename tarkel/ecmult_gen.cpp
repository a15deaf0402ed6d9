// SPDX-License-Identifier: MIT
#include <tarkel/ecmult_gen.hpp>

#include <cstring>

#include <tarkel/ecmult_gen_table.hpp>

namespace tarkel {
namespace {

constexpr unsigned windowBits = ecmultGenWindowBits;
constexpr unsigned windowCount = ecmultGenWindows;
constexpr unsigned entryCount = ecmultGenEntries;
static_assert(entryCount == 1u << (windowBits - 1) && windowBits * windowCount >= 256);

// The window scan is the loop that wider vectors speed up: an AVX2 copy where the processor has it,
// chosen once at load time from the processor's features, never from data.
// ThreadSanitizer instruments the clone resolver, which the loader runs before the sanitizer is up.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARKEL_NO_SCAN_CLONES
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define TARKEL_NO_SCAN_CLONES
#endif
#if defined(__x86_64__) && !defined(TARKEL_NO_SCAN_CLONES)
#define TARKEL_SCAN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TARKEL_SCAN_CLONES
#endif

// The words of p, least significant first.
constexpr std::uint64_t fieldP[4] = {0xFFFFFFFEFFFFFC2F, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF,
                                     0xFFFFFFFFFFFFFFFF};

// The digits of an odd k: B = (k - 1)/2 + 2^(wW - 1) in W windows of w bits b_i, where digit
// d_i = 2*b_i - (2^w - 1) is odd and sum d_i*2^(w*i) = 2B - (2^(wW) - 1) = k.
struct Digits {
  std::uint64_t b[5];

  explicit Digits(const Scalar& k) noexcept {
    for (int i = 0; i < 4; ++i) b[i] = (k.d[i] >> 1) | (i < 3 ? k.d[i + 1] << 63 : 0);
    b[4] = 0;
    constexpr unsigned top = windowBits * windowCount - 1;
    b[top / 64] |= std::uint64_t{1} << (top % 64);
  }

  // The w bits of window i; the offset is public.
  [[nodiscard]] std::uint64_t window(unsigned i) const noexcept {
    const unsigned offset = windowBits * i, word = offset / 64, shift = offset % 64;
    std::uint64_t v = b[word] >> shift;
    if (shift + windowBits > 64) v |= b[word + 1] << (64 - shift);
    return v & ((std::uint64_t{1} << windowBits) - 1);
  }

  ~Digits() { memclear(b, sizeof b); }
  Digits(const Digits&) = delete;
  Digits& operator=(const Digits&) = delete;
};

// Sets r to d*2^(w*i)*G for the digit d of window bits b: every entry of the window is read and the
// one wanted kept by mask, then y is negated by mask for a negative digit.
TARKEL_SCAN_CLONES void lookup(GroupElementAffine& r, unsigned i, std::uint64_t bits) noexcept {
  const std::uint64_t negative = 1 ^ (bits >> (windowBits - 1));
  // b >= 2^(w-1): d = 2b - 2^w + 1 > 0, entry b - 2^(w-1); else |d| = 2^w - 1 - 2b, entry 2^(w-1) - 1 - b.
  const std::uint64_t index = (bits ^ (0 - negative)) & (entryCount - 1);

  // An entry is two vectors of four words, x and y.
  using Lane = std::uint64_t __attribute__((vector_size(32)));
  static_assert(sizeof(EcmultGenEntry) == 2 * sizeof(Lane));
  Lane sumX = {}, sumY = {};
  for (unsigned e = 0; e < entryCount; ++e) {
    const Lane mask = Lane{} + maskFromBit(isZeroBit(e ^ index));
    Lane v[2];
    std::memcpy(v, &ecmultGenTable[i][e], sizeof v);
    sumX |= v[0] & mask;
    sumY |= v[1] & mask;
  }
#ifdef TARKEL_CTCHECK_CONTROL_LEAK
  // Only in the constant-time checker's control build: the entry read at the secret index, the leak
  // that the checker must report.
  std::memcpy(&sumX, &ecmultGenTable[i][index].x, sizeof sumX);
  std::memcpy(&sumY, &ecmultGenTable[i][index].y, sizeof sumY);
#endif
  FieldElementStorage x, y;
  std::memcpy(x.n.data(), &sumX, sizeof x.n);
  std::memcpy(y.n.data(), &sumY, sizeof y.n);

  // p - y, never 0 for a point of the curve, so the result stays reduced.
  const std::uint64_t negMask = maskFromBit(negative);
  std::uint64_t borrow = 0;
  for (int k = 0; k < 4; ++k) {
    const NativeU128 diff = static_cast<NativeU128>(fieldP[k]) - y.n[k] - borrow;
    borrow = static_cast<std::uint64_t>(diff >> 64) & 1;
    y.n[k] ^= negMask & (y.n[k] ^ static_cast<std::uint64_t>(diff));
  }

  r.x.fromStorage(x);
  r.y.fromStorage(y);
  r.infinity = false;
}

}  // namespace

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
void EcmultGenContext::ecmultGen(GroupElementJacobian& r, const Scalar& n) const {
  if (!initialized) raiseFatal("ecmult_gen context not initialized");

  // A record holding N or more is taken mod N; one subtraction suffices below 2^256.
  Scalar k = n;
  k.reduceUnchecked(static_cast<std::uint64_t>(k.checkOverflow()));
  const std::uint64_t isZero = isZeroBit(k.d[0] | k.d[1] | k.d[2] | k.d[3]);
  const std::uint64_t isOne = isZeroBit((k.d[0] ^ 1) | k.d[1] | k.d[2] | k.d[3]);
  const std::uint64_t even = 1 ^ (k.d[0] & 1);
  k.condNegate(static_cast<std::int64_t>(even));

  GroupElementJacobian acc;
  GroupElementAffine entry;
  {
    const Digits digits(k);
    k.clear();
    lookup(entry, 0, digits.window(0));
    acc.setGE(entry);
    for (unsigned i = 1; i + 1 < windowCount; ++i) {
      lookup(entry, i, digits.window(i));
      acc.addGeIncomplete(acc, entry);
    }
    lookup(entry, windowCount - 1, digits.window(windowCount - 1));
    acc.addGeConst(acc, entry);
  }

  GroupElementJacobian special = acc;
  special.y.negate(acc.y, acc.y.magnitude);
  acc.cmov(special, even);

  // 0 and 1 give exactly the records a direct answer would: the infinity record and G with z = 1.
  acc.x.normalizeWeak();
  acc.y.normalizeWeak();
  acc.z.normalizeWeak();
  special.setGE(Generator);
  const auto oneFlag = static_cast<std::int64_t>(isOne);
  acc.x.cmov(special.x, oneFlag);
  acc.y.cmov(special.y, oneFlag);
  acc.z.cmov(special.z, oneFlag);
  special.setInfinity();
  const auto zeroFlag = static_cast<std::int64_t>(isZero);
  acc.x.cmov(special.x, zeroFlag);
  acc.y.cmov(special.y, zeroFlag);
  acc.z.cmov(special.z, zeroFlag);
  acc.infinity = (static_cast<std::uint64_t>(acc.infinity) | isZero) != 0;
  r = acc;
  // The working copies are as secret as r; the caller wipes r, these are wiped here, and so is what
  // the table reads and the additions left on the stack below this frame.
  acc.clear();
  special.clear();
  entry.x.clear();
  entry.y.clear();
  wipeStack();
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
