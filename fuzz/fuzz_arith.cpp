// SPDX-License-Identifier: MIT
// Field and scalar arithmetic on values decoded from the fuzz input, against GMP.
//
// Input layout (short inputs read as zero past their end):
//   [0, 41)    field element a: a mode byte, then 40 payload bytes
//   [41, 82)   field element b, the same way
//   [82, 90)   eight control bytes: negate bound, mulInt factor, cmov flag, getBits offset and count,
//              condNegate flag, setInt value (two bytes)
//   [90, 122)  32 bytes for scalar a (reduced by setB32, which reports overflow)
//   [122, 154) 32 bytes for scalar b
//   [154, 218) two 4x64 field elements x and y, four little-endian words each, any words
//   [218, 227) a 64-bit factor for mulInt and a flag byte for cmov and condNegate of the 4x64 field
// The mode byte of a field element: the top two bits pick how its limbs are made, the low six give
// its magnitude m (taken mod 33). Mode 0 decodes the first 32 payload bytes with setB32 (normalized
// afterwards when bit 0 is set); modes 1 to 3 fill the five limbs from 8 payload bytes each, anywhere
// inside the bound that magnitude m promises: uniformly (1), at or just below the bound (2), or each
// limb zero, at the bound or uniform as its own bytes choose (3).
// Where the processor has mulx and adcx/adox, the 4x64 field runs every operation on x and y and on
// the 4x64 forms of a and b, against GMP, and its products and roots against FieldElement's.

#include <gmpxx.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <tarkel/cpu_features.hpp>
#include <tarkel/field.hpp>
#include <tarkel/scalar.hpp>
#if TARKEL_HAVE_FIELD_4X64
#include <tarkel/field_4x64.hpp>
#endif

#include "fuzz_support.hpp"
#include "support/gmp_oracle.hpp"

