// SPDX-License-Identifier: MIT
#include <tarkel/field_4x64.hpp>

#if TARKEL_HAVE_FIELD_4X64

#include <tarkel/endian.hpp>
#include <tarkel/modinv.hpp>

namespace tarkel {
namespace {

// Squares r in place k times.
void sqrTimes(FieldElement4x64& r, int k) noexcept {
  for (int i = 0; i < k; ++i) r.sqr(r);
}

}  // namespace

bool FieldElement4x64::setB32(std::span<const std::uint8_t, 32> b) noexcept {
  for (std::size_t i = 0; i < 4; ++i) n[i] = readBigEndian<std::uint64_t>(b.data() + 24 - 8 * i);
  const auto c = field4x64::canonical(n);
  return isZeroBit((c[0] ^ n[0]) | (c[1] ^ n[1]) | (c[2] ^ n[2]) | (c[3] ^ n[3])) != 0;
}

void FieldElement4x64::getB32(std::span<std::uint8_t, 32> b) const noexcept {
  const auto c = field4x64::canonical(n);
  for (std::size_t i = 0; i < 4; ++i) writeBigEndian(b.data() + 24 - 8 * i, c[i]);
}

void FieldElement4x64::inv(const FieldElement4x64& a) noexcept {
  auto c = field4x64::canonical(a.n);
  modinv::Signed62 x = modinv::fromWords(c);
  memclear(c.data(), sizeof c);
  modinv::inverse<fieldModulusSigned62>(x);
  n = modinv::toWords(x);
  modinv::wipe(x);
}

void FieldElement4x64::invVar(const FieldElement4x64& a) noexcept {
  modinv::Signed62 x = modinv::fromWords(field4x64::canonical(a.n));
  modinv::inverseVar<fieldModulusSigned62>(x);
  n = modinv::toWords(x);
}

// a^((p+1)/4), a root when one exists since p = 3 (mod 4). (p+1)/4 is 223 one-bits, a zero, 22
// one-bits, four zeros, two one-bits and two zeros; the powers x_k = a^(2^k - 1) build the runs.
bool FieldElement4x64::sqrt(const FieldElement4x64& a) noexcept {
  const FieldElement4x64 x1 = a;
  FieldElement4x64 x2, x3, x6, x9, x11, x22, x44, x88, x176, x220, x223, t;
  x2.sqr(x1), x2.mul(x2, x1);
  x3.sqr(x2), x3.mul(x3, x1);
  x6 = x3, sqrTimes(x6, 3), x6.mul(x6, x3);
  x9 = x6, sqrTimes(x9, 3), x9.mul(x9, x3);
  x11 = x9, sqrTimes(x11, 2), x11.mul(x11, x2);
  x22 = x11, sqrTimes(x22, 11), x22.mul(x22, x11);
  x44 = x22, sqrTimes(x44, 22), x44.mul(x44, x22);
  x88 = x44, sqrTimes(x88, 44), x88.mul(x88, x44);
  x176 = x88, sqrTimes(x176, 88), x176.mul(x176, x88);
  x220 = x176, sqrTimes(x220, 44), x220.mul(x220, x44);
  x223 = x220, sqrTimes(x223, 3), x223.mul(x223, x3);
  t = x223, sqrTimes(t, 23), t.mul(t, x22);
  sqrTimes(t, 6), t.mul(t, x2);
  sqrTimes(t, 2);
  n = t.n;

  FieldElement4x64 check;
  check.sqr(*this);
  return check.equal(x1);
}

}  // namespace tarkel

#endif  // TARKEL_HAVE_FIELD_4X64
