// SPDX-License-Identifier: MIT
#include <tarkel/pubkey.hpp>

#include <algorithm>

#include <tarkel/ct.hpp>
#include <tarkel/ecmult_gen.hpp>
#include <tarkel/fault.hpp>
#include <tarkel/group.hpp>
#include <tarkel/pubkey_internal.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {
namespace {

// The check before release of a derived key: the key read afresh is the scalar that was multiplied
// (a fault in reading or reducing it gives a point of the curve, only the wrong one), and the point of
// the bytes about to be released is on the curve (what a fault in the field arithmetic leaves; the
// multiplication turns a fault in its own recoding into z = 0, whose affine point is (0, 0)). Constant
// time in the key and the point, which stays secret until it passes; only the verdict is released. A
// frame of its own, below the caller's, so that its spills lie where the caller's wipeStack reaches them.
[[gnu::noinline]] bool derivedKeyChecks(std::span<const std::uint8_t, 64> key, const Scalar& multiplied,
                                        std::span<const std::uint8_t> seckey) noexcept {
  Scalar again;
  GroupElementAffine point;
  (void)point.x.setB32(key.first<32>());
  (void)point.y.setB32(key.last<32>());
  point.infinity = false;
  bool accepted = (static_cast<std::uint64_t>(again.setB32Seckey(seckey)) &
                   static_cast<std::uint64_t>(again.equal(multiplied)) &
                   static_cast<std::uint64_t>(point.isValid())) != 0;
  again.clear();
  memclear(&point, sizeof point);
  // The verdict on a key about to be released, or refused for a fault.
  declassify(&accepted, sizeof accepted);
  return accepted;
}

}  // namespace

// All five are noexcept: every length and normalization that the layers below check is met here by
// construction, so no FatalError can arise from any input.

std::error_code detail::pointFromCompressedVar(GroupElementAffine& point,
                                               std::span<const std::uint8_t, 33> input) noexcept {
  if (input[0] != 0x02 && input[0] != 0x03) return Errc::invalidCompressedPrefix;
  const auto xBytes = input.subspan<1, 32>();
  if (!isCanonicalFieldBytes(xBytes)) return Errc::invalidPublicKey;
  FieldElement x;
  (void)x.setB32(xBytes);
  if (!point.setXOVar(x, input[0] == 0x03)) return Errc::invalidPublicKey;
  return {};
}

std::error_code ECPubkeyParse(PublicKey& pubkey, std::span<const std::uint8_t> input) noexcept {
  if (input.empty()) return Errc::emptyInput;

  GroupElementAffine point;
  if (input.size() == 33) {
    if (const std::error_code ec = detail::pointFromCompressedVar(point, input.first<33>())) return ec;
  } else if (input.size() == 65) {
    if (input[0] != 0x04) return Errc::invalidUncompressedPrefix;
    const auto xBytes = input.subspan<1, 32>();
    const auto yBytes = input.subspan<33, 32>();
    // SEC 1 (2.3.4, 2.3.6) refuses coordinates of p or more: every accepted key has one encoding.
    if (!isCanonicalFieldBytes(xBytes) || !isCanonicalFieldBytes(yBytes)) return Errc::invalidPublicKey;
    FieldElement x, y;
    if (const std::error_code ec = x.setB32(xBytes)) return ec;
    if (const std::error_code ec = y.setB32(yBytes)) return ec;
    point.setXY(x, y);
  } else {
    return Errc::invalidPublicKeyLength;
  }

  if (!point.isValid()) return Errc::notOnCurve;
  point.toBytes(pubkey.data);
  return {};
}

