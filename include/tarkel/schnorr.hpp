// SPDX-License-Identifier: MIT
#pragma once
// Schnorr signatures with x-only public keys (BIP 340): x-only keys and their tweaks, key pairs, signing
// of messages of any length, verification one by one and in batches.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>

#include <tarkel/context.hpp>
#include <tarkel/export.hpp>
#include <tarkel/parallel.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/result.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/tweak.hpp>
#include <tarkel/wipe.hpp>

namespace tarkel {

// Bytes of an x-only public key.
inline constexpr std::size_t XOnlyPubkeySize = 32;
// Bytes of a Schnorr signature: R's x then s.
inline constexpr std::size_t SchnorrSignatureSize = 64;
// Bytes of a tweak of an x-only key or a key pair.
inline constexpr std::size_t SchnorrTweakSize = 32;
// Bytes of signing's auxiliary randomness.
inline constexpr std::size_t SchnorrAuxSize = 32;

// An x-only public key: the point with a given x and an even y. Held as that point, x then y, 32 bytes
// each, big-endian and fully reduced; treat as opaque. Made by XOnlyPubkeyParse, from a PublicKey or
// from a KeyPair; a default one (all zero) names no point and verifies nothing.
struct XOnlyPublicKey {
  std::array<std::uint8_t, 64> data{};  // x || y of the point with the even y
};

// R's x then s, 32 bytes each, big-endian. Any 64 bytes are a record; what does not verify is refused by
// the verifiers.
struct SchnorrSignature {
  std::array<std::uint8_t, SchnorrSignatureSize> data{};  // R's x || s
};

// Borrows bytes of run-time length as the auxiliary randomness of SchnorrSign: Errc::auxRandLength
// unless they are 32. Nothing is copied. (Tweaks of run-time length go through ECTweakFromBytes.)
[[nodiscard]] inline Result<std::span<const std::uint8_t, SchnorrAuxSize>> SchnorrAuxFromBytes(
    std::span<const std::uint8_t> bytes) noexcept {
  return fixedBytes<SchnorrAuxSize>(bytes, Errc::auxRandLength);
}

class KeyPair;

// Tweaks pair as XOnlyPubkeyTweakAdd tweaks its x-only key: the secret key d (negated first when the
// public key's y is odd, so that it belongs to the x-only key) becomes d + tweak, and the public key
// its point. Constant time in the key and the tweak; the intermediates are wiped.
// Errc::invalidPrivateKey for a moved-from pair, Errc::tweakOutOfRange for a tweak of n or more,
// Errc::tweakedSecretKeyZero when d + tweak is 0; pair is unchanged on failure. tweak may lie in pair.
[[nodiscard]] TARKEL_EXPORT std::error_code KeyPairXOnlyTweakAdd(
    KeyPair& pair, std::span<const std::uint8_t, SchnorrTweakSize> tweak) noexcept;

// A secret key with its public key, for signing: the 32 bytes of the key, then x and y of its point,
// all secret as a whole (bytes()). Valid from the moment it exists: made only by fromSecretKey() or
// generate(). Wiped when destroyed and when moved from, never copied, never printed; == compares in
// constant time. A moved-from pair holds zeros, which signing and tweaking refuse as "invalid private
// key".
class KeyPair : public SecretBytes<KeyPair, 96> {
 public:
  // The pair of seckey, its public key derived in constant time in the key, the intermediates wiped.
  // Fails only for a moved-from key ("invalid private key").
  [[nodiscard]] TARKEL_EXPORT static Result<KeyPair> fromSecretKey(const SecretKey& seckey) noexcept;
  // A new pair, its key from SecretKey::generate(). Fails only when the random source does.
  [[nodiscard]] TARKEL_EXPORT static Result<KeyPair> generate() noexcept;

  // The secret key. Fails only for a moved-from pair ("invalid private key").
  [[nodiscard]] TARKEL_EXPORT Result<SecretKey> secretKey() const noexcept;
  // The public key, as PublicKey holds it: x then y.
  [[nodiscard]] TARKEL_EXPORT PublicKey publicKey() const noexcept;
  // The x-only public key: the point of the public key or its negation, whichever has an even y.
  // Constant time.
  [[nodiscard]] TARKEL_EXPORT XOnlyPublicKey xOnlyPublicKey() const noexcept;
  // Whether the public key's y is odd: the parity that the x-only key drops.
  [[nodiscard]] bool oddY() const noexcept { return (bytes_[95] & 1) != 0; }

