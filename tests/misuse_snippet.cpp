// SPDX-License-Identifier: MIT
// Misuses of the public interface that must not compile, one block each, beside the right form of the
// same call, which must. The check that compiles this file builds it once as it stands and once with
// each block's macro defined.
#include <array>
#include <cstdint>
#include <iostream>
#include <memory>
#include <span>
#include <system_error>
#include <utility>

#include <tarkel/tarkel.hpp>

// The library objects mostly arrive as parameters, and reject and accept have no bodies here, so
// what counts is whether each call type-checks, not what it would do when run. The calls outside
// the conditional blocks are the accepted forms and belong to every build. A build with one macro
// defined therefore differs from the plain one by that block alone, and its failure can be put
// down to that misuse. A new block should be wrong in one way only, with everything else in it
// well formed.
void reject();
void accept();

void verify(const tarkel::ECDSASignature& sig, const tarkel::MessageDigest& digest,
            const tarkel::PublicKey& key) {
  // The verdict reads as written: true means valid.
  if (tarkel::ECDSAVerify(*tarkel::ContextStatic, sig, digest, key)) accept();
  // The named accessor and the bare condition above are two spellings of one verdict, and both
  // have to keep compiling.
  if (!tarkel::ECDSAVerify(*tarkel::ContextStatic, sig, digest, key).valid()) reject();
#ifdef MISUSE_verdict_as_error_code
  // The old form, where an empty error meant valid.
  if (std::error_code ec = tarkel::ECDSAVerify(*tarkel::ContextStatic, sig, digest, key)) reject();
#endif
#ifdef MISUSE_verdict_compared_with_error
  // Under this comparison any error other than invalidSignature would reach accept(), so the
  // comparison itself has to be refused.
  if (tarkel::ECDSAVerify(*tarkel::ContextStatic, sig, digest, key) != tarkel::Errc::invalidSignature)
    accept();
#endif
#ifdef MISUSE_verdict_as_bool
  // Copy-initialization needs an implicit conversion, while an if condition is also satisfied by
  // an explicit one. That difference lets the forms above compile while this line must not.
  const bool valid = tarkel::ECDSAVerify(*tarkel::ContextStatic, sig, digest, key);
  if (valid) accept();
#endif
#ifdef MISUSE_context_pointer
  if (tarkel::ECDSAVerify(tarkel::ContextStatic, sig, digest, key)) accept();
#endif
#ifdef MISUSE_null_context
  // A null context must match no overload, which makes it a compile error and not a case to handle
  // at run time.
  if (tarkel::ECDSAVerify(nullptr, sig, digest, key)) accept();
#endif
}

void tweak(const tarkel::SecretKey& seckey, const std::array<std::uint8_t, 32>& tweakBytes,
           const std::array<std::uint8_t, 32>& secretBytes) {
  // A secret tweak takes a SecretKey and 32 bytes of tweak, and gives a new key.
  static_cast<void>(tarkel::ECSeckeyTweakAdd(seckey, tweakBytes));
#ifdef MISUSE_tweak_and_secret_key_swapped
  // Both arguments carry 32 bytes, so length cannot reveal the swap; only the SecretKey type can.
  static_cast<void>(tarkel::ECSeckeyTweakAdd(tweakBytes, seckey));
#endif
#ifdef MISUSE_secret_bytes_tweaked
  static_cast<void>(tarkel::ECSeckeyTweakMul(secretBytes, tweakBytes));
#endif
#ifdef MISUSE_tweak_of_16_bytes
  // The length is part of the array's type, so 16 against 32 is visible to the compiler without
  // any run-time check.
  const std::array<std::uint8_t, 16> shortTweak{};
  static_cast<void>(tarkel::ECSeckeyTweakAdd(seckey, shortTweak));
#endif
}

