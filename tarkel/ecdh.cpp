// SPDX-License-Identifier: MIT
#include <tarkel/ecdh.hpp>

#include <tarkel/ecdh_internal.hpp>
#include <tarkel/ecmult_const.hpp>
#include <tarkel/group.hpp>
#include <tarkel/scalar.hpp>
#include <tarkel/sha256.hpp>

namespace tarkel {

detail::SharedCoordinates::~SharedCoordinates() {
  memclear(x);
  memclear(y);
}

// A frame of its own below the caller's, so that the spills of the secret arithmetic lie where the
// caller's wipeStack reaches them.
[[gnu::noinline]] void detail::sharedPoint(SharedCoordinates& out, const GroupElementAffine& point,
                                           const Scalar& k) {
  GroupElementJacobian product;
  ecmultConst(product, point, k);

  // k in [1, n-1] times a point of order n is never at infinity, so nothing branches on the flag.
  FieldElement zInv, zInv2, zInv3, x, y;
  zInv.inv(product.z);
  zInv2.sqr(zInv);
  zInv3.mul(zInv2, zInv);
  x.mul(product.x, zInv2);
  y.mul(product.y, zInv3);
  x.normalize();
  y.normalize();
  x.getB32(out.x);
  y.getB32(out.y);

  product.clear();
  zInv.clear();
  zInv2.clear();
  zInv3.clear();
  x.clear();
  y.clear();
}

namespace {

// Writes the x of k*point into out.
void sharedX(std::span<std::uint8_t> out, const GroupElementAffine& point, const Scalar& k) {
  detail::SharedCoordinates c;
  detail::sharedPoint(c, point, k);
  std::copy(c.x.begin(), c.x.end(), out.begin());
}

// Reads the public key (its bytes are its own; a point off the curve would put the product in a weaker
// group) and the secret, and computes their shared point into out.
std::error_code shared(detail::SharedCoordinates& out, const PublicKey& pubkey, const SecretKey& seckey) {
  GroupElementAffine point;
  point.fromBytes(pubkey.data);
  if (point.isInfinity()) return Errc::pubkeyInfinity;
  if (!point.isValid()) return Errc::notOnCurve;

  Scalar scalar;
  if (!detail::loadSeckey(scalar, seckey.bytes())) return Errc::invalidPrivateKey;
  detail::sharedPoint(out, point, scalar);
  scalar.clear();
  return {};
}

// Writes the compressed encoding of the shared point: the parity of y by mask, not by branch.
void compress(std::span<std::uint8_t, SharedPointSize> out, const detail::SharedCoordinates& c) noexcept {
  out[0] = static_cast<std::uint8_t>(0x02 | (c.y[31] & 1));
  std::copy(c.x.begin(), c.x.end(), out.begin() + 1);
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

std::error_code ECDHPoint(SharedPoint& output, const PublicKey& pubkey, const SecretKey& seckey) noexcept {
  std::error_code ec;
  {
    detail::SharedCoordinates c;
    ec = shared(c, pubkey, seckey);
    if (!ec) compress(output.bytes_, c);
  }
  wipeStack();
  return ec;
}

std::error_code ECDHHashedWith(SharedHash& output, const PublicKey& pubkey, const SecretKey& seckey,
                               ECDHHashFunction hash, void* data) noexcept {
  std::error_code ec;
  {
    detail::SharedCoordinates c;
    std::array<std::uint8_t, SharedHashMaxSize> digest{};
    ec = shared(c, pubkey, seckey);
    if (!ec) {
      const std::size_t size = hash(digest, c.x, c.y, data);
      if (size == 0 || size > SharedHashMaxSize) {
        ec = Errc::ecdhHashFailed;
      } else {
        output.bytes_ = digest;
        output.size_ = size;
      }
    }
    memclear(digest);
  }
  wipeStack();
  return ec;
}

std::error_code ECDHHashed(SharedHash& output, const PublicKey& pubkey, const SecretKey& seckey) noexcept {
  const ECDHHashFunction compressedSha256 = [](std::span<std::uint8_t, SharedHashMaxSize> out,
                                               std::span<const std::uint8_t, 32> x,
                                               std::span<const std::uint8_t, 32> y, void*) -> std::size_t {
    std::array<std::uint8_t, 1> prefix{static_cast<std::uint8_t>(0x02 | (y[31] & 1))};
    Sha256 h;
    h.update(prefix);
    h.update(x);
    h.finalize(out.first<Sha256::digestSize>());
    memclear(prefix);
    return Sha256::digestSize;
  };
  return ECDHHashedWith(output, pubkey, seckey, compressedSha256, nullptr);
}

}  // namespace tarkel