namespace tarkel::fuzz {
namespace {

using test::fieldP;
using test::fieldValue;
using test::fromBytes;
using test::fromWords;
using test::limbValue;
using test::mod;
using test::pow2;
using test::powMod;
using test::scalarValue;

mpz_class fromU64(std::uint64_t v) { return fromWords(std::span(&v, 1)); }

// The promises of the bookkeeping: every limb inside the bound of the magnitude, and the canonical
// form (limbs inside their widths, value below p) when normalized is claimed.
void checkBookkeeping(const FieldElement& r) {
  const std::string broken = test::brokenPromise(r);
  if (!broken.empty()) fail(broken.c_str(), __FILE__, __LINE__);
}

// r holds the value want (mod p) and keeps its bookkeeping promises, with the stated magnitude.
void checkField(const FieldElement& r, const mpz_class& want, std::int64_t magnitude) {
  checkBookkeeping(r);
  TARKEL_FUZZ_CHECK(r.magnitude == magnitude);
  TARKEL_FUZZ_CHECK(fieldValue(r) == mod(want, fieldP()));
}

FieldElement readField(Reader& in) {
  const std::uint8_t mode = in.byte();
  const auto payload = in.bytes<40>();
  FieldElement r;
  const int kind = mode >> 6;
  if (kind == 0) {
    const std::span<const std::uint8_t> b32 = std::span(payload).first(32);
    TARKEL_FUZZ_CHECK(!r.setB32(b32));
    // No reduction: the limbs are the bytes' integer itself, even at p or more.
    TARKEL_FUZZ_CHECK(limbValue(r) == fromBytes(b32));
    checkField(r, fromBytes(b32), 1);
    TARKEL_FUZZ_CHECK(!r.normalized);
    if ((mode & 1) != 0) {
      r.normalize();
      checkField(r, fromBytes(b32), 1);
      TARKEL_FUZZ_CHECK(r.normalized);
    }
    return r;
  }
  const auto m = static_cast<std::uint64_t>((mode & 0x3F) % 33);
  for (int i = 0; i < 5; ++i) {
    std::uint64_t v = 0;
    for (int j = 0; j < 8; ++j) v |= std::uint64_t{payload[8 * i + j]} << (8 * j);
    const std::uint64_t bound = 2 * m * (i < 4 ? limb0Max : limb4Max);
    int how = kind;
    if (kind == 3) how = static_cast<int>(v & 3) == 0 ? 0 : static_cast<int>(v & 3) == 1 ? 2 : 1;
    if (how == 0) {
      r.n[i] = 0;
    } else if (how == 1) {
      r.n[i] = v % (bound + 1);
    } else {
      const std::uint64_t below = (v >> 2) & 0xFFFF;
      r.n[i] = below < bound ? bound - below : bound;
    }
  }
  r.magnitude = static_cast<std::int64_t>(m);
  r.normalized = false;
  return r;
}

void checkFieldOps(const FieldElement& a, const FieldElement& b, Reader& control) {
  const mpz_class& p = fieldP();
  const mpz_class va = fieldValue(a), vb = fieldValue(b);
  const std::uint8_t negateSel = control.byte(), mulIntSel = control.byte(), cmovFlag = control.byte();

  {  // normalize, normalizeWeak
    FieldElement r = a;
    r.normalize();
    checkField(r, va, 1);
    TARKEL_FUZZ_CHECK(r.normalized);
    r = a;
    r.normalizeWeak();
    checkField(r, va, 1);
    TARKEL_FUZZ_CHECK(r.normalized == a.normalized);
  }
  {  // add, sub, negate: the magnitudes grow by the stated rules
    FieldElement sum = a;
    sum.add(b);
    checkField(sum, va + vb, a.magnitude + b.magnitude);
    // Past magnitude 8 the product works on a weakly normalized copy; the sum gets there.
    FieldElement product;
    product.mul(sum, b);
    checkField(product, (va + vb) * vb, 1);
    if (b.magnitude <= 31) {
      FieldElement diff = a;
      diff.sub(b);
      checkField(diff, va - vb, a.magnitude + b.magnitude + 1);
    }
    if (a.magnitude <= 31) {
      const std::int64_t m = a.magnitude + negateSel % (32 - a.magnitude);
      FieldElement neg;
      neg.negate(a, m);
      checkField(neg, -va, m + 1);
      neg = a;
      neg.negate(neg, m);
      checkField(neg, -va, m + 1);
    }
    FieldElement twice = a;
    twice.add(twice);
    checkField(twice, 2 * va, 2 * a.magnitude);
  }
  {  // mulInt, by a factor that keeps the magnitude at most 32
    const std::int64_t limit = a.magnitude == 0 ? 32 : 32 / a.magnitude;
    const std::int64_t k = mulIntSel % (limit + 1);
    FieldElement r = a;
    r.mulInt(k);
    checkField(r, va * static_cast<long>(k), a.magnitude * k);
  }
  {  // mul and sqr, with the operands as the receiver too
    FieldElement r;
    r.mul(a, b);
    checkField(r, va * vb, 1);
    r = a;
    r.mul(r, b);
    checkField(r, va * vb, 1);
    FieldElement sq;
    sq.sqr(a);
    checkField(sq, va * va, 1);
    FieldElement self = a;
    self.mul(self, self);
    TARKEL_FUZZ_CHECK(self.n == sq.n);
  }
  {  // inv, invVar: a^(p-2), so 0 for 0; normalized
    FieldElement r;
    r.inv(a);
    checkField(r, powMod(va, p - 2, p), 1);
    TARKEL_FUZZ_CHECK(r.normalized);
    FieldElement rVar;
    rVar.invVar(a);
    TARKEL_FUZZ_CHECK(rVar.n == r.n && rVar.normalized);
  }
  {  // sqrt: always a^((p+1)/4); reports whether that squares back, which is whether a is a square
    FieldElement r;
    const bool found = r.sqrt(a);
    const mpz_class root = powMod(va, (p + 1) / 4, p);
    checkField(r, root, 1);
    TARKEL_FUZZ_CHECK(found == (mod(root * root, p) == va));
    TARKEL_FUZZ_CHECK(found == (va == 0 || mpz_legendre(va.get_mpz_t(), p.get_mpz_t()) == 1));
  }
  {  // half
    FieldElement r;
    r.half(a);
    checkField(r, va * ((p + 1) / 2), (a.magnitude >> 1) + 1);
    r = a;
    r.half(r);
    checkField(r, va * ((p + 1) / 2), (a.magnitude >> 1) + 1);
  }
  {  // the encodings: canonical bytes and words of the value mod p
    std::array<std::uint8_t, 32> bytes;
    a.getB32(bytes);
    TARKEL_FUZZ_CHECK(fromBytes(bytes) == va);
    FieldElementStorage s;
    a.toStorage(s);
    TARKEL_FUZZ_CHECK(fromWords(s.n) == va);
    FieldElement back;
    back.fromStorage(s);
    checkField(back, va, 1);
    TARKEL_FUZZ_CHECK(!back.normalized);
  }
  {  // the tests that need normalized operands
    FieldElement na = a, nb = b;
    na.normalize();
    nb.normalize();
    TARKEL_FUZZ_CHECK(na.equal(nb) == (va == vb));
    TARKEL_FUZZ_CHECK(na.equal(na));
    TARKEL_FUZZ_CHECK(na.isZero() == (va == 0));
    TARKEL_FUZZ_CHECK(na.isOdd() == (mpz_odd_p(va.get_mpz_t()) != 0));
  }
  {  // cmov moves limbs and bookkeeping, or nothing
    FieldElement r = a;
    r.cmov(b, cmovFlag);
    const FieldElement& want = (cmovFlag & 1) != 0 ? b : a;
    TARKEL_FUZZ_CHECK(r.n == want.n && r.magnitude == want.magnitude && r.normalized == want.normalized);
  }
}

void checkScalarOps(const std::array<std::uint8_t, 32>& rawA, const std::array<std::uint8_t, 32>& rawB,
                    Reader& control) {
  const mpz_class& n = test::scalarN();
  const std::uint8_t bitsOffset = control.byte(), bitsCount = control.byte(), negFlag = control.byte();
  const mpz_class ra = fromBytes(rawA), rb = fromBytes(rawB);

  Scalar a, b;
  TARKEL_FUZZ_CHECK(a.setB32(rawA) == (ra >= n));
  TARKEL_FUZZ_CHECK(b.setB32(rawB) == (rb >= n));
  const mpz_class va = scalarValue(a), vb = scalarValue(b);
  TARKEL_FUZZ_CHECK(va == mod(ra, n));
  TARKEL_FUZZ_CHECK(vb == mod(rb, n));
  {
    Scalar s;
    TARKEL_FUZZ_CHECK(s.setB32Seckey(rawA) == (ra >= 1 && ra < n));
    TARKEL_FUZZ_CHECK(s.equal(a));
    std::array<std::uint8_t, 32> bytes;
    a.getB32(bytes);
    TARKEL_FUZZ_CHECK(fromBytes(bytes) == va);
  }
  {  // the unreduced limbs: overflow test and the reduction it drives
    Scalar raw{{0, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 8; ++j) raw.d[3 - i] = (raw.d[3 - i] << 8) | rawA[8 * i + j];
    }
    const bool overflow = raw.checkOverflow();
    TARKEL_FUZZ_CHECK(overflow == (ra >= n));
    raw.reduce(overflow ? 1 : 0);
    TARKEL_FUZZ_CHECK(raw.equal(a));
  }
  TARKEL_FUZZ_CHECK(a.isZero() == (va == 0));
  TARKEL_FUZZ_CHECK(a.isOne() == (va == 1));
  TARKEL_FUZZ_CHECK(a.equal(b) == (va == vb));

  const auto expect = [&](const Scalar& r, const mpz_class& want) {
    TARKEL_FUZZ_CHECK(scalarValue(r) == mod(want, n));
  };
  {
    Scalar r;
    TARKEL_FUZZ_CHECK(r.add(a, b) == (va + vb >= n));
    expect(r, va + vb);
    r = a;
    r.add(r, b);
    expect(r, va + vb);
    r = a;
    r.add(r, r);
    expect(r, 2 * va);
  }
  {
    Scalar r;
    r.sub(a, b);
    expect(r, va - vb);
    r = b;
    r.sub(a, r);
    expect(r, va - vb);
  }
  {
    Scalar r;
    r.negate(a);
    expect(r, -va);
    r = a;
    r.negate(r);
    expect(r, -va);
    r = a;
    r.condNegate(negFlag);
    expect(r, (negFlag & 1) != 0 ? -va : va);
  }
  {
    Scalar r;
    r.half(a);
    expect(r, va * ((n + 1) / 2));
    r = a;
    r.half(r);
    expect(r, va * ((n + 1) / 2));
  }
  {
    Scalar r;
    r.mul(a, b);
    expect(r, va * vb);
    r = a;
    r.mul(r, r);
    expect(r, va * va);
    std::array<std::uint64_t, 8> wide{};
    Scalar::mul512(wide, a, b);
    TARKEL_FUZZ_CHECK(fromWords(wide) == va * vb);
  }
  {  // reduce512 of any 512 bits: the raw bytes of both scalars side by side
    std::array<std::uint64_t, 8> wide{};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 8; ++j) {
        wide[7 - i] = (wide[7 - i] << 8) | rawA[8 * i + j];
        wide[3 - i] = (wide[3 - i] << 8) | rawB[8 * i + j];
      }
    }
    Scalar r;
    r.reduce512(wide);
    expect(r, (ra << 256) + rb);
  }
  {
    Scalar r;
    r.inverse(a);
    expect(r, powMod(va, n - 2, n));
    r.inverseVar(a);
    expect(r, powMod(va, n - 2, n));
    r.exp(a, b);
    expect(r, powMod(va, vb, n));
    r = a;
    r.exp(r, b);
    expect(r, powMod(va, vb, n));
  }
  {
    const unsigned count = 1 + bitsCount % 32;
    const unsigned offset = bitsOffset % (257 - count);
    const mpz_class want = (va >> offset) & (pow2(count) - 1);
    TARKEL_FUZZ_CHECK(fromU64(a.getBits(offset, count)) == want);
  }
  {
    Scalar r = a;
    r.cmov(b, negFlag);
    TARKEL_FUZZ_CHECK(r.equal((negFlag & 1) != 0 ? b : a));
  }
}