void checkSecret(std::span<const std::uint8_t> bytes) {
  if (!tarkel::ECSeckeyVerify(bytes)) reject();
#ifdef MISUSE_seckey_verdict_as_error_code
  // The condition tests an error code, which is true on failure, the opposite of the verdict. If
  // the conversion existed, valid keys would be rejected without a warning.
  if (std::error_code ec = tarkel::ECSeckeyVerify(bytes)) reject();
#endif
}

void sign(const std::array<std::uint8_t, 32>& digestBytes, const std::array<std::uint8_t, 32>& secretBytes,
          const tarkel::MessageDigest& digest, const tarkel::SecretKey& seckey,
          std::span<const std::uint8_t> runtimeBytes) {
  const auto ctx = tarkel::ContextCreate(tarkel::ContextSign);
  tarkel::ECDSASignature sig;
  const std::array<std::uint8_t, 32> extra{};
  // Digests and extra entropy of 32 bytes, a key that is a SecretKey.
  static_cast<void>(tarkel::ECDSASign(*ctx, sig, digestBytes, seckey));
  // The fifth argument may be left out, as the call above does. The two calls also cover both
  // digest forms, a 32-byte array and a MessageDigest.
  static_cast<void>(tarkel::ECDSASign(*ctx, sig, digest, seckey, extra));
  // Bytes whose length is known only at run time go through fromBytes, and its result has to be
  // dereferenced to reach the digest or the key.
  static_cast<void>(tarkel::ECDSASign(*ctx, sig, *tarkel::MessageDigest::fromBytes(runtimeBytes),
                                      *tarkel::SecretKey::fromBytes(secretBytes)));
#ifdef MISUSE_digest_and_secret_bytes_swapped
  // Both arrays have the same type, so the compiler cannot see the swap as such. The call fails
  // only because a plain array is refused in the key position.
  static_cast<void>(tarkel::ECDSASign(*ctx, sig, secretBytes, digestBytes));
#endif
#ifdef MISUSE_digest_and_secret_key_swapped
  static_cast<void>(tarkel::ECDSASign(*ctx, sig, seckey, digest));
#endif
#ifdef MISUSE_secret_bytes_for_a_key
  static_cast<void>(tarkel::ECDSASign(*ctx, sig, digest, secretBytes));
#endif
#ifdef MISUSE_digest_of_20_bytes
  const std::array<std::uint8_t, 20> sha1{};
  static_cast<void>(tarkel::ECDSASign(*ctx, sig, sha1, seckey));
#endif
#ifdef MISUSE_digest_of_64_bytes
  // Here verification is covered, not signing. The default PublicKey just fills its place, leaving
  // the 64-byte digest as the only mismatch.
  const std::array<std::uint8_t, 64> sha512{};
  static_cast<void>(tarkel::ECDSAVerify(*tarkel::ContextStatic, sig, sha512, tarkel::PublicKey{}));
#endif
#ifdef MISUSE_extra_entropy_of_16_bytes
  const std::array<std::uint8_t, 16> shortExtra{};
  static_cast<void>(tarkel::ECDSASign(*ctx, sig, digest, seckey, shortExtra));
#endif
#ifdef MISUSE_digest_of_runtime_length
  // A span of dynamic extent has no length in its type, so it is refused here even if it happens
  // to hold 32 bytes.
  static_cast<void>(tarkel::ECDSASign(*ctx, sig, runtimeBytes, seckey));
#endif
#ifdef MISUSE_context_get
  static_cast<void>(tarkel::ECDSASign(ctx.get(), sig, digest, seckey));
#endif
#ifdef MISUSE_null_context_for_signing
  static_cast<void>(tarkel::ECDSASign(nullptr, sig, digest, seckey));
#endif
}

void agree(const tarkel::PublicKey& key, const tarkel::SecretKey& seckey,
           const std::array<std::uint8_t, 32>& secretBytes) {
  tarkel::SharedSecret shared;
  static_cast<void>(tarkel::ECDH(shared, key, seckey));
#ifdef MISUSE_shared_secret_into_bytes
  // The output has to be a SharedSecret; a writable array is refused so that the secret does not
  // land in ordinary bytes.
  std::array<std::uint8_t, 32> out{};
  static_cast<void>(tarkel::ECDH(out, key, seckey));
#endif
#ifdef MISUSE_secret_bytes_for_ecdh
  static_cast<void>(tarkel::ECDH(shared, key, secretBytes));
#endif
}