 private:
  friend std::error_code KeyPairXOnlyTweakAdd(KeyPair& pair,
                                              std::span<const std::uint8_t, SchnorrTweakSize> tweak) noexcept;
  // Zeros, filled in by the factories.
  struct Unfilled {};
  explicit KeyPair(Unfilled) noexcept {}
};

// Parses 32 bytes of x (BIP 340's lift_x): Errc::xOnlyKeyLength for another length,
// Errc::xOnlyKeyOutOfRange for x of p or more, Errc::xOnlyKeyNotOnCurve when no point has that x; key
// is unchanged on failure. Variable time: the key is public.
[[nodiscard]] TARKEL_EXPORT std::error_code XOnlyPubkeyParse(XOnlyPublicKey& key,
                                                             std::span<const std::uint8_t> input) noexcept;
// Writes the 32 bytes of x into output.
TARKEL_EXPORT void XOnlyPubkeySerialize(std::span<std::uint8_t, XOnlyPubkeySize> output,
                                        const XOnlyPublicKey& key) noexcept;
// Sets key to the x-only key of pubkey and oddY to whether pubkey's y is odd. Errc::pubkeyInfinity or
// Errc::notOnCurve for a key that names no point; key and oddY are unchanged on failure.
[[nodiscard]] TARKEL_EXPORT std::error_code XOnlyPubkeyFromPubkey(XOnlyPublicKey& key, bool& oddY,
                                                                  const PublicKey& pubkey) noexcept;

// Sets out to the x-only key of Q = P + tweak*G, for P the point of key, and oddY to whether Q's y is
// odd (BIP 341's taproot tweak). Errc::invalidPublicKey for a key record that names no point,
// Errc::tweakOutOfRange for a tweak of n or more, Errc::resultInfinity when Q is the point at
// infinity; out and oddY are unchanged on failure. out may be key. Variable time: key and tweak are
// public.
[[nodiscard]] TARKEL_EXPORT std::error_code XOnlyPubkeyTweakAdd(
    XOnlyPublicKey& out, bool& oddY, const XOnlyPublicKey& key,
    std::span<const std::uint8_t, SchnorrTweakSize> tweak) noexcept;
// Whether tweakedX with the parity tweakedOddY is the x-only key and parity that XOnlyPubkeyTweakAdd
// makes of key and tweak. The reason for a no is Errc::tweakedKeyMismatch when the x differs,
// Errc::tweakedKeyParity when only the parity does, or XOnlyPubkeyTweakAdd's refusal. Variable time.
[[nodiscard]] TARKEL_EXPORT Verdict XOnlyPubkeyTweakAddCheck(
    std::span<const std::uint8_t, SchnorrTweakSize> tweakedX, bool tweakedOddY, const XOnlyPublicKey& key,
    std::span<const std::uint8_t, SchnorrTweakSize> tweak) noexcept;
// Copies the 64 bytes of a signature into sig: Errc::schnorrSignatureLength for another length, sig
// unchanged.
[[nodiscard]] TARKEL_EXPORT std::error_code SchnorrSignatureParse(
    SchnorrSignature& sig, std::span<const std::uint8_t> input) noexcept;

// Signs message (any length, empty included) with pair by BIP 340 into sig. auxRand, 32 bytes fresh
// from a random source for each signature, is mixed into the nonce; left out, it counts as 32 zero
// bytes, as BIP 340 allows: the nonce is then a function of the key and the message alone, which gives
// up the protection the randomness adds, beyond the constant-time code, against faults and side
// channels. The signature is verified before it is written, so that a fault never releases a wrong
// one. Constant time in the key, the nonce and auxRand; every secret intermediate is wiped.
// In the order checked: Errc::contextCannotSign for a context without the signing capability,
// Errc::invalidPrivateKey for a moved-from pair, Errc::schnorrNonceZero for a nonce of 0 (odds 2^-256),
// Errc::schnorrSignCheck when the signature fails its own verification; sig is unchanged on failure.
// message and auxRand may overlap sig.
[[nodiscard]] TARKEL_EXPORT std::error_code SchnorrSign(
    const Context& ctx, SchnorrSignature& sig, std::span<const std::uint8_t> message, const KeyPair& pair,
    std::optional<std::span<const std::uint8_t, SchnorrAuxSize>> auxRand = std::nullopt) noexcept;

// Whether sig is a valid signature of message by key (BIP 340). Checked in this order: the context,
// the key, then the signature in the order listed. The reason for a no is one of
// Errc::schnorrRNotBelowP, Errc::schnorrSNotBelowN, Errc::schnorrRInfinity, Errc::schnorrRMismatch
// (R's x is not r; tested before the parity, so that most forgeries are refused without an inversion),
// Errc::schnorrROddY; or Errc::contextCannotVerify, Errc::invalidPublicKey for a key record that names
// no point with an even y. Variable time: everything it reads is public.
[[nodiscard]] TARKEL_EXPORT Verdict SchnorrVerify(const Context& ctx, const SchnorrSignature& sig,
                                                  std::span<const std::uint8_t> message,
                                                  const XOnlyPublicKey& key) noexcept;

// One signature of a batch: the signature, the message it signs (the bytes must outlive the call) and
// the key it is checked under.
struct SchnorrBatchItem {
  SchnorrSignature signature;             // the signature to check
  std::span<const std::uint8_t> message;  // the message it signs, of any length
  XOnlyPublicKey key;                     // the key it is checked under
};

// Sets verdicts[i] to SchnorrVerify's answer for items[i], for every i: the same answer and reason,
// unlike SchnorrVerifyBatch's one answer for all, with sixteen multiplications at a time in the lanes of
// AVX-512 IFMA where the processor has it (about 0.35 of verifying one by one), and the items in pieces
// of 64 spread over up to parallelism.threads threads; the verdicts depend on neither. Returns
// Errc::verdictsSizeMismatch, verdicts untouched, when the two spans differ in size;
// Errc::contextCannotVerify, every verdict set to it, for a context that cannot verify; else nothing.
// About 60 KB of stack per thread, no allocation but the threads. Variable time: everything it reads is
// public.
[[nodiscard]] TARKEL_EXPORT std::error_code SchnorrVerifyMany(const Context& ctx,
                                                              std::span<const SchnorrBatchItem> items,
                                                              std::span<Verdict> verdicts,
                                                              Parallelism parallelism = {}) noexcept;

// Whether every signature of items is valid, verified at once (BIP 340's batch verification): yes
// exactly when each one is, except with odds below 2^-128 for a batch that holds an invalid one; an
// empty batch is valid, a batch of one is verified alone. The weights that combine the signatures come
// from a hash of every input, so the answer does not depend on a random source. A batch costs about
// 0.27 of verifying its signatures one by one for 1,024 of them and about 0.37 for 64 where the
// processor has AVX-512 IFMA, which lifts the R of sixteen signatures at once (0.35 and 0.46 without).
// Memory: up to 9 signatures on the stack (about 40 KB), more in one allocation of about 2 KB a
// signature (300 KB at least); without that memory the batch goes on in pieces of 9 on the stack. A
// batch of more than 1,024 is verified as batches of 1,024 (the last one shorter), or of 4,096 (about
// 8 MB, which saves about a tenth) for a batch of 16,384 or more, each with its own sum, one after the
// other until one fails. The reason for a no is that of the first of these that fails: that of its
// first signature found to fail a check of its own: Errc::schnorrRNotBelowP, Errc::schnorrSNotBelowN,
// Errc::schnorrRNotOnCurve (no point has the x r), Errc::invalidPublicKey; or Errc::schnorrBatchInvalid
// when its sum does not hold; or Errc::contextCannotVerify. Variable time: everything it reads is
// public.
[[nodiscard]] TARKEL_EXPORT Verdict SchnorrVerifyBatch(const Context& ctx,
                                                       std::span<const SchnorrBatchItem> items) noexcept;
// As above, and when the batch is not all valid, sets firstInvalid to the index of the first signature
// that SchnorrVerify refuses and gives its reason; firstInvalid is items.size() for a valid batch only,
// and SIZE_MAX for a refusal that names no signature (Errc::contextCannotVerify, or a sum that fails
// while every signature passes alone). The search halves the batch while one half fails, at about
// twice the cost of the batch.
[[nodiscard]] TARKEL_EXPORT Verdict SchnorrVerifyBatch(const Context& ctx,
                                                       std::span<const SchnorrBatchItem> items,
                                                       std::size_t& firstInvalid) noexcept;
// SchnorrVerifyBatch with its batches of 1,024 verified on up to parallelism.threads threads, the
// calling one among them: the same verdict for any number of threads. A batch of 1,024 or fewer runs on
// the calling thread alone. Each thread holds its own memory of about 2 MB.
[[nodiscard]] TARKEL_EXPORT Verdict SchnorrVerifyBatch(const Context& ctx,
                                                       std::span<const SchnorrBatchItem> items,
                                                       Parallelism parallelism) noexcept;
// SchnorrVerifyBatch with firstInvalid, its batches of 1,024 verified as the one above: the same
// verdict and the same firstInvalid for any number of threads. The search for the first invalid
// signature runs on the calling thread, in the first batch of 1,024 that fails.
[[nodiscard]] TARKEL_EXPORT Verdict SchnorrVerifyBatch(const Context& ctx,
                                                       std::span<const SchnorrBatchItem> items,
                                                       std::size_t& firstInvalid,
                                                       Parallelism parallelism) noexcept;

}  // namespace tarkel