#if TARKEL_HAVE_FIELD_4X64
using F4 = FieldElement4x64;

mpz_class residue(const F4& a) { return mod(fromWords(a.n), fieldP()); }

// Every operation of the 4x64 field on x and y, whatever their words, against GMP.
void check4x64Ops(const F4& x, const F4& y, std::uint64_t k, std::uint8_t flag) {
  const mpz_class& p = fieldP();
  const mpz_class vx = residue(x), vy = residue(y);
  const auto expect = [&](const F4& r, const mpz_class& want) {
    TARKEL_FUZZ_CHECK(residue(r) == mod(want, p));
  };
  F4 r;
  r.mul(x, y);
  expect(r, vx * vy);
  F4 square;
  square.sqr(x);
  expect(square, vx * vx);
  r = x;
  r.mul(r, r);
  TARKEL_FUZZ_CHECK(r.n == square.n);
  r = x;
  r.add(y);
  expect(r, vx + vy);
  r = x;
  r.sub(y);
  expect(r, vx - vy);
  r.negate(x);
  expect(r, -vx);
  r.half(x);
  expect(r, vx * ((p + 1) / 2));
  r = x;
  r.mulInt(k);
  expect(r, vx * fromU64(k));
  r = x;
  r.normalize();
  TARKEL_FUZZ_CHECK(fromWords(r.n) == vx);
  TARKEL_FUZZ_CHECK(x.isZero() == (vx == 0));
  TARKEL_FUZZ_CHECK(x.isOdd() == (mpz_odd_p(vx.get_mpz_t()) != 0));
  TARKEL_FUZZ_CHECK(x.equal(y) == (vx == vy));
  r = x;
  r.cmov(y, flag);
  TARKEL_FUZZ_CHECK(r.n == ((flag & 1) != 0 ? y.n : x.n));
  r = x;
  r.condNegate(flag);
  expect(r, (flag & 1) != 0 ? mpz_class(-vx) : vx);
  // inv and invVar give the canonical x^(p-2), 0 for 0.
  const mpz_class inverse = powMod(vx, p - 2, p);
  r.inv(x);
  TARKEL_FUZZ_CHECK(fromWords(r.n) == inverse);
  r.invVar(x);
  TARKEL_FUZZ_CHECK(fromWords(r.n) == inverse);
  const bool found = r.sqrt(x);
  const mpz_class root = powMod(vx, (p + 1) / 4, p);
  expect(r, root);
  TARKEL_FUZZ_CHECK(found == (mod(root * root, p) == vx));
  std::array<std::uint8_t, 32> bytes;
  x.getB32(bytes);
  TARKEL_FUZZ_CHECK(fromBytes(bytes) == vx);
  F4 back;
  TARKEL_FUZZ_CHECK(back.setB32(bytes));
  TARKEL_FUZZ_CHECK(fromWords(back.n) == vx);
  FieldElement e;
  x.toFieldElement(e);
  checkField(e, vx, 1);
  TARKEL_FUZZ_CHECK(e.normalized);
}

