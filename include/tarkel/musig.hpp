// SPDX-License-Identifier: MIT
#pragma once
// MuSig2 multi-signatures (BIP 327) that verify as BIP 340 signatures: key aggregation and its tweaks,
// nonces in two rounds, partial signatures, their verification and their sum. Every refusal of an
// outside contribution names the input at fault and, where a signer made it, that signer's index.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>

#include <tarkel/export.hpp>
#include <tarkel/pubkey.hpp>
#include <tarkel/result.hpp>
#include <tarkel/schnorr.hpp>
#include <tarkel/seckey.hpp>
#include <tarkel/wipe.hpp>

namespace tarkel {

// Bytes of an individual public key: the compressed encoding.
inline constexpr std::size_t MusigPublicKeySize = 33;
// Bytes of a public nonce and of an aggregate nonce: two compressed points.
inline constexpr std::size_t MusigNonceSize = 66;
// Bytes of a partial signature.
inline constexpr std::size_t MusigPartialSignatureSize = 32;
// Bytes of a serialized key-aggregation cache.
inline constexpr std::size_t MusigCacheSize = 162;

// An individual public key as the signers exchange it: 33 bytes, 0x02 or 0x03 then x. Checked where it
// is used, so that a bad one is blamed on its signer.
using MusigPublicKey = std::array<std::uint8_t, MusigPublicKeySize>;

// The input of a session at fault in a refusal.
enum class MusigInput : std::uint8_t {
  none,              // no outside contribution: an argument of the caller's own
  publicKey,         // a signer's individual public key
  publicNonce,       // a signer's public nonce
  partialSignature,  // a signer's partial signature
  aggregateNonce,    // the aggregate nonce, made by whoever aggregated the nonces
};

// Why a MuSig2 operation refused: the reason, the input at fault and the signer who gave it. False (no
// failure) when the reason is empty, like std::error_code.
class [[nodiscard]] MusigError {
 public:
  // The signer index of a fault that is no signer's.
  static constexpr std::size_t noSigner = static_cast<std::size_t>(-1);

  // Success.
  MusigError() noexcept = default;
  // A failure for reason (empty for success), blamed on input of signer (noSigner for none).
  MusigError(std::error_code reason, MusigInput input = MusigInput::none,
             std::size_t signer = noSigner) noexcept
      : reason_(reason), input_(input), signer_(signer) {}
  // A failure for the tarkel code reason, blamed on input of signer.
  MusigError(Errc reason, MusigInput input = MusigInput::none, std::size_t signer = noSigner) noexcept
      : MusigError(make_error_code(reason), input, signer) {}

  // Whether the operation failed.
  explicit operator bool() const noexcept { return static_cast<bool>(reason_); }
  // Empty on success; otherwise why, with its message.
  [[nodiscard]] std::error_code error() const noexcept { return reason_; }
  // The input at fault; MusigInput::none on success or for the caller's own argument.
  [[nodiscard]] MusigInput input() const noexcept { return input_; }
  // The index, in the order given, of the signer at fault; noSigner when no signer is.
  [[nodiscard]] std::size_t signer() const noexcept { return signer_; }

 private:
  std::error_code reason_;
  MusigInput input_ = MusigInput::none;
  std::size_t signer_ = noSigner;
};

// The answer of partial-signature verification: true when valid; otherwise the reason and the signer's
// input at fault (MusigError's).
class [[nodiscard]] MusigVerdict {
 public:
  // Yes when fault holds no failure, else no for it.
  explicit MusigVerdict(const MusigError& fault) noexcept : fault_(fault) {}
  // Whether the answer is yes.
  explicit operator bool() const noexcept { return !fault_; }
  // Whether the answer is yes.
  [[nodiscard]] bool valid() const noexcept { return !fault_; }
  // Empty for yes; otherwise why not.
  [[nodiscard]] std::error_code error() const noexcept { return fault_.error(); }
  // The reason with the input and signer it blames.
  [[nodiscard]] const MusigError& fault() const noexcept { return fault_; }

