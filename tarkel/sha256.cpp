// SPDX-License-Identifier: MIT
#include <tarkel/sha256.hpp>

#include <algorithm>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <tarkel/always_inline.hpp>
#include <tarkel/ct.hpp>
#include <tarkel/endian.hpp>
#include <tarkel/sha256_compress.hpp>

namespace tarkel {
namespace {

// FIPS 180-4, section 4.2.2: the first 32 bits of the fractional parts of the cube roots of the first
// 64 primes.
constexpr std::array<std::uint32_t, 64> roundConstants{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// FIPS 180-4, section 5.3.3: the first 32 bits of the fractional parts of the square roots of the
// first 8 primes.
constexpr std::array<std::uint32_t, 8> initialState{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// FIPS 180-4, section 4.1.2.
constexpr std::uint32_t ch(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); }
constexpr std::uint32_t maj(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & y) | (z & (x | y));
}
constexpr std::uint32_t bigSigma0(std::uint32_t x) { return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22); }
constexpr std::uint32_t bigSigma1(std::uint32_t x) { return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25); }
constexpr std::uint32_t smallSigma0(std::uint32_t x) { return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3); }
constexpr std::uint32_t smallSigma1(std::uint32_t x) { return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10); }

// One round of FIPS 180-4, section 6.2.2, step 3, with the renaming of the eight working variables
// left to the caller: T1 = h + Σ1(e) + Ch(e, f, g) + K_t + W_t; d += T1; h = T1 + Σ0(a) + Maj(a, b, c).
TARKEL_ALWAYS_INLINE void round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d,
                                std::uint32_t e, std::uint32_t f, std::uint32_t g, std::uint32_t& h,
                                std::uint32_t kw) {
  const std::uint32_t t1 = h + bigSigma1(e) + ch(e, f, g) + kw;
  d += t1;
  h = t1 + bigSigma0(a) + maj(a, b, c);
}

// FIPS 180-4, section 6.2.2, eight rounds at a time so that the working variables rotate by name
// instead of by moves. The message schedule is kept as a rolling window of 16 words (W_t = w[t mod 16])
// and wiped afterwards: it holds the message.
void compressBlock(std::array<std::uint32_t, 8>& state, const std::uint8_t* block) {
  std::array<std::uint32_t, 16> w;
  for (std::size_t t = 0; t < 16; ++t) w[t] = readBigEndian<std::uint32_t>(block + 4 * t);

  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (std::size_t t = 0; t < 64; t += 16) {
    if (t > 0) {
      // W_t = σ1(W_t-2) + W_t-7 + σ0(W_t-15) + W_t-16
      for (std::size_t j = 0; j < 16; ++j) {
        w[j] += smallSigma1(w[(j + 14) & 15]) + w[(j + 9) & 15] + smallSigma0(w[(j + 1) & 15]);
      }
    }
    for (std::size_t j = 0; j < 16; j += 8) {
      const std::uint32_t* k = roundConstants.data() + t + j;
      const std::uint32_t* x = w.data() + j;
      round(a, b, c, d, e, f, g, h, k[0] + x[0]);
      round(h, a, b, c, d, e, f, g, k[1] + x[1]);
      round(g, h, a, b, c, d, e, f, k[2] + x[2]);
      round(f, g, h, a, b, c, d, e, k[3] + x[3]);
      round(e, f, g, h, a, b, c, d, k[4] + x[4]);
      round(d, e, f, g, h, a, b, c, k[5] + x[5]);
      round(c, d, e, f, g, h, a, b, k[6] + x[6]);
      round(b, c, d, e, f, g, h, a, k[7] + x[7]);
    }
  }
  state[0] += a, state[1] += b, state[2] += c, state[3] += d;
  state[4] += e, state[5] += f, state[6] += g, state[7] += h;
  memclear(w.data(), sizeof w);
}

}  // namespace

namespace sha256_internal {

void compressPortable(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                      std::size_t count) noexcept {
  for (std::size_t i = 0; i < count; ++i) compressBlock(state, blocks + Sha256::blockSize * i);
}

#if defined(__x86_64__)

bool hasShaExtensions() noexcept {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_SSSE3) == 0 || (c & bit_SSE4_1) == 0) return false;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return (b & bit_SHA) != 0;
}

// The same compression with the SHA extensions: sha256rnds2 does two rounds on the state held as
// (a, b, e, f) and (c, d, g, h); sha256msg1 and sha256msg2 extend the schedule four words at a time,
// X_j = msg2(msg1(X_j-4, X_j-3) + (W_4j-7 .. W_4j-4), X_j-1) for the vectors X_j = W_4j .. W_4j+3.
// The schedule stays in registers, so there is no copy of the message in memory to wipe. A fixed
// sequence of instructions with no branch or address on the data; memcheck does not offer the
// extensions, so the constant-time checker sees the portable form.
__attribute__((target("sha,sse4.1,ssse3"))) void compressShaExtensions(std::array<std::uint32_t, 8>& state,
                                                                       const std::uint8_t* blocks,
                                                                       std::size_t count) noexcept {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data()));
  const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data() + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (std::size_t block = 0; block < count; ++block) {
    const std::uint8_t* in = blocks + Sha256::blockSize * block;
    const __m128i abefStart = abef, cdghStart = cdgh;
    __m128i x[4];  // X_j in x[j mod 4]
#pragma GCC unroll 16
    for (std::size_t j = 0; j < 16; ++j) {
      if (j < 4)
        x[j] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * j)), byteSwap);
      __m128i kw = _mm_add_epi32(
          x[j & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundConstants.data() + 4 * j)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, kw);
      if (j >= 3 && j < 15) {  // X_j+1, whose msg1 part was made at j - 2
        __m128i& next = x[(j + 1) & 3];
        next = _mm_add_epi32(next, _mm_alignr_epi8(x[j & 3], x[(j + 3) & 3], 4));
        next = _mm_sha256msg2_epu32(next, x[j & 3]);
      }
      kw = _mm_shuffle_epi32(kw, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, kw);
      if (j >= 1 && j < 13) x[(j + 3) & 3] = _mm_sha256msg1_epu32(x[(j + 3) & 3], x[j & 3]);  // of X_j+3
    }
    abef = _mm_add_epi32(abef, abefStart);
    cdgh = _mm_add_epi32(cdgh, cdghStart);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data() + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool hasShaExtensions() noexcept { return false; }

