// SPDX-License-Identifier: MIT
#include <tarkel/ecdh.hpp>

#include <algorithm>

#include <tarkel/ct.hpp>
#include <tarkel/ecdh_internal.hpp>
#include <tarkel/ecmult_const.hpp>
#include <tarkel/fault.hpp>
#include <tarkel/group.hpp>
#include <tarkel/scalar.hpp>
#include <tarkel/sha256.hpp>

namespace tarkel {

detail::SharedCoordinates::~SharedCoordinates() {
  memclear(x);
  memclear(y);
}

// The check before release: the point of out's x and y is finite and on the curve, the key read afresh
// is k, and the multiplication marked no fault (ecmultConst: the split of k and the case of every
// addition checked, either failing gives z = 0), so that a fault in reading or splitting the key or in
// choosing an addition's case, which still gives a point of the curve, is caught as well. Constant
// time: the product is a secret, and nothing branches before the one verdict, which alone is released.
// A frame of its own below the caller's, so that the spills of the secret arithmetic lie where the
// caller's wipeStack reaches them.
[[gnu::noinline]] bool detail::sharedPoint(SharedCoordinates& out, const GroupElementAffine& point,
                                           const Scalar& k, std::span<const std::uint8_t, 32> seckey) {
  GroupElementJacobian product;
  ecmultConst(product, point, k);

  // k in [1, n-1] times a point of order n is never at infinity, so nothing branches on the flag.
  FieldElement zInv, zz, x, y;
  zInv.inv(product.z);
  zz.sqr(zInv);
  x.mul(product.x, zz);
  zz.mul(zz, zInv);
  y.mul(product.y, zz);
  x.normalize();
  y.normalize();
  x.getB32(out.x);
  y.getB32(out.y);

  // The point of the x and y released is on the curve, and z != 0 (the inverse of 0 is 0).
  GroupElementAffine released;
  (void)released.x.setB32(out.x);
  (void)released.y.setB32(out.y);
  released.infinity = false;
  std::uint64_t accepted = static_cast<std::uint64_t>(released.isValid()) & (1 ^ product.z.isZeroValue()) &
                           static_cast<std::uint64_t>(!product.infinity);

  Scalar key;
  accepted &= static_cast<std::uint64_t>(key.setB32Seckey(seckey)) & static_cast<std::uint64_t>(key.equal(k));

  product.clear();
  key.clear();
  for (FieldElement* f : {&zInv, &zz, &x, &y}) f->clear();
  memclear(&released, sizeof released);
  // The verdict on a shared point about to be released, or refused for a fault.
  bool verdict = accepted != 0;
  declassify(&verdict, sizeof verdict);
  return verdict || !fault::checksDecide;
}

std::error_code detail::sharedPointOfKey(SharedCoordinates& out, const GroupElementAffine& point,
                                         const SecretKey& seckey) noexcept {
  Scalar scalar;
  if (!detail::loadSeckey(scalar, seckey.bytes())) return Errc::invalidPrivateKey;
  const bool checked = sharedPoint(out, point, scalar, seckey.bytes());
  scalar.clear();
  return checked ? std::error_code() : Errc::resultCheckFailed;
}

namespace {

// Reads the public key (its bytes are its own; a point off the curve would put the product in a weaker
// group) and computes the shared point of it and the secret into out.
std::error_code shared(detail::SharedCoordinates& out, const PublicKey& pubkey, const SecretKey& seckey) {
  GroupElementAffine point;
  point.fromBytes(pubkey.data);
  if (point.isInfinity()) return Errc::pubkeyInfinity;
  if (!point.isValid()) return Errc::notOnCurve;
  return detail::sharedPointOfKey(out, point, seckey);
}

// Writes the compressed encoding of the shared point: the parity of y by mask, not by branch.
void compress(std::span<std::uint8_t, SharedPointSize> out, const detail::SharedCoordinates& c) noexcept {
  out[0] = static_cast<std::uint8_t>(0x02 | (c.y[31] & 1));
  std::copy(c.x.begin(), c.x.end(), out.begin() + 1);
}

// Computes the shared point and hands it to release, which writes the form of the caller's output and
// returns its own refusal, if any; then wipes the point and the stack below this frame.
template <class Release>
std::error_code agree(const PublicKey& pubkey, const SecretKey& seckey, Release release) {
  std::error_code ec;
  {
    detail::SharedCoordinates c;
    ec = shared(c, pubkey, seckey);
    if (!ec) ec = release(c);
  }
  // What the multiplication, the inversion and the check left below this frame.
  wipeStack();
  return ec;
}

}  // namespace

std::error_code ECDH(SharedSecret& output, const PublicKey& pubkey, const SecretKey& seckey) noexcept {
  return agree(pubkey, seckey, [&](const detail::SharedCoordinates& c) {
    std::copy(c.x.begin(), c.x.end(), output.bytes_.begin());
    return std::error_code();
  });
}

std::error_code ECDHPoint(SharedPoint& output, const PublicKey& pubkey, const SecretKey& seckey) noexcept {
  return agree(pubkey, seckey, [&](const detail::SharedCoordinates& c) {
    compress(output.bytes_, c);
    return std::error_code();
  });
}

std::error_code ECDHHashedWith(SharedHash& output, const PublicKey& pubkey, const SecretKey& seckey,
                               ECDHHashFunction hash, void* data) noexcept {
  return agree(pubkey, seckey, [&](const detail::SharedCoordinates& c) {
    std::array<std::uint8_t, SharedHashMaxSize> digest{};
    const std::size_t size = hash(digest, c.x, c.y, data);
    std::error_code ec;
    if (size == 0 || size > SharedHashMaxSize) {
      ec = Errc::ecdhHashFailed;
    } else {
      output.bytes_ = digest;
      output.size_ = size;
    }
    memclear(digest);
    return ec;
  });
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
