// SPDX-License-Identifier: MIT
#pragma once
// The workings of BIP 340 Schnorr signatures behind <tarkel/schnorr.hpp>: the tagged hashes, lift_x,
// signing and verification on points and bytes, and batch verification over a scratch its caller
// gives, so that the tests can make it work in pieces.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>

#include <tarkel/ecmult_gen.hpp>
#include <tarkel/ecmult_multi.hpp>
#include <tarkel/group.hpp>
#include <tarkel/scalar.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/sha256.hpp>

namespace tarkel::bip340 {

// SHA-256 of each tag, the first 64 bytes of every hash under it written twice; the last is BIP 324's
// tag of the shared secret over ElligatorSwift encodings, hashed the same way.
// The tags after it are MuSig2's (BIP 327).
enum class Tag {
  aux,
  nonce,
  challenge,
  batch,
  ellswiftECDH,
  musigKeyAggList,
  musigKeyAggCoefficient,
  musigAux,
  musigNonce,
  musigNonceCoef,
  musigDeterministicNonce,
};

// A SHA-256 computation that starts with SHA-256(tag) || SHA-256(tag): hash_tag of BIP 340.
class TaggedHash {
 public:
  explicit TaggedHash(Tag tag) noexcept;
  void update(std::span<const std::uint8_t> data) noexcept { hash_.update(data); }
  void finalize(std::span<std::uint8_t, 32> out) noexcept { hash_.finalize(out); }

 private:
  Sha256 hash_;
};

// Writes into nonce hash_nonce(t || px || message), the bytes of k', and into blind the same hash with one
// byte 1 after the message, the bytes of the blinding of k'G: secret with t, and no part of the
// signature. Constant time in t; the copies of the hash state are wiped.
void nonceAndBlind(std::span<std::uint8_t, 32> nonce, std::span<std::uint8_t, 32> blind,
                   std::span<const std::uint8_t, 32> t, std::span<const std::uint8_t, 32> px,
                   std::span<const std::uint8_t> message) noexcept;

// Sets r to the point with x the 32 big-endian bytes and an even y; false, r unchanged, when x is p or
// more (Errc::xOnlyKeyOutOfRange) or no point has that x (Errc::xOnlyKeyNotOnCurve). Variable time.
std::error_code liftX(GroupElementAffine& r, std::span<const std::uint8_t, 32> x) noexcept;

// Sets e = int(hash_challenge(r || px || message)) mod n.
void challenge(Scalar& e, std::span<const std::uint8_t, 32> r, std::span<const std::uint8_t, 32> px,
               std::span<const std::uint8_t> message) noexcept;

// verify's checks before its multiplication: sets r to sig's r, s to its s and minusE to -e for the
// key point (finite, even y), or returns the reason sig fails them. Variable time.
std::error_code prepareVerify(FieldElement& r, Scalar& s, Scalar& minusE,
                              std::span<const std::uint8_t, 64> sig, std::span<const std::uint8_t> message,
                              const GroupElementAffine& key) noexcept;

// verify's checks after it, of R = s*G - e*P: finite, x(R) = r, y(R) even. Variable time.
std::error_code finishVerify(const GroupElementJacobian& rj, const FieldElement& r) noexcept;

// Verifies sig on message under the key point (finite, even y): the reasons of SchnorrVerify. Variable
// time.
std::error_code verify(std::span<const std::uint8_t, 64> sig, std::span<const std::uint8_t> message,
                       const GroupElementAffine& key) noexcept;

// Signs message with the secret key (valid) whose point is key, with 32 bytes of auxiliary randomness,
// into sig, checked by verify before it is written; sig is unchanged on failure. Constant time in the
// key, the nonce and aux; the secrets and the stack below are wiped. gen is the generator context.
std::error_code sign(const EcmultGenContext& gen, std::span<std::uint8_t, 64> sig,
                     std::span<const std::uint8_t> message, std::span<const std::uint8_t, 32> seckey,
                     const GroupElementAffine& key, std::span<const std::uint8_t, 32> aux) noexcept;

// Sets p to the point of an x-only key record: Errc::invalidPublicKey unless it holds a reduced x and y
// of a point on the curve with y even, as the library makes them.
std::error_code loadXOnly(GroupElementAffine& p, const XOnlyPublicKey& key) noexcept;

// Batch verification of items in pieces of (terms.size() - 1)/2 signatures, each piece's terms summed
// in terms and scratch (which Strauss's method, for few terms, does not need): empty for all valid,
// else the reason of SchnorrVerifyBatch. Variable time. FatalError "batch needs terms for one
// signature" for fewer than 3 terms.
std::error_code verifyBatch(std::span<const SchnorrBatchItem> items, std::span<MultiTerm> terms,
                            std::span<std::byte> scratch);

}  // namespace tarkel::bip340