 private:
  MusigError fault_;
};

// How a tweak applies to the aggregate key: to the point as it is, or to its even-y form (x-only).
enum class MusigTweakMode : std::uint8_t { plain, xOnly };

// One tweak of the aggregate key: 32 bytes, big-endian, below n, and its mode.
struct MusigTweak {
  std::array<std::uint8_t, 32> tweak{};         // the tweak's value
  MusigTweakMode mode = MusigTweakMode::plain;  // how it applies
};

// The key-aggregation cache: the aggregate Q (tweaked so far), the sign gacc and the tweak tacc
// accumulated by the tweaks, the hash of the key list and its second key, laid out as
// x || y of Q || gacc (0 for 1, 1 for -1) || tacc || hash of the keys || second key (or 33 zeros).
// Made by MusigKeyAgg or MusigCacheParse; a default one (all zero) is refused where it is used.
struct MusigKeyAggCache {
  std::array<std::uint8_t, MusigCacheSize> data{};  // the layout above
};

// A public nonce: two compressed points, as a signer sends it. Checked where it is used.
struct MusigPublicNonce {
  std::array<std::uint8_t, MusigNonceSize> data{};  // R1 || R2, 33 bytes each
};

// The aggregate nonce: two compressed points, each 33 zero bytes for the point at infinity.
struct MusigAggregateNonce {
  std::array<std::uint8_t, MusigNonceSize> data{};  // R1 || R2, 33 bytes each
};

// A partial signature: s, 32 bytes big-endian.
struct MusigPartialSignature {
  std::array<std::uint8_t, MusigPartialSignatureSize> data{};  // s
};

// What a session fixes for its signers, from the aggregate nonce, the cache and the message: b, e, R's
// x, the parities that signing needs, e*g*tacc for the sum, and the key list's hash and second key for
// the coefficients. Public; made by MusigSessionStart only, and to be kept from changes by others.
struct MusigSession {
  std::array<std::uint8_t, 32> b{};          // the nonce coefficient
  std::array<std::uint8_t, 32> e{};          // the challenge
  std::array<std::uint8_t, 32> rx{};         // x of the final nonce R
  std::array<std::uint8_t, 32> tweakTerm{};  // e*g*tacc mod n
  std::array<std::uint8_t, 32> keysHash{};   // the hash of the key list
  std::array<std::uint8_t, 33> secondKey{};  // the first key unlike the first, or 33 zeros
  std::uint8_t flags = 0;                    // bit 0: R's y odd; bit 1: keys negated (g*gacc = -1)
  bool started = false;                      // made by MusigSessionStart
};

namespace detail {
struct MusigSecretNonceAccess;
}  // namespace detail

// A signer's secret nonce for one session: k1, k2, the individual public key it was made for, and the
// points of its public nonce. Made only by MusigNonceGen; never copied, never serialized; moved, it is
// wiped where it was. MusigPartialSign takes it by rvalue and wipes it, and refuses a wiped one, so
// that no nonce signs twice.
class MusigSecretNonce {
 public:
  // An empty (wiped) nonce, which signing refuses.
  MusigSecretNonce() noexcept = default;
  MusigSecretNonce(const MusigSecretNonce&) = delete;
  MusigSecretNonce& operator=(const MusigSecretNonce&) = delete;
  // Takes other's nonce and wipes it there.
  MusigSecretNonce(MusigSecretNonce&& other) noexcept : bytes_(other.bytes_) { memclear(other.bytes_); }
  // Takes other's nonce and wipes it there, after wiping its own; moving into itself changes nothing.
  MusigSecretNonce& operator=(MusigSecretNonce&& other) noexcept {
    if (this != &other) {
      bytes_ = other.bytes_;
      memclear(other.bytes_);
    }
    return *this;
  }
  // Wipes the nonce.
  ~MusigSecretNonce() { memclear(bytes_); }

  // Whether it holds a nonce not yet used: a nonzero k1. Public: says nothing of the nonce's value.
  [[nodiscard]] bool usable() const noexcept {
    constexpr std::array<std::uint8_t, 32> zero{};
    return !ctEqual(std::span(bytes_).first<32>(), zero);
  }