void keepSecret(const tarkel::SecretKey& seckey, const std::array<std::uint8_t, 32>& secretBytes) {
  // Reading the key's bytes takes an explicit call. The span owns nothing, so it must not outlive
  // the bytes it views.
  const std::span<const std::uint8_t, 32> bytes = seckey.bytes();
  static_cast<void>(bytes);
#ifdef MISUSE_secret_key_copied
  // The source is const, so a move constructor cannot step in, and this tests copying alone.
  const tarkel::SecretKey copy = seckey;
#endif
#ifdef MISUSE_secret_key_printed
  // The iostream header is included for this line: without it the build would fail on std::cout
  // and prove nothing about printing a key.
  std::cout << seckey;
#endif
#ifdef MISUSE_secret_key_as_bytes
  const std::span<const std::uint8_t> implicitBytes = seckey;
#endif
#ifdef MISUSE_secret_key_from_bytes_unchecked
  const tarkel::SecretKey unchecked = secretBytes;
#endif
#ifdef MISUSE_secret_key_made_empty
  const tarkel::SecretKey empty;
#endif
  // This parameter is otherwise used only inside a conditional block, so the cast keeps the plain
  // build free of an unused-parameter warning.
  static_cast<void>(secretBytes);
}

void serialize(const tarkel::PublicKey& key, const tarkel::ECDSASignature& sig,
               const tarkel::ECDSARecoverableSignature& rsig, std::span<std::uint8_t> runtimeOut) {
  // Outputs of the exact size, or of a length known at run time, which is checked then.
  std::array<std::uint8_t, tarkel::ECPubkeyCompressedSize> compressed{};
  std::array<std::uint8_t, tarkel::ECPubkeyUncompressedSize> uncompressed{};
  std::array<std::uint8_t, tarkel::ECDSASignatureDERMaxSize> der{};
  std::array<std::uint8_t, tarkel::ECDSASignatureCompactSize> compact{};
  std::array<std::uint8_t, tarkel::ECDSARecoverableSignatureCompactSize> wire{};
  static_cast<void>(tarkel::ECPubkeySerialize(compressed, key, tarkel::ECCompressed));
  static_cast<void>(tarkel::ECPubkeySerialize(uncompressed, key, tarkel::ECUncompressed));
  // The compiler cannot judge this buffer, so the same call has to accept a dynamic span beside
  // the exact arrays.
  static_cast<void>(tarkel::ECPubkeySerialize(runtimeOut, key, tarkel::ECCompressed));
  static_cast<void>(tarkel::ECDSASignatureSerializeDER(der, sig));
  static_cast<void>(tarkel::ECDSASignatureSerializeCompact(compact, sig));
  static_cast<void>(tarkel::ECDSARecoverableSignatureSerializeCompact(wire, rsig));
  // This overload takes no buffer and returns an object that holds the encoding, which suits DER
  // because its length varies with the signature.
  static_cast<void>(tarkel::ECDSASignatureSerializeDER(sig).bytes());
#ifdef MISUSE_compressed_key_into_32_bytes
  // A compressed key takes 33 bytes, one for the prefix and 32 for x, so this buffer is a single
  // byte short.
  std::array<std::uint8_t, 32> shortKey{};
  static_cast<void>(tarkel::ECPubkeySerialize(shortKey, key, tarkel::ECCompressed));
#endif
#ifdef MISUSE_der_into_64_bytes
  std::array<std::uint8_t, 64> shortDer{};
  static_cast<void>(tarkel::ECDSASignatureSerializeDER(shortDer, sig));
#endif
#ifdef MISUSE_compact_into_a_short_span
  // The storage behind the span is larger than 32 bytes, so it is the span's fixed extent that
  // must cause the refusal.
  const std::span<std::uint8_t, 32> shortCompact(der.data(), 32);
  static_cast<void>(tarkel::ECDSASignatureSerializeCompact(shortCompact, sig));
#endif
#ifdef MISUSE_recoverable_into_64_bytes
  static_cast<void>(tarkel::ECDSARecoverableSignatureSerializeCompact(compact, rsig));
#endif
}