std::size_t ECPubkeySerialize(std::span<std::uint8_t> output, const PublicKey& pubkey,
                              ECFlag flags) noexcept {
  GroupElementAffine point;
  point.fromBytes(pubkey.data);
  if (point.isInfinity()) return 0;
  point.x.normalize();
  point.y.normalize();

  if (flags == ECCompressed) {
    if (output.size() < 33) return 0;
    output[0] = point.y.isOdd() ? 0x03 : 0x02;
    point.x.getB32(output.subspan(1, 32));
    return 33;
  }
  if (flags == ECUncompressed) {
    if (output.size() < 65) return 0;
    output[0] = 0x04;
    point.x.getB32(output.subspan(1, 32));
    point.y.getB32(output.subspan(33, 32));
    return 65;
  }
  return 0;
}

int ECPubkeyCmp(const PublicKey& pubkey1, const PublicKey& pubkey2) noexcept {
  GroupElementAffine p1, p2;
  p1.fromBytes(pubkey1.data);
  p2.fromBytes(pubkey2.data);
  if (p1.equal(p2)) return 0;

  std::array<std::uint8_t, 33> c1{}, c2{};
  (void)ECPubkeySerialize(c1, pubkey1, ECCompressed);
  (void)ECPubkeySerialize(c2, pubkey2, ECCompressed);
  const auto [at1, at2] = std::mismatch(c1.begin(), c1.end(), c2.begin());
  if (at1 == c1.end()) return 0;
  return *at1 < *at2 ? -1 : 1;
}

// Constant time in the secret: the scalar is decoded, multiplied and encoded without a branch or an
// address that depends on it, and both intermediates are wiped.
std::error_code ECPubkeyCreate(PublicKey& pubkey, std::span<const std::uint8_t> seckey) noexcept {
  if (seckey.size() != 32) return Errc::privateKeyLength;

  // The first of the two facts released from the secret: whether the key is valid.
  Scalar scalar;
  if (!detail::loadSeckey(scalar, seckey)) return Errc::invalidPrivateKey;

  GroupElementJacobian product;
  EcmultGen(product, scalar);
  // The second: a valid key's point is never at infinity, and the bookkeeping of the product's
  // coordinates depends on nothing else.
  detail::declassifyShape(product);

  GroupElementAffine point;
  point.setGEJ(product);
  std::array<std::uint8_t, 64> out;
  point.toBytes(out);
  const bool checked = derivedKeyChecks(out, scalar, seckey);
  scalar.clear();
  product.clear();
  memclear(&point, sizeof point);
  if (!checked && fault::checksDecide) {
    memclear(out.data(), out.size());
    wipeStack();
    return Errc::resultCheckFailed;
  }
  // The one release of the key, once checked: nothing here branches on it, so it stays as secret as
  // the scalar until the caller has it.
  std::copy(out.begin(), out.end(), pubkey.data.begin());
  // What the multiplication, the inversion and the check left below this frame.
  wipeStack();
  return {};
}

std::error_code ECPubkeyCreate(PublicKey& pubkey, const SecretKey& seckey) noexcept {
  return ECPubkeyCreate(pubkey, std::span<const std::uint8_t>(seckey.bytes()));
}

Verdict ECSeckeyVerify(std::span<const std::uint8_t> seckey) noexcept {
  if (seckey.size() != ECSeckeySize) return Verdict(Errc::privateKeyLength);
  // The verdict is the result.
  Scalar scalar;
  const bool valid = detail::loadSeckey(scalar, seckey);
  scalar.clear();
  // What the decoding and the range check left below this frame.
  wipeStack();
  return Verdict(valid ? std::error_code() : Errc::invalidPrivateKey);
}

std::error_code detail::loadPublicKeyVar(GroupElementAffine& point, const PublicKey& key) noexcept {
  point.fromBytes(key.data);
  if (point.isInfinity()) return Errc::pubkeyInfinity;
  // A key made by the library is on the curve; raw bytes need not be.
  if (!point.isValid()) return Errc::notOnCurve;
  return {};
}

std::error_code detail::storePublicKeyVar(PublicKey& key, const GroupElementJacobian& r) noexcept {
  if (r.isInfinity()) return Errc::resultInfinity;
  GroupElementAffine point;
  point.setGEJVar(r);
  point.toBytes(key.data);
  return {};
}

}  // namespace tarkel