// The 4x64 forms of the FieldElements a and b carry their values, and the 4x64 products, squares and
// roots of them come back as FieldElement's own, limb for limb once normalized.
void check4x64AgainstFieldElement(const FieldElement& a, const FieldElement& b, std::uint64_t k,
                                  std::uint8_t flag) {
  F4 x, y;
  x.fromFieldElement(a);
  y.fromFieldElement(b);
  TARKEL_FUZZ_CHECK(residue(x) == fieldValue(a));
  TARKEL_FUZZ_CHECK(residue(y) == fieldValue(b));
  check4x64Ops(x, y, k, flag);
  const auto same = [](const F4& r, FieldElement want) {
    FieldElement got;
    r.toFieldElement(got);
    want.normalize();
    TARKEL_FUZZ_CHECK(got.n == want.n);
  };
  FieldElement product;
  product.mul(a, b);
  F4 product4;
  product4.mul(x, y);
  same(product4, product);
  FieldElement root;
  F4 root4;
  TARKEL_FUZZ_CHECK(root.sqrt(a) == root4.sqrt(x));
  same(root4, root);
  FieldElement inverse;
  F4 inverse4;
  inverse.inv(a);
  inverse4.inv(x);
  same(inverse4, inverse);
}

F4 readWords(Reader& in) {
  F4 r;
  for (auto& w : r.n) w = in.u64();
  return r;
}
#endif

}  // namespace

void checkInput(std::span<const std::uint8_t> input) {
  Reader in(input);
  const FieldElement a = readField(in);
  const FieldElement b = readField(in);
  const auto control = in.bytes<8>();
  const auto scalarA = in.bytes<32>();
  const auto scalarB = in.bytes<32>();

  Reader fieldControl{std::span(control).first(3)};
  checkFieldOps(a, b, fieldControl);
  {
    FieldElement r;
    const std::int64_t v = control[6] | (control[7] << 8);
    r.setInt(v);
    checkField(r, v, v != 0 ? 1 : 0);
    TARKEL_FUZZ_CHECK(r.normalized);
  }
  Reader scalarControl{std::span(control).subspan(3, 3)};
  checkScalarOps(scalarA, scalarB, scalarControl);
#if TARKEL_HAVE_FIELD_4X64
  static const bool field4x64Runs = cpuHasMulxAdx();
  if (field4x64Runs) {
    const FieldElement4x64 x = readWords(in), y = readWords(in);
    const std::uint64_t k = in.u64();
    const std::uint8_t flag = in.byte();
    check4x64Ops(x, y, k, flag);
    check4x64AgainstFieldElement(a, b, k, flag);
  }
#endif
}

}  // namespace tarkel::fuzz