void deriveKey(const tarkel::SecretKey& seckey, const tarkel::MessageDigest& digest,
               const std::array<std::uint8_t, 32>& digestBytes, std::span<const std::uint8_t> runtimeBytes) {
  // A public key comes from a SecretKey, or from bytes whose length is checked at run time.
  tarkel::PublicKey key;
  static_cast<void>(tarkel::ECPubkeyCreate(key, seckey));
  static_cast<void>(tarkel::ECPubkeyCreate(key, runtimeBytes));
  static_cast<void>(tarkel::ECPubkeyCreate(key, *tarkel::SecretKey::fromBytes(digestBytes)));
#ifdef MISUSE_digest_array_as_secret_key
  // An array converts implicitly to the run-time span accepted above, so it would slip through
  // that overload unless fixed 32-byte inputs are ruled out. The explicit fromBytes call above is
  // the way to turn such bytes into a key.
  static_cast<void>(tarkel::ECPubkeyCreate(key, digestBytes));
#endif
#ifdef MISUSE_digest_span_as_secret_key
  static_cast<void>(tarkel::ECPubkeyCreate(key, digest.bytes()));
#endif
  static_cast<void>(digest);
}

void keyFiles(const tarkel::SecretKey& seckey) {
  // A secret key file comes back in a container that wipes itself, and is moved, never copied.
  auto file = tarkel::ECSeckeyExportPEM(seckey);
  // Dereferencing and then moving hands the contents to a new owner; file must not be used for its
  // contents afterwards.
  const tarkel::SecretKeyFile moved = std::move(*file);
  static_cast<void>(moved.text());
#ifdef MISUSE_secret_key_file_copied
  const tarkel::SecretKeyFile copy = moved;
#endif
}

void makeContexts() {
  static_cast<void>(tarkel::ContextCreate(tarkel::ContextSign | tarkel::ContextVerify));
  // A plain integer literal is accepted beside the named flags, so a stricter flag type would have
  // to keep this call compiling.
  static_cast<void>(tarkel::ContextCreate(3));
#ifdef MISUSE_serialization_flag_for_a_context
  static_cast<void>(tarkel::ContextCreate(tarkel::ECCompressed));
#endif
#ifdef MISUSE_context_flag_for_serialization
  // The buffer has the right size for a compressed key, which leaves the context flag as the only
  // error.
  std::array<std::uint8_t, tarkel::ECPubkeyCompressedSize> out{};
  static_cast<void>(tarkel::ECPubkeySerialize(out, tarkel::PublicKey{}, tarkel::ContextSign));
#endif
}

