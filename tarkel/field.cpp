// SPDX-License-Identifier: MIT
#include <tarkel/field.hpp>

#include <tarkel/endian.hpp>
#include <tarkel/field_concept.hpp>
#include <tarkel/field_sqrt.hpp>

namespace tarkel {

std::error_code FieldElement::setB32(std::span<const std::uint8_t> b) noexcept {
  if (b.size() != 32) return InternalErrc::fieldBytesLength;
  fromStorage({readBigEndian256(b.data())});
  return {};
}

void FieldElement::getB32(std::span<std::uint8_t> b) const {
  if (b.size() != 32) raiseFatal("field element byte array must be 32 bytes");
  FieldElementStorage s;
  toStorage(s);
  writeBigEndian256(b.data(), s.n);
}

// Both by divsteps on the canonical value of a; inv wipes its copies of a and of the result.
void FieldElement::inv(const FieldElement& a) noexcept {
  FieldElement aNorm = a;
  aNorm.normalize();
  FieldElementStorage s = packLimbs(aNorm.n);
  modinv::invert<fieldModulusSigned62>(s.n, s.n);
  fromStorage(s);
  normalized = true;  // the result is below p
  memclear(s.n.data(), sizeof s.n);
  aNorm.clear();
}

void FieldElement::invVar(const FieldElement& a) noexcept {
  FieldElement aNorm = a;
  aNorm.normalize();
  FieldElementStorage s = packLimbs(aNorm.n);
  modinv::invertVar<fieldModulusSigned62>(s.n, s.n);
  fromStorage(s);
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
