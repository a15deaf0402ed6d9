// SPDX-License-Identifier: MIT
#include <tarkel/field_4x64.hpp>

#if TARKEL_HAVE_FIELD_4X64

#include <tarkel/endian.hpp>
#include <tarkel/field_sqrt.hpp>
#include <tarkel/modinv.hpp>

namespace tarkel {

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
  TARKEL_FAULT(n);
  modinv::wipe(x);
}

void FieldElement4x64::invVar(const FieldElement4x64& a) noexcept {
  modinv::Signed62 x = modinv::fromWords(field4x64::canonical(a.n));
  modinv::inverseVar<fieldModulusSigned62>(x);
  n = modinv::toWords(x);
}

bool FieldElement4x64::sqrt(const FieldElement4x64& a) noexcept {
  const FieldElement4x64 x1 = a;
  sqrtPower(*this, x1);

  FieldElement4x64 check;
  check.sqr(*this);
  return check.equal(x1);
}

}  // namespace tarkel

#endif  // TARKEL_HAVE_FIELD_4X64
