// SPDX-License-Identifier: MIT
#include <tarkel/ecdh.hpp>

#include <tarkel/ecmult_const.hpp>
#include <tarkel/group.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {
namespace {

// Writes the x of k*point into out. A frame of its own below the caller's, so that the spills of the
// secret arithmetic lie where the caller's wipeStack reaches them.
[[gnu::noinline]] void sharedX(std::span<std::uint8_t> out, const GroupElementAffine& point,
                               const Scalar& k) {
  GroupElementJacobian product;
  ecmultConst(product, point, k);

  // k in [1, n-1] times a point of order n is never at infinity, so nothing branches on the flag.
  // x = X/Z^2 needs no y.
  FieldElement zInv, zInv2, x;
  zInv.inv(product.z);
  zInv2.sqr(zInv);
  x.mul(product.x, zInv2);
  x.normalize();
  x.getB32(out);

  product.clear();
  zInv.clear();
  zInv2.clear();
  x.clear();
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

  sharedX(output.bytes_, point, scalar);
  scalar.clear();
  // What the multiplication and the inversion left below this frame.
  wipeStack();
  return {};
}

}  // namespace tarkel
