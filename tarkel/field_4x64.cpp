// SPDX-License-Identifier: MIT
#include <tarkel/field_4x64.hpp>

#if TARKEL_HAVE_FIELD_4X64

#include <tarkel/endian.hpp>
#include <tarkel/field_sqrt.hpp>
#include <tarkel/modinv.hpp>

namespace tarkel {

// Converts, inverts and takes square roots of 4x64 elements, reducing to the canonical value where
// bytes or divsteps need it.
bool FieldElement4x64::setB32(std::span<const std::uint8_t, 32> b) noexcept {
  n = readBigEndian256(b.data());
  return belowFieldModulusBit(n) != 0;
}

void FieldElement4x64::getB32(std::span<std::uint8_t, 32> b) const noexcept {
  writeBigEndian256(b.data(), field4x64::canonical(n));
}

void FieldElement4x64::inv(const FieldElement4x64& a) noexcept {
  auto c = field4x64::canonical(a.n);
  modinv::invert<fieldModulusSigned62>(n, c);
  memclear(c.data(), sizeof c);
}

void FieldElement4x64::invVar(const FieldElement4x64& a) noexcept {
  modinv::invertVar<fieldModulusSigned62>(n, field4x64::canonical(a.n));
}

bool FieldElement4x64::sqrt(const FieldElement4x64& a) noexcept {
  // a may be r, which sqrtPower overwrites, so the check below needs this copy.
  const FieldElement4x64 x1 = a;
  sqrtPower(*this, x1);

  FieldElement4x64 check;
  check.sqr(*this);
  // For a non-square a, r^2 = a*a^((p-1)/2) = -a, so the comparison fails.
  return check.equal(x1);
}

}  // namespace tarkel

#endif  // TARKEL_HAVE_FIELD_4X64