void schnorr(const tarkel::SchnorrSignature& sig, const tarkel::ECDSASignature& ecdsaSig,
             const tarkel::XOnlyPublicKey& key, const tarkel::PublicKey& fullKey, const tarkel::KeyPair& pair,
             const tarkel::SecretKey& seckey, const std::array<std::uint8_t, 32>& secretBytes,
             std::span<const std::uint8_t> message, std::span<const tarkel::SchnorrBatchItem> items) {
  const auto ctx = tarkel::ContextCreate(tarkel::ContextSign);
  // Verdicts that read as written, a signature of its own type, a key pair made from a SecretKey.
  if (tarkel::SchnorrVerify(*tarkel::ContextStatic, sig, message, key)) accept();
  if (!tarkel::SchnorrVerifyBatch(*tarkel::ContextStatic, items)) reject();
  tarkel::SchnorrSignature out;
  const std::array<std::uint8_t, 32> aux{};
  static_cast<void>(tarkel::SchnorrSign(*ctx, out, message, pair, aux));
  static_cast<void>(tarkel::KeyPair::fromSecretKey(seckey));
#ifdef MISUSE_schnorr_verdict_as_error_code
  if (std::error_code ec = tarkel::SchnorrVerify(*tarkel::ContextStatic, sig, message, key)) reject();
#endif
#ifdef MISUSE_schnorr_batch_verdict_as_error_code
  if (std::error_code ec = tarkel::SchnorrVerifyBatch(*tarkel::ContextStatic, items)) reject();
#endif
#ifdef MISUSE_ecdsa_signature_for_schnorr
  // The two signature types must stay unrelated, with no conversion between them, or a signature
  // of one scheme could be passed to the other's check.
  if (tarkel::SchnorrVerify(*tarkel::ContextStatic, ecdsaSig, message, key)) accept();
#endif
#ifdef MISUSE_full_key_for_an_x_only_key
  if (tarkel::SchnorrVerify(*tarkel::ContextStatic, sig, message, fullKey)) accept();
#endif
#ifdef MISUSE_secret_key_for_a_key_pair
  static_cast<void>(tarkel::SchnorrSign(*ctx, out, message, seckey));
#endif
#ifdef MISUSE_key_pair_from_bytes
  static_cast<void>(tarkel::KeyPair::fromSecretKey(secretBytes));
#endif
#ifdef MISUSE_key_pair_copied
  const tarkel::KeyPair copy = pair;
#endif
#ifdef MISUSE_aux_of_16_bytes
  const std::array<std::uint8_t, 16> shortAux{};
  static_cast<void>(tarkel::SchnorrSign(*ctx, out, message, pair, shortAux));
#endif
  static_cast<void>(ecdsaSig);
  static_cast<void>(fullKey);
  static_cast<void>(secretBytes);
}

void musig(tarkel::MusigSecretNonce& secnonce, const tarkel::KeyPair& pair,
           std::span<const tarkel::MusigPublicKey> keys, const tarkel::MusigSession& session,
           const tarkel::MusigPublicNonce& pubnonce, tarkel::MusigKeyAggCache& cache) {
  // Signing takes the secret nonce by rvalue, so that the caller's copy is visibly given up.
  tarkel::MusigPartialSignature psig;
  // The move only permits the callee to take the nonce. After this call secnonce counts as spent,
  // and nothing in the plain build touches it again.
  static_cast<void>(tarkel::MusigPartialSign(psig, std::move(secnonce), pair, keys, session));
  if (tarkel::MusigPartialSigVerify(psig, pubnonce, keys[0], session, 0)) accept();
  // The inner empty braces give a zeroed tweak, so the mode is the only part that differs from the
  // misuse below.
  static_cast<void>(tarkel::MusigApplyTweak(cache, {{}, tarkel::MusigTweakMode::xOnly}));
#ifdef MISUSE_secret_nonce_copied
  tarkel::MusigSecretNonce copy = secnonce;
#endif
#ifdef MISUSE_secret_nonce_copy_assigned
  tarkel::MusigSecretNonce other;
  other = secnonce;
#endif
#ifdef MISUSE_secret_nonce_signed_without_move
  // A named variable is an lvalue even when its owner is done with it, so a parameter taken by
  // rvalue reference refuses it.
  static_cast<void>(tarkel::MusigPartialSign(psig, secnonce, pair, keys, session));
#endif
#ifdef MISUSE_secret_nonce_bytes_read
  static_cast<void>(secnonce.bytes_);
#endif
#ifdef MISUSE_partial_verdict_as_error_code
  if (std::error_code ec = tarkel::MusigPartialSigVerify(psig, pubnonce, keys[0], session, 0)) reject();
#endif
#ifdef MISUSE_tweak_mode_as_bool
  // A scoped enumeration has no implicit conversion from bool, so the mode has to be spelled out.
  static_cast<void>(tarkel::MusigApplyTweak(cache, {{}, true}));
#endif
}
