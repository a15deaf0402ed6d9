// SPDX-License-Identifier: MIT
#include <tarkel/field.hpp>

#include <tarkel/endian.hpp>

namespace tarkel {
namespace {

// Squares r in place k times.
TARKEL_ALWAYS_INLINE void sqrTimes(FieldElement& r, int k) noexcept {
  for (int i = 0; i < k; ++i) r.sqr(r);
}

// The powers a^(2^k - 1) of the square-root chain, built with 222 squarings and 11 products.
struct PowerLadder {
  FieldElement x2, x3, x22, x223;

  TARKEL_ALWAYS_INLINE explicit PowerLadder(const FieldElement& a) noexcept {
    FieldElement x6, x9, x11, x44, x88, x176, x220;
    x2.sqr(a), x2.mul(x2, a);
    x3.sqr(x2), x3.mul(x3, a);
    x6 = x3, sqrTimes(x6, 3), x6.mul(x6, x3);
    x9 = x6, sqrTimes(x9, 3), x9.mul(x9, x3);
    x11 = x9, sqrTimes(x11, 2), x11.mul(x11, x2);
    x22 = x11, sqrTimes(x22, 11), x22.mul(x22, x11);
    x44 = x22, sqrTimes(x44, 22), x44.mul(x44, x22);
    x88 = x44, sqrTimes(x88, 44), x88.mul(x88, x44);
    x176 = x88, sqrTimes(x176, 88), x176.mul(x176, x88);
    x220 = x176, sqrTimes(x220, 44), x220.mul(x220, x44);
    x223 = x220, sqrTimes(x223, 3), x223.mul(x223, x3);
  }
};

}  // namespace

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

// a^((p+1)/4), a square root when one exists since p = 3 (mod 4). (p+1)/4 is 223 one-bits, a zero,
// 22 one-bits, four zeros, two one-bits and two zeros: 253 squarings and 13 multiplications.
bool FieldElement::sqrt(const FieldElement& a) noexcept {
  FieldElement aNorm = a;
  if (aNorm.magnitude > 8) {
    aNorm.normalizeWeak();
  } else {
    aNorm.normalize();
  }

  const PowerLadder x(aNorm);
  FieldElement t1;
  t1 = x.x223, sqrTimes(t1, 23), t1.mul(t1, x.x22);
  sqrTimes(t1, 6), t1.mul(t1, x.x2);
  t1.sqr(t1);
  sqr(t1);

  FieldElement check;
  check.sqr(*this);
  check.normalize();
  aNorm.normalize();
  return check.equal(aNorm);
}

}  // namespace tarkel
