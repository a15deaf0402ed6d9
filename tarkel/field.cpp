// SPDX-License-Identifier: MIT
#include <tarkel/field.hpp>

#include <tarkel/endian.hpp>
#include <tarkel/field_sqrt.hpp>

namespace tarkel {

std::error_code FieldElement::setB32(std::span<const std::uint8_t> b) noexcept {
  if (b.size() != 32) return InternalErrc::fieldBytesLength;
  FieldElementStorage s;
  for (int i = 0; i < 4; ++i) s.n[i] = readBigEndian<std::uint64_t>(b.data() + 24 - 8 * i);
  fromStorage(s);
  return {};
}

void FieldElement::getB32(std::span<std::uint8_t> b) const {
  if (b.size() != 32) raiseFatal("field element byte array must be 32 bytes");
  FieldElementStorage s;
  toStorage(s);
  for (int i = 0; i < 4; ++i) writeBigEndian(b.data() + 24 - 8 * i, s.n[i]);
}

// Both by divsteps on the canonical value of a; inv wipes its copies of a.
void FieldElement::inv(const FieldElement& a) noexcept {
  FieldElement aNorm = a;
  aNorm.normalize();
  modinv::Signed62 x = modinv::fromWords(packLimbs(aNorm.n).n);
  modinv::inverse<fieldModulusSigned62>(x);
  fromStorage({modinv::toWords(x)});
  normalized = true;  // the result is below p
  TARKEL_FAULT(n);
  modinv::wipe(x);
  aNorm.clear();
}

void FieldElement::invVar(const FieldElement& a) noexcept {
  FieldElement aNorm = a;
  aNorm.normalize();
  modinv::Signed62 x = modinv::fromWords(packLimbs(aNorm.n).n);
  modinv::inverseVar<fieldModulusSigned62>(x);
  fromStorage({modinv::toWords(x)});
  normalized = true;
}

// a^((p+1)/4) from an operand of magnitude at most 8, as the chain's products take it.
bool FieldElement::sqrt(const FieldElement& a) noexcept {
  FieldElement aNorm = a;
  if (aNorm.magnitude > 8) {
    aNorm.normalizeWeak();
  } else {
    aNorm.normalize();
  }
  sqrtPower(*this, aNorm);

  FieldElement check;
  check.sqr(*this);
  check.normalize();
  aNorm.normalize();
  return check.equal(aNorm);
}

}  // namespace tarkel