void compressShaExtensions(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks,
                           std::size_t count) noexcept {
  compressPortable(state, blocks, count);
}

#endif

}  // namespace sha256_internal

namespace {

// Constant data, set from the processor's features during start-up and only read afterwards. A call
// made earlier, from another static initializer, finds it false and takes the portable compression,
// which gives the same digests.
const bool useShaExtensions = sha256_internal::hasShaExtensions();

void compress(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks, std::size_t count) noexcept {
  if (useShaExtensions) {
    sha256_internal::compressShaExtensions(state, blocks, count);
  } else {
    sha256_internal::compressPortable(state, blocks, count);
  }
}

}  // namespace

void Sha256::reset() noexcept {
  state_ = initialState;
  length_ = 0;
}

void Sha256::update(std::span<const std::uint8_t> data) noexcept {
  std::size_t used = length_ % blockSize;
  length_ += data.size();
  if (used != 0) {
    const std::size_t take = std::min(blockSize - used, data.size());
    std::copy_n(data.begin(), take, buffer_.begin() + static_cast<std::ptrdiff_t>(used));
    data = data.subspan(take);
    used += take;
    if (used < blockSize) return;
    compress(state_, buffer_.data(), 1);
  }
  const std::size_t whole = data.size() / blockSize;
  compress(state_, data.data(), whole);
  data = data.subspan(whole * blockSize);
  std::copy(data.begin(), data.end(), buffer_.begin());
}

// FIPS 180-4, section 5.1.1: a one bit, zeros up to 56 bytes mod 64, then the bit length big-endian.
void Sha256::finalize(std::span<std::uint8_t, digestSize> out) noexcept {
  const std::uint64_t bits = length_ * 8;
  std::size_t used = length_ % blockSize;
  buffer_[used++] = 0x80;
  if (used > blockSize - 8) {
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(used), buffer_.end(), std::uint8_t{0});
    compress(state_, buffer_.data(), 1);
    used = 0;
  }
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(used), buffer_.end() - 8, std::uint8_t{0});
  writeBigEndian(buffer_.data() + blockSize - 8, bits);
  compress(state_, buffer_.data(), 1);
  for (std::size_t i = 0; i < 8; ++i) writeBigEndian(out.data() + 4 * i, state_[i]);
  clear();
  reset();
}

void Sha256::clear() noexcept {
  memclear(state_.data(), sizeof state_);
  memclear(buffer_.data(), sizeof buffer_);
  memclear(&length_, sizeof length_);
}

void sha256(std::span<std::uint8_t, Sha256::digestSize> out, std::span<const std::uint8_t> data) noexcept {
  Sha256 h;
  h.update(data);
  h.finalize(out);
}

// RFC 2104, section 2: H(K xor opad, H(K xor ipad, text)), with K padded with zeros to a block.
void HmacSha256::setKey(std::span<const std::uint8_t> key) noexcept {
  std::array<std::uint8_t, Sha256::blockSize> block{};
  if (key.size() > Sha256::blockSize) {
    sha256(std::span(block).first<Sha256::digestSize>(), key);
  } else {
    std::copy(key.begin(), key.end(), block.begin());
  }
  for (std::uint8_t& v : block) v ^= 0x36;  // ipad
  innerStart_.reset();
  innerStart_.update(block);
  for (std::uint8_t& v : block) v ^= 0x36 ^ 0x5c;  // opad
  outerStart_.reset();
  outerStart_.update(block);
  memclear(block.data(), sizeof block);
  inner_ = innerStart_;
}

void HmacSha256::finalize(std::span<std::uint8_t, Sha256::digestSize> out) noexcept {
  std::array<std::uint8_t, Sha256::digestSize> innerDigest;
  inner_.finalize(innerDigest);
  outer_ = outerStart_;
  outer_.update(innerDigest);
  outer_.finalize(out);
  memclear(innerDigest.data(), sizeof innerDigest);
  inner_ = innerStart_;
}

void HmacSha256::clear() noexcept {
  innerStart_.clear();
  outerStart_.clear();
  inner_.clear();
  outer_.clear();
}

void hmacSha256(std::span<std::uint8_t, Sha256::digestSize> out, std::span<const std::uint8_t> key,
                std::span<const std::uint8_t> data) noexcept {
  HmacSha256 mac(key);
  mac.update(data);
  mac.finalize(out);
}

}  // namespace tarkel
