// SPDX-License-Identifier: MIT
#include <tarkel/recovery.hpp>

#include <algorithm>

#include <tarkel/context_internal.hpp>
#include <tarkel/ecdsa_internal.hpp>
#include <tarkel/ecmult.hpp>
#include <tarkel/group.hpp>
#include <tarkel/pubkey_internal.hpp>
#include <tarkel/scalar.hpp>

namespace tarkel {
namespace {

// Makes, encodes and consumes ECDSA signatures that carry r and s, 32 big-endian bytes each,
// followed by a recovery id from which the signer's public key can be computed. Signing and
// parsing fill the record, serializing and converting copy it out, and recovery rebuilds the point
// R from r and the id before solving for the key. Parsing checks the length and the id alone; r
// and s are range-checked at recovery.
constexpr std::size_t idOffset = 64;
// Two bits: bit 0 is the parity of R's y, bit 1 says that R's x is r + n.
constexpr std::uint8_t largestId = 3;

}  // namespace

std::error_code ECDSASignRecoverable(
    const Context& ctx, ECDSARecoverableSignature& sig, const MessageDigest& digest, const SecretKey& seckey,
    std::optional<std::span<const std::uint8_t, 32>> extraEntropy32) noexcept {
  ECDSASignature plain;
  std::uint8_t id = 0;
  // sig is written after this check, so a failed signing leaves it as it was.
  if (const std::error_code ec = detail::ecdsaSign(ctx, plain, &id, digest, seckey, extraEntropy32))
    return ec;
  std::copy(plain.data.begin(), plain.data.end(), sig.data.begin());
  sig.data[idOffset] = id;
  return {};
}

std::error_code ECDSARecoverableSignatureParseCompact(ECDSARecoverableSignature& sig,
                                                      std::span<const std::uint8_t> input) noexcept {
  if (input.size() != sig.data.size()) return Errc::recoverableSignatureLength;
  // The length test must come first, since it makes this index valid.
  if (input[idOffset] > largestId) return Errc::recoveryIdRange;
  std::copy(input.begin(), input.end(), sig.data.begin());
  return {};
}

std::size_t ECDSARecoverableSignatureSerializeCompact(std::span<std::uint8_t> output,
                                                      const ECDSARecoverableSignature& sig) noexcept {
  if (output.size() < sig.data.size() || sig.data[idOffset] > largestId) return 0;
  std::copy(sig.data.begin(), sig.data.end(), output.begin());
  return sig.data.size();
}

void ECDSARecoverableSignatureConvert(ECDSASignature& out, const ECDSARecoverableSignature& sig) noexcept {
  std::copy_n(sig.data.begin(), out.data.size(), out.data.begin());
}

// SEC 1, 4.1.6, with j = id >> 1: x = r + j*n, R = (x, y) with y of the id's parity, e = digest mod n,
// Q = r^-1 (s*R - e*G), computed as (s/r)*R + (-e/r)*G.
std::error_code ECDSARecover(const Context& ctx, PublicKey& pubkey, const ECDSARecoverableSignature& sig,
                             const MessageDigest& digest) noexcept {
  if (!canVerify(ctx)) return Errc::contextCannotVerify;
  const std::uint8_t id = sig.data[idOffset];
  if (id > largestId) return Errc::recoveryIdRange;

  Scalar r, s;
  const auto rs = std::span(sig.data).first<64>();
  const bool rOverflow = r.setB32(rs.first<32>());
  const bool sOverflow = s.setB32(rs.last<32>());
  // A zero r has no inverse, and rInv below needs one.
  if (rOverflow || sOverflow || r.isZero() || s.isZero()) return Errc::invalidSignature;

  // Steps 1.1 to 1.3: R from x and the parity; nR is at infinity for every point of the curve.
  FieldElement x;
  (void)x.setB32(rs.first<32>());
  // For id 3 both bits are set: x is r + n and y is odd.
  if ((id & 2) != 0) {
    // r + n must stay below p, or x would wrap around the field and name another point.
    if (!r.lessThan(detail::fieldPMinusOrder)) return Errc::recoveryXRange;
    x.add(detail::fieldGroupOrder);  // r + n
  }
  GroupElementAffine bigR;
  if (!bigR.setXOVar(x, (id & 1) != 0)) return Errc::recoveryNotOnCurve;

  // Steps 1.5 and 1.6.
  Scalar e, rInv, u1, u2;
  (void)e.setB32(digest.bytes());
  rInv.inverseVar(r);
  u1.mul(e, rInv);
  u1.negate(u1);
  u2.mul(s, rInv);
  GroupElementJacobian q;
  ecmultVar(q, bigR, u2, u1);
  return detail::storePublicKeyVar(pubkey, q);
}

}  // namespace tarkel
