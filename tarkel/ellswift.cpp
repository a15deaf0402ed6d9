// SPDX-License-Identifier: MIT
#include <tarkel/ellswift.hpp>

#include <algorithm>
#include <array>

#include <tarkel/ct.hpp>
#include <tarkel/ecdh_internal.hpp>
#include <tarkel/ellswift_internal.hpp>
#include <tarkel/endian.hpp>
#include <tarkel/group.hpp>
#include <tarkel/pubkey_internal.hpp>
#include <tarkel/random.hpp>
#include <tarkel/schnorr_internal.hpp>
#include <tarkel/sha256.hpp>

namespace tarkel {
namespace ellswift {
namespace {

// The square root of -3 that is itself a square.
constexpr FieldElement sqrtMinus3 =
    detail::fieldFromWords(0x0A2D2BA93507F1DF, 0x233770C2A797962C, 0xC61F6D15DA14ECD4, 0x7D8D27AE1CD5F852);

// Small helpers that keep every result at magnitude 1, so that no operand nears a bound.
FieldElement fromInt(std::int64_t v) noexcept {
  FieldElement r;
  r.setInt(v);
  return r;
}
FieldElement mul(const FieldElement& a, const FieldElement& b) noexcept {
  FieldElement r;
  r.mul(a, b);
  return r;
}
FieldElement sqr(const FieldElement& a) noexcept {
  FieldElement r;
  r.sqr(a);
  return r;
}
FieldElement add(const FieldElement& a, const FieldElement& b) {
  FieldElement r = a;
  r.add(b);
  r.normalizeWeak();
  return r;
}
FieldElement sub(const FieldElement& a, const FieldElement& b) {
  FieldElement r = a;
  r.sub(b);
  r.normalizeWeak();
  return r;
}
FieldElement neg(const FieldElement& a) {
  FieldElement r;
  r.negate(a, a.magnitude);
  r.normalizeWeak();
  return r;
}
FieldElement normalized(const FieldElement& a) noexcept {
  FieldElement r = a;
  r.normalize();
  return r;
}
FieldElement invVar(const FieldElement& a) noexcept {
  FieldElement r;
  r.invVar(a);
  return r;
}
bool isZero(const FieldElement& a) { return normalized(a).isZero(); }
// x^3 + 7, the right side of the curve equation.
FieldElement curveRhs(const FieldElement& x) { return add(mul(sqr(x), x), fromInt(7)); }

}  // namespace

// The three candidates of XSwiftEC as fractions N/D over one set of products, so that the checks need no
// inversion: x^3 + 7 is a square exactly when (N^3 + 7 D^3) D = D^4 (x^3 + 7) is, and the root of that
// is y D^2. One inversion then gives the chosen x and its y.
void decode(GroupElementAffine& r, const FieldElement& uIn, const FieldElement& tIn) noexcept {
  FieldElement u = normalized(uIn), t = normalized(tIn);
  if (u.isZero()) u.setInt(1);
  if (t.isZero()) t.setInt(1);
  const FieldElement g = curveRhs(u);
  FieldElement t2 = sqr(t);
  if (isZero(add(g, t2))) {
    t = add(t, t);
    t2 = sqr(t);
  }
  // X = n/d and Y = yn/yd, with yn = n + t d never 0 after the change of t above.
  const FieldElement n = sub(g, t2), yn = add(g, t2), d = add(t, t);
  const FieldElement yd = mul(mul(sqrtMinus3, u), d);
  const FieldElement nc = mul(n, sqrtMinus3);

  // u + 4Y^2, (-X/Y - u)/2 and (X/Y - u)/2, in that order.
  const FieldElement d1 = sqr(yd), d23 = add(yn, yn);
  const std::array<FieldElement, 3> nums = {add(mul(u, d1), mul(fromInt(4), sqr(yn))),
                                            neg(mul(u, add(nc, yn))), mul(u, sub(nc, yn))};
  const std::array<FieldElement, 3> dens = {d1, d23, d23};
  std::array<FieldElement, 3> checks;
  for (std::size_t i = 0; i < 3; ++i) {
    const FieldElement& den = dens[i];
    checks[i] = mul(add(mul(sqr(nums[i]), nums[i]), mul(fromInt(7), mul(sqr(den), den))), den);
  }
  // At least one candidate is on the curve; the last is taken when the first two are not. The symbols
  // pick it, then one root.
  const std::size_t i = checks[0].isSquareVar() ? 0 : checks[1].isSquareVar() ? 1 : 2;
  std::array<FieldElement, 1> roots;
  std::array<bool, 1> found;
  sqrtAllVar(roots, found, std::array<FieldElement, 1>{checks[i]});
  const FieldElement denInv = invVar(dens[i]);
  FieldElement x = mul(nums[i], denInv), y = mul(roots[0], sqr(denInv));
  x.normalize();
  y.normalize();
  r.setXY(x, y);
  r.infinity = false;
}

bool inverse(FieldElement& tOut, const FieldElement& xIn, const FieldElement& uIn, unsigned branch) noexcept {
  const FieldElement x = normalized(xIn), u = normalized(uIn);
  const FieldElement g = curveRhs(u);
  FieldElement v, w;
  std::array<FieldElement, 2> roots;
  std::array<bool, 2> found;
  if ((branch & 2) == 0) {
    // Refused when -x - u is on the curve; otherwise s = -(u^3 + 7)/(u^2 + u x + x^2), whose
    // denominator is never 0 then (it would make -x - u as good as x).
    // s is a square exactly when -(u^3 + 7) times the denominator is: both symbols before any root.
    if (curveRhs(neg(add(x, u))).isSquareVar()) return false;
    const FieldElement den = add(add(sqr(u), mul(u, x)), sqr(x));
    if (!mul(neg(g), den).isSquareVar()) return false;
    const FieldElement s = mul(neg(g), invVar(den));
    std::array<FieldElement, 1> root;
    std::array<bool, 1> rootFound;
    sqrtAllVar(root, rootFound, std::array<FieldElement, 1>{s});
    v = x;
    w = root[0];
  } else {
    const FieldElement s = sub(x, u);
    if (isZero(s)) return false;
    const FieldElement q = neg(mul(s, add(mul(fromInt(4), g), mul(mul(fromInt(3), sqr(u)), s))));
    if (!q.isSquareVar() || !s.isSquareVar()) return false;
    sqrtAllVar(roots, found, std::array<FieldElement, 2>{q, s});
    const FieldElement& root = roots[0];
    if ((branch & 1) != 0 && root.isZero()) return false;
    v.half(sub(mul(root, invVar(s)), u));
    w = roots[1];
  }
  // u (1 - c)/2 + v for the even branches, u (1 + c)/2 + v for the odd, with c the root of -3.
  FieldElement half;
  half.half((branch & 1) != 0 ? add(fromInt(1), sqrtMinus3) : sub(fromInt(1), sqrtMinus3));
  FieldElement t = mul(w, add(mul(u, half), v));
  const unsigned sign = branch & 5;
  if (sign == 0 || sign == 5) t = neg(t);
  tOut = normalized(t);
  return true;
}

}  // namespace ellswift

namespace {

// The point of an encoding: u and t read mod p, as the standard reads them.
void decodeBytes(GroupElementAffine& r, std::span<const std::uint8_t, EllSwiftSize> bytes) noexcept {
  FieldElement u, t;
  (void)u.setB32(bytes.first<32>());
  (void)t.setB32(bytes.last<32>());
  ellswift::decode(r, u, t);
}

// XElligatorSwift: tries (u, branch) pairs drawn from randomness until the inverse has a t. The i-th u is
// SHA-256(randomness || 'u' || i), the branches of 32 tries at a time the bytes of SHA-256(randomness ||
// 'c' || i/32), each taken mod 8.
void encodeX(EllSwiftPublicKey& out, const FieldElement& x, std::span<const std::uint8_t, 32> randomness) {
  Sha256 seeded;
  seeded.update(randomness);
  std::array<std::uint8_t, 32> branches{}, uBytes{};
  const auto draw = [&](std::span<std::uint8_t, 32> into, std::uint8_t kind, std::uint32_t index) {
    std::array<std::uint8_t, 5> suffix{kind};
    writeBigEndian(suffix.data() + 1, index);
    Sha256 h = seeded;
    h.update(suffix);
    h.finalize(into);
  };
  for (std::uint32_t i = 0;; ++i) {
    if (i % 32 == 0) draw(branches, 'c', i / 32);
    draw(uBytes, 'u', i);
    FieldElement u, t;
    (void)u.setB32(uBytes);
    u.normalize();
    if (u.isZero()) continue;
    if (!ellswift::inverse(t, x, u, branches[i % 32] & 7u)) continue;
    u.getB32(std::span(out.data).first<32>());
    t.getB32(std::span(out.data).last<32>());
    return;
  }
}

// Writes the x of k times the point of theirs into out.
std::error_code xOnlyShared(std::span<std::uint8_t, 32> out, const EllSwiftPublicKey& theirs,
                            const SecretKey& seckey) noexcept {
  GroupElementAffine point;
  decodeBytes(point, theirs.data);
  detail::SharedCoordinates c;
  if (const std::error_code ec = detail::sharedPointOfKey(c, point, seckey)) return ec;
  std::copy(c.x.begin(), c.x.end(), out.begin());
  return {};
}

}  // namespace

std::error_code EllSwiftEncode(EllSwiftPublicKey& out, const PublicKey& pubkey,
                               std::span<const std::uint8_t, EllSwiftRandomnessSize> randomness) noexcept {
  GroupElementAffine point;
  if (std::error_code ec = detail::loadPublicKeyVar(point, pubkey)) return ec;
  FieldElement x = point.x;
  x.normalize();
  encodeX(out, x, randomness);
  return {};
}

std::error_code EllSwiftEncode(EllSwiftPublicKey& out, const PublicKey& pubkey) noexcept {
  std::array<std::uint8_t, EllSwiftRandomnessSize> randomness{};
  if (std::error_code ec = fillRandom(randomness)) return ec;
  return EllSwiftEncode(out, pubkey, randomness);
}

std::error_code EllSwiftCreate(EllSwiftPublicKey& out, const SecretKey& seckey,
                               std::span<const std::uint8_t, EllSwiftRandomnessSize> randomness) noexcept {
  PublicKey pubkey;
  // Constant time, wiping what it held and the stack below.
  if (std::error_code ec = ECPubkeyCreate(pubkey, seckey)) return ec;
  // The public key is what the encoding carries: released here, the encoding may branch on it.
  declassify(pubkey.data.data(), pubkey.data.size());
  return EllSwiftEncode(out, pubkey, randomness);
}

std::error_code EllSwiftCreate(EllSwiftPublicKey& out, const SecretKey& seckey) noexcept {
  std::array<std::uint8_t, EllSwiftRandomnessSize> randomness{};
  if (std::error_code ec = fillRandom(randomness)) return ec;
  return EllSwiftCreate(out, seckey, randomness);
}

void EllSwiftDecode(XOnlyPublicKey& out, const EllSwiftPublicKey& encoding) noexcept {
  GroupElementAffine point;
  decodeBytes(point, encoding.data);
  if (point.y.isOdd()) {
    point.y.negate(point.y, 1);
    point.y.normalize();
  }
  point.toBytes(out.data);
}

std::error_code EllSwiftECDHXOnly(SharedSecret& output, const EllSwiftPublicKey& theirs,
                                  const SecretKey& seckey) noexcept {
  const std::error_code ec = xOnlyShared(output.bytes_, theirs, seckey);
  // What the multiplication and the inversion left below this frame.
  wipeStack();
  return ec;
}

std::error_code EllSwiftECDH(SharedSecret& output, const EllSwiftPublicKey& theirs,
                             const EllSwiftPublicKey& ours, const SecretKey& seckey,
                             EllSwiftRole role) noexcept {
  std::array<std::uint8_t, 32> x{};
  const std::error_code ec = xOnlyShared(x, theirs, seckey);
  if (!ec) {
    const bool initiating = role == EllSwiftRole::initiator;
    bip340::TaggedHash hash(bip340::Tag::ellswiftECDH);
    hash.update(initiating ? ours.data : theirs.data);
    hash.update(initiating ? theirs.data : ours.data);
    hash.update(x);
    hash.finalize(output.bytes_);
  }
  memclear(x);
  wipeStack();
  return ec;
}

}  // namespace tarkel
