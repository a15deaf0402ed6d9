// SPDX-License-Identifier: MIT
#include <tarkel/ecdh.hpp>

#include <algorithm>

#include <tarkel/ct.hpp>
#include <tarkel/ecmult_const.hpp>
#include <tarkel/fault.hpp>
#include <tarkel/group.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {
namespace {

// Writes the x of k*point into out and returns whether it passed the check before release: the point
// of out's x and the y computed with it is finite and on the curve, and is k*point once more for the
// key read afresh, so that a fault in reading or splitting the key, which still gives a point of the
// curve, is caught as well. Constant time: the product is a secret, and nothing branches before the one
// verdict, which alone is released. A frame of its own below the caller's, so that the spills of the
// secret arithmetic lie where the caller's wipeStack reaches them.
[[gnu::noinline]] bool sharedX(std::span<std::uint8_t, 32> out, const GroupElementAffine& point,
                               const Scalar& k, std::span<const std::uint8_t, 32> seckey) {
  GroupElementJacobian product, again;
  ecmultConst(product, point, k);

  // k in [1, n-1] times a point of order n is never at infinity, so nothing branches on the flag.
  FieldElement zInv, zz, x, y, lhs, rhs, ax, ay;
  zInv.inv(product.z);
  zz.sqr(zInv);
  x.mul(product.x, zz);
  zz.mul(zz, zInv);
  y.mul(product.y, zz);
  x.getB32(out);
  (void)x.setB32(out);  // the x released

  // y^2 = x^3 + 7, and z != 0 (the inverse of 0 is 0).
  lhs.sqr(y);
  rhs.sqr(x);
  rhs.mul(rhs, x);
  rhs.add(FieldElement{{7, 0, 0, 0, 0}, 1, true});
  lhs.normalize();
  rhs.normalize();
  std::uint64_t accepted = static_cast<std::uint64_t>(lhs.equal(rhs)) & (1 ^ product.z.isZeroValue()) &
                           static_cast<std::uint64_t>(!product.infinity);

  // (X, Y) of the second product = (x*Z^2, y*Z^3).
  Scalar key;
  accepted &= static_cast<std::uint64_t>(key.setB32Seckey(seckey));
  ecmultConst(again, point, key);
  zz.sqr(again.z);
  ax.mul(x, zz);
  zz.mul(zz, again.z);
  ay.mul(y, zz);
  for (FieldElement* f : {&ax, &ay, &again.x, &again.y}) f->normalize();
  accepted &= static_cast<std::uint64_t>(ax.equal(again.x)) & static_cast<std::uint64_t>(ay.equal(again.y)) &
              static_cast<std::uint64_t>(!again.infinity);

  product.clear();
  again.clear();
  key.clear();
  for (FieldElement* f : {&zInv, &zz, &x, &y, &lhs, &rhs, &ax, &ay}) f->clear();
  // The verdict on a shared secret about to be released, or refused for a fault.
  bool verdict = accepted != 0;
  declassify(&verdict, sizeof verdict);
  return verdict;
}

}  // namespace

std::error_code ECDH(SharedSecret& output, const PublicKey& pubkey, const SecretKey& seckey) noexcept {
  // The key's bytes are its own; a point off the curve would put the product in a weaker group.
  GroupElementAffine point;
  point.fromBytes(pubkey.data);
  if (point.isInfinity()) return Errc::pubkeyInfinity;
  if (!point.isValid()) return Errc::notOnCurve;

  Scalar scalar;
  if (!detail::loadSeckey(scalar, seckey.bytes())) return Errc::invalidPrivateKey;

  std::array<std::uint8_t, 32> shared;
  const bool checked = sharedX(shared, point, scalar, seckey.bytes());
  scalar.clear();
  if (!checked && fault::checksDecide) {
    memclear(shared.data(), shared.size());
    wipeStack();
    return Errc::resultCheckFailed;
  }
  std::copy(shared.begin(), shared.end(), output.bytes_.begin());
  memclear(shared.data(), shared.size());
  // What the multiplication, the inversion and the check left below this frame.
  wipeStack();
  return {};
}

}  // namespace tarkel
