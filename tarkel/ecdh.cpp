#include <tarkel/ecdh.hpp>

#include <tarkel/ecmult_const.hpp>
#include <tarkel/group.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {

std::error_code ECDH(std::span<std::uint8_t> output32, const PublicKey& pubkey,
                     std::span<const std::uint8_t> seckey) noexcept {
  if (output32.size() != 32) return Errc::outputLength;
  if (seckey.size() != 32) return Errc::privateKeyLength;

  // The key's bytes are its own; a point off the curve would put the product in a weaker group.
  GroupElementAffine point;
  point.fromBytes(pubkey.data);
  if (point.isInfinity()) return Errc::pubkeyInfinity;
  if (!point.isValid()) return Errc::notOnCurve;

  Scalar scalar;
  bool valid = scalar.setB32Seckey(seckey);
  // Public by nature: whether the key is valid.
  declassify(&valid, sizeof valid);
  if (!valid) {
    scalar.clear();
    return Errc::invalidPrivateKey;
  }

  GroupElementJacobian product;
  ecmultConst(product, point, scalar);

  // k in [1, n-1] times a point of order n is never at infinity, so nothing branches on the flag.
  // x = X/Z^2 needs no y.
  FieldElement zInv, zInv2, x;
  zInv.inv(product.z);
  zInv2.sqr(zInv);
  x.mul(product.x, zInv2);
  x.normalize();
  x.getB32(output32);

  scalar.clear();
  product.clear();
  zInv.clear();
  zInv2.clear();
  x.clear();
  return {};
}

}  // namespace tarkel