 private:
  friend struct detail::MusigSecretNonceAccess;
  // k1 || k2 || individual key || x || y of R1 || x || y of R2.
  std::array<std::uint8_t, 32 + 32 + 33 + 128> bytes_{};
};

// Bytes of the randomness of nonce generation and of stateless signing.
inline constexpr std::size_t MusigRandSize = 32;

// Borrows bytes of run-time length as the rand of MusigNonceGen and MusigDeterministicSign:
// Errc::randomnessLength unless they are 32. Nothing is copied.
[[nodiscard]] inline Result<std::span<const std::uint8_t, MusigRandSize>> MusigRandFromBytes(
    std::span<const std::uint8_t> bytes) noexcept {
  return fixedBytes<MusigRandSize>(bytes, Errc::randomnessLength);
}

// The optional inputs of nonce generation, each mixed into the nonce when present (BIP 327 advises all
// that are known): the signer's secret key, the x-only aggregate key, the message and any extra bytes
// (a session id, a counter). The spans' bytes must outlive the call.
struct MusigNonceInputs {
  const SecretKey* secretKey = nullptr;                           // the signing key, or none
  std::optional<std::span<const std::uint8_t, 32>> aggregateKey;  // x of the aggregate key, or none
  std::optional<std::span<const std::uint8_t>> message;           // the message, or none
  std::optional<std::span<const std::uint8_t>> extraInput;        // extra bytes, or none
};

// Sorts keys in place in the lexicographic order of their bytes (KeySort). Variable time.
TARKEL_EXPORT void MusigKeySort(std::span<MusigPublicKey> keys) noexcept;

// Aggregates keys, in their order, repeats allowed, into cache (KeyAgg): Errc::musigNoSigners for none;
// a key that is no point, blamed on its signer as MusigInput::publicKey with ECPubkeyParse's reason;
// Errc::musigAggregateKeyInfinity. cache is unchanged on failure. Variable time: the keys are public.
[[nodiscard]] TARKEL_EXPORT MusigError MusigKeyAgg(MusigKeyAggCache& cache,
                                                   std::span<const MusigPublicKey> keys) noexcept;

// Sets key to the x-only aggregate key of cache (GetXonlyPubkey). Errc::musigCacheInvalid for a cache
// that does not parse; key unchanged then.
[[nodiscard]] TARKEL_EXPORT std::error_code MusigAggregateXOnly(XOnlyPublicKey& key,
                                                                const MusigKeyAggCache& cache) noexcept;
// Sets key to the plain aggregate key of cache, with its parity (GetPlainPubkey). Errc::musigCacheInvalid
// as above.
[[nodiscard]] TARKEL_EXPORT std::error_code MusigAggregatePlain(PublicKey& key,
                                                                const MusigKeyAggCache& cache) noexcept;

// Tweaks the aggregate of cache by tweak (ApplyTweak): Q becomes g*Q + t*G, g = -1 for an x-only tweak of
// an odd Q, else 1. Errc::musigCacheInvalid, Errc::tweakOutOfRange for t of n or more,
// Errc::resultInfinity; cache unchanged on failure. Variable time: tweaks are public.
[[nodiscard]] TARKEL_EXPORT std::error_code MusigApplyTweak(MusigKeyAggCache& cache,
                                                            const MusigTweak& tweak) noexcept;

// Checks 162 bytes as a cache (Q on the curve, gacc 0 or 1, tacc below n, a second key that is a point
// or zeros) and copies them into cache: Errc::musigCacheInvalid otherwise, cache unchanged.
[[nodiscard]] TARKEL_EXPORT std::error_code MusigCacheParse(MusigKeyAggCache& cache,
                                                            std::span<const std::uint8_t> input) noexcept;

// Makes a secret nonce and its public nonce for the signer of key pk (NonceGen), from rand (32 bytes
// fresh from a random source; drawn from fillRandom when left out) and the optional inputs. Constant
// time in the secret key, rand and the nonce; the intermediates and the stack below are wiped. pk is
// not checked here: signing refuses a nonce whose pk is not the signer's. Errc::invalidPrivateKey for
// a moved-from secret key, fillRandom's failure, Errc::musigNonceZero (odds 2^-255); secnonce and
// pubnonce unchanged on failure.
[[nodiscard]] TARKEL_EXPORT MusigError
MusigNonceGen(MusigSecretNonce& secnonce, MusigPublicNonce& pubnonce, const MusigPublicKey& pk,
              const MusigNonceInputs& inputs = {},
              std::optional<std::span<const std::uint8_t, 32>> rand = std::nullopt) noexcept;

// Checks that input is a public nonce (66 bytes, two points) and copies it into pubnonce:
// Errc::musigPublicNonceInvalid otherwise, pubnonce unchanged. Variable time.
[[nodiscard]] TARKEL_EXPORT std::error_code MusigPublicNonceParse(
    MusigPublicNonce& pubnonce, std::span<const std::uint8_t> input) noexcept;
// Checks that input is an aggregate nonce (66 bytes, two points or zeros each) and copies it into
// aggnonce: Errc::musigAggregateNonceInvalid otherwise, aggnonce unchanged. Variable time.
[[nodiscard]] TARKEL_EXPORT std::error_code MusigAggregateNonceParse(
    MusigAggregateNonce& aggnonce, std::span<const std::uint8_t> input) noexcept;
// Checks that input is a partial signature (32 bytes, below n) and copies it into psig:
// Errc::musigPartialSignatureOutOfRange otherwise, psig unchanged.
[[nodiscard]] TARKEL_EXPORT std::error_code MusigPartialSignatureParse(
    MusigPartialSignature& psig, std::span<const std::uint8_t> input) noexcept;

// Sums the public nonces into aggnonce (NonceAgg), a sum at infinity written as 33 zeros:
// Errc::musigNoSigners for none, Errc::musigPublicNonceInvalid blamed on the signer whose nonce is no
// pair of points (MusigInput::publicNonce); aggnonce unchanged on failure. Variable time.
[[nodiscard]] TARKEL_EXPORT MusigError MusigNonceAgg(MusigAggregateNonce& aggnonce,
                                                     std::span<const MusigPublicNonce> pubnonces) noexcept;

// Sets session from the aggregate nonce, the cache (tweaks applied) and message of any length
// (GetSessionValues): b, R = R1 + b*R2 (G when that is infinity), e. Errc::musigCacheInvalid;
// Errc::musigAggregateNonceInvalid blamed on MusigInput::aggregateNonce; session unchanged on failure.
// Variable time: everything it reads is public.
[[nodiscard]] TARKEL_EXPORT MusigError MusigSessionStart(MusigSession& session,
                                                         const MusigAggregateNonce& aggnonce,
                                                         const MusigKeyAggCache& cache,
                                                         std::span<const std::uint8_t> message) noexcept;

// Signs the session with pair and secnonce into psig (Sign), wiping secnonce whatever happens; keys are
// the individual keys the session's cache aggregated. The partial signature is verified before it is
// written. Constant time in the secret key and the nonce; the intermediates and the stack below are
// wiped. Errc::musigSecretNonceInvalid for a used, wiped or out-of-range nonce,
// Errc::invalidPrivateKey for a moved-from pair, Errc::musigSecretNonceKeyMismatch when the nonce was
// made for another key, Errc::musigKeysMismatch when keys are not the session's,
// Errc::musigSignerNotAmongKeys, Errc::musigSignCheck; an unstarted session is Errc::musigNoSigners;
// psig unchanged on failure.
[[nodiscard]] TARKEL_EXPORT MusigError MusigPartialSign(MusigPartialSignature& psig,
                                                        MusigSecretNonce&& secnonce, const KeyPair& pair,
                                                        std::span<const MusigPublicKey> keys,
                                                        const MusigSession& session) noexcept;

// Whether psig is the partial signature of the signer with public nonce pubnonce and key pk in session
// (PartialSigVerifyInternal); signer is the index a refusal names. No for a nonce that is no pair of
// points (MusigInput::publicNonce), a key that is no point (MusigInput::publicKey),
// Errc::musigPartialSignatureOutOfRange or Errc::musigPartialSignatureInvalid (MusigInput::
// partialSignature), Errc::musigNoSigners for an unstarted session. Variable time.
[[nodiscard]] TARKEL_EXPORT MusigVerdict MusigPartialSigVerify(const MusigPartialSignature& psig,
                                                               const MusigPublicNonce& pubnonce,
                                                               const MusigPublicKey& pk,
                                                               const MusigSession& session,
                                                               std::size_t signer) noexcept;

// Sums the partial signatures of session into the BIP 340 signature sig (PartialSigAgg):
// Errc::musigNoSigners for none or an unstarted session, Errc::musigPartialSignatureOutOfRange blamed
// on its signer; sig unchanged on failure. Variable time: partial signatures are public.
[[nodiscard]] TARKEL_EXPORT MusigError MusigPartialSigAgg(SchnorrSignature& sig,
                                                          std::span<const MusigPartialSignature> psigs,
                                                          const MusigSession& session) noexcept;

// Signs statelessly, as the last signer to give a nonce (DeterministicSign): derives the nonce from the
// secret key (xored with hash_aux(rand) when rand is given), aggothernonce (the sum of every other
// signer's public nonce), the aggregate key after tweaks and message, writes it into pubnonce and the
// partial signature into psig. Refusals are those of MusigKeyAgg, MusigApplyTweak (MusigInput::none),
// aggothernonce that is no pair of points (MusigInput::aggregateNonce) and MusigPartialSign. Constant
// time in the key and the nonce; secrets and the stack below wiped. Outputs unchanged on failure.
[[nodiscard]] TARKEL_EXPORT MusigError
MusigDeterministicSign(MusigPublicNonce& pubnonce, MusigPartialSignature& psig, const KeyPair& pair,
                       const MusigAggregateNonce& aggothernonce, std::span<const MusigPublicKey> keys,
                       std::span<const MusigTweak> tweaks, std::span<const std::uint8_t> message,
                       std::optional<std::span<const std::uint8_t, 32>> rand = std::nullopt) noexcept;

}  // namespace tarkel
