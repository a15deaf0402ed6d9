// SPDX-License-Identifier: MIT
// The WebAssembly module's functions: plain C calls over the C++ interface for js/tarkel.mjs, which
// copies the bytes in and out of the module's memory and wipes what is secret. Keys cross as bytes
// (a public key serialized, a secret key as its 32 bytes); each call reads them into the library's
// types and wipes its own copies of secrets before it returns.
//
// Every call returns a count of bytes written, 0 or a verdict (1 valid, 0 not), or -1 with the
// library's message of the failure left for tk_error.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <emscripten/emscripten.h>

#include <tarkel/tarkel.hpp>

namespace {

using namespace tarkel;

// The only state kept between calls is this message and the signing context below. A failing step
// stores its text here and the host fetches it afterwards through tk_error. Successful calls do
// not clear it, so it means something only right after a call that reported a failure.
std::string lastError;
// Null until tk_init fills it. The ECDSA and Schnorr signing calls dereference it without a check,
// so tk_init has to come first. Verification and recovery use ContextStatic instead and do not
// depend on it.
std::unique_ptr<Context> signing;

// Gives back -1 so that a caller can record the message and leave in one statement, return
// fail(ec). The text is stored as an owned string because ec is gone once the call returns.
int fail(std::error_code ec) {
  lastError = ec.message();
  return -1;
}

// Turns a bare pointer from the host into the fixed-size array that the library's types and
// fixed-extent spans take. N comes from the call site and nothing checks it against the host's
// buffer, so the host must supply at least N readable bytes.
template <std::size_t N>
std::array<std::uint8_t, N> arrayOf(const std::uint8_t* bytes) {
  std::array<std::uint8_t, N> out;
  std::memcpy(out.data(), bytes, N);
  return out;
}

// A secret key from its 32 bytes; the staging copy is wiped.
Result<SecretKey> secretKeyOf(const std::uint8_t* bytes) {
  // Held in a named local rather than passed on as a temporary, so that memclear can reach it once
  // fromBytes has read it. The wipe comes before the return, whether the key was accepted or
  // refused.
  std::array<std::uint8_t, ECSeckeySize> staged = arrayOf<ECSeckeySize>(bytes);
  Result<SecretKey> key = SecretKey::fromBytes(staged);
  memclear(staged);
  return key;
}

// The copy lands in module memory that no destructor here covers, so wiping it is up to the host.
// out must have room for 32 bytes.
void copySecret(std::uint8_t* out, const SecretKey& key) {
  std::memcpy(out, key.bytes().data(), ECSeckeySize);
}

// Serializes into a local buffer large enough for either form and then copies only the n bytes
// used. The host's buffer thus needs just the size of the form it asked for: 33 bytes when
// compressed is nonzero, 65 when it is 0. A length of 0 from the serializer is reported as a key
// that names no point.
int writePubkey(std::uint8_t* out, const PublicKey& key, int compressed) {
  std::array<std::uint8_t, ECPubkeyUncompressedSize> bytes{};
  const std::size_t n = ECPubkeySerialize(bytes, key, compressed ? ECCompressed : ECUncompressed);
  if (n == 0) return fail(Errc::pubkeyInfinity);
  std::memcpy(out, bytes.data(), n);
  return static_cast<int>(n);
}

// Carries the length along because a serialized key may be compressed or uncompressed. The parser
// settles from the bytes whether they form a key.
std::error_code parsePubkey(PublicKey& key, const std::uint8_t* in, std::size_t length) {
  return ECPubkeyParse(key, std::span<const std::uint8_t>(in, length));
}

}  // namespace

extern "C" {

// The pointer goes straight into lastError's own buffer, so the host must copy the text out before
// it makes another call that may replace the message.
EMSCRIPTEN_KEEPALIVE const char* tk_error() { return lastError.c_str(); }

// The signing context, blinded from the host's random source; once, when the module loads.
EMSCRIPTEN_KEEPALIVE int tk_init() {
  signing = ContextCreate(ContextSign | ContextVerify);
  std::array<std::uint8_t, 32> seed{};
  if (const auto ec = fillRandom(seed)) return fail(ec);
  const auto ec = ContextRandomize(*signing, seed);
  // Wiped before ec is examined, so the seed does not stay on the stack when randomizing fails
  // either.
  memclear(seed);
  return ec ? fail(ec) : 0;
}

// Keys.

EMSCRIPTEN_KEEPALIVE int tk_seckey_generate(std::uint8_t* out32) {
  // Success is reported as 0 rather than as a byte count, since the length is fixed at 32. out32
  // is untouched when the random source fails.
  const Result<SecretKey> key = SecretKey::generate();
  if (!key) return fail(key.error());
  copySecret(out32, *key);
  return 0;
}

// A refused key gives 0 and leaves lastError as it was, because the error inside the Result is
// dropped here. The host should not read tk_error after this 0; the other calls that take a secret
// key return -1 with a message.
EMSCRIPTEN_KEEPALIVE int tk_seckey_verify(const std::uint8_t* sk32) { return secretKeyOf(sk32) ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE int tk_pubkey_create(const std::uint8_t* sk32, int compressed, std::uint8_t* out) {
  const Result<SecretKey> key = secretKeyOf(sk32);
  if (!key) return fail(key.error());
  PublicKey pub;
  if (const auto ec = ECPubkeyCreate(pub, *key)) return fail(ec);
  return writePubkey(out, pub, compressed);
}

// Serves both to check a key and to convert it, since the form written depends on compressed alone
// and not on the form read. A 65-byte key with compressed set to 1 comes back as 33 bytes and the
// call returns 33.
EMSCRIPTEN_KEEPALIVE int tk_pubkey_parse(const std::uint8_t* in, std::size_t length, int compressed,
                                         std::uint8_t* out) {
  PublicKey pub;
  if (const auto ec = parsePubkey(pub, in, length)) return fail(ec);
  return writePubkey(out, pub, compressed);
}

// ECDSA, with signatures as 64 bytes r || s.

EMSCRIPTEN_KEEPALIVE int tk_ecdsa_sign(const std::uint8_t* digest32, const std::uint8_t* sk32,
                                       const std::uint8_t* extra32, std::uint8_t* out64) {
  const Result<SecretKey> key = secretKeyOf(sk32);
  if (!key) return fail(key.error());
  const MessageDigest digest(arrayOf<MessageDigestSize>(digest32));
  ECDSASignature sig;
  std::error_code ec;
  // A null extra32 selects the overload without extra input, which is not the same call as passing
  // 32 zero bytes. Both branches leave their result in ec, so the single check below covers them
  // and out64 is written only after a success.
  if (extra32 != nullptr) {
    const std::array<std::uint8_t, 32> extra = arrayOf<32>(extra32);
    ec = ECDSASign(*signing, sig, digest, *key, std::span<const std::uint8_t, 32>(extra));
  } else {
    ec = ECDSASign(*signing, sig, digest, *key);
  }
  if (ec) return fail(ec);
  std::memcpy(out64, sig.data.data(), sig.data.size());
  return 0;
}

EMSCRIPTEN_KEEPALIVE int tk_ecdsa_verify(const std::uint8_t* sig64, const std::uint8_t* digest32,
                                         const std::uint8_t* pub, std::size_t pubLength) {
  ECDSASignature sig;
  PublicKey key;
  // A signature or key that cannot be parsed returns -1, while a well-formed one that does not
  // match returns 0. Both leave a message, so the host must tell them apart by the return value.
  if (const auto ec = ECDSASignatureParseCompact(sig, std::span<const std::uint8_t>(sig64, 64)))
    return fail(ec);
  if (const auto ec = parsePubkey(key, pub, pubLength)) return fail(ec);
  const Verdict verdict =
      ECDSAVerify(*ContextStatic, sig, MessageDigest(arrayOf<MessageDigestSize>(digest32)), key);
  if (!verdict) lastError = verdict.error().message();
  return verdict ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int tk_ecdsa_from_der(const std::uint8_t* der, std::size_t length, std::uint8_t* out64) {
  ECDSASignature sig;
  if (const auto ec = ECDSASignatureParseDER(sig, std::span<const std::uint8_t>(der, length)))
    return fail(ec);
  std::memcpy(out64, sig.data.data(), sig.data.size());
  return 0;
}

EMSCRIPTEN_KEEPALIVE int tk_ecdsa_to_der(const std::uint8_t* sig64, std::uint8_t* out72) {
  ECDSASignature sig;
  if (const auto ec = ECDSASignatureParseCompact(sig, std::span<const std::uint8_t>(sig64, 64)))
    return fail(ec);
  std::array<std::uint8_t, ECDSASignatureDERMaxSize> der{};
  const std::size_t n = ECDSASignatureSerializeDER(der, sig);
  // Only n bytes are copied, because the length of a DER signature varies with the leading bytes
  // of r and s. The host must use the returned count and not assume that out72 is full.
  std::memcpy(out72, der.data(), n);
  return static_cast<int>(n);
}

// Writes the low-s form; returns 1 when s was high, 0 when it was already low.
EMSCRIPTEN_KEEPALIVE int tk_ecdsa_normalize(const std::uint8_t* sig64, std::uint8_t* out64) {
  ECDSASignature sig, low;
  if (const auto ec = ECDSASignatureParseCompact(sig, std::span<const std::uint8_t>(sig64, 64)))
    return fail(ec);
  // The return value tells about the input, not about success: out64 receives the low-s form in
  // both cases, and only -1 means that nothing was written.
  const bool high = ECDSASignatureNormalize(low, sig);
  std::memcpy(out64, low.data.data(), low.data.size());
  return high ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int tk_ecdsa_sign_recoverable(const std::uint8_t* digest32, const std::uint8_t* sk32,
                                                   const std::uint8_t* extra32, std::uint8_t* out65) {
  const Result<SecretKey> key = secretKeyOf(sk32);
  if (!key) return fail(key.error());
  const MessageDigest digest(arrayOf<MessageDigestSize>(digest32));
  ECDSARecoverableSignature sig;
  std::error_code ec;
  // The same choice as in tk_ecdsa_sign, but the result is 65 bytes, one more than a plain
  // signature, and it goes back to tk_ecdsa_recover in that form.
  if (extra32 != nullptr) {
    const std::array<std::uint8_t, 32> extra = arrayOf<32>(extra32);
    ec = ECDSASignRecoverable(*signing, sig, digest, *key, std::span<const std::uint8_t, 32>(extra));
  } else {
    ec = ECDSASignRecoverable(*signing, sig, digest, *key);
  }
  if (ec) return fail(ec);
  std::memcpy(out65, sig.data.data(), sig.data.size());
  return 0;
}

EMSCRIPTEN_KEEPALIVE int tk_ecdsa_recover(const std::uint8_t* sig65, const std::uint8_t* digest32,
                                          int compressed, std::uint8_t* out) {
  ECDSARecoverableSignature sig;
  if (const auto ec = ECDSARecoverableSignatureParseCompact(sig, std::span<const std::uint8_t>(sig65, 65)))
    return fail(ec);
  PublicKey pub;
  // Recovery may fail although the signature parsed, so this error is checked separately. No
  // public key is taken as input: the host has to compare the recovered key with the one it
  // expects.
  if (const auto ec =
          ECDSARecover(*ContextStatic, pub, sig, MessageDigest(arrayOf<MessageDigestSize>(digest32))))
    return fail(ec);
  return writePubkey(out, pub, compressed);
}

// BIP 340: key pairs, x-only keys, signatures (aux32 null: 32 bytes drawn from the host's source).

// The pair's public key, compressed: its parity byte and its x-only key.
EMSCRIPTEN_KEEPALIVE int tk_keypair(const std::uint8_t* sk32, std::uint8_t* out33) {
  const Result<SecretKey> key = secretKeyOf(sk32);
  if (!key) return fail(key.error());
  const Result<KeyPair> pair = KeyPair::fromSecretKey(*key);
  if (!pair) return fail(pair.error());
  return writePubkey(out33, pair->publicKey(), 1);
}

// The pair of sk32 tweaked as an x-only key by tweak32: its secret key and its public key, compressed.
EMSCRIPTEN_KEEPALIVE int tk_keypair_xonly_tweak_add(const std::uint8_t* sk32, const std::uint8_t* tweak32,
                                                    std::uint8_t* outSk32, std::uint8_t* out33) {
  const Result<SecretKey> key = secretKeyOf(sk32);
  if (!key) return fail(key.error());
  // Not const, because KeyPairXOnlyTweakAdd changes the pair in place. The secret and public keys
  // read below both come from the tweaked pair and therefore belong together.
  Result<KeyPair> pair = KeyPair::fromSecretKey(*key);
  if (!pair) return fail(pair.error());
  const std::array<std::uint8_t, SchnorrTweakSize> tweak = arrayOf<SchnorrTweakSize>(tweak32);
  if (const auto ec = KeyPairXOnlyTweakAdd(*pair, tweak)) return fail(ec);
  const Result<SecretKey> tweaked = pair->secretKey();
  if (!tweaked) return fail(tweaked.error());
  copySecret(outSk32, *tweaked);
  return writePubkey(out33, pair->publicKey(), 1);
}

// Returns the parity of y (0 even, 1 odd).
EMSCRIPTEN_KEEPALIVE int tk_xonly_from_pubkey(const std::uint8_t* pub, std::size_t length,
                                              std::uint8_t* out32) {
  PublicKey key;
  if (const auto ec = parsePubkey(key, pub, length)) return fail(ec);
  XOnlyPublicKey xonly;
  bool odd = false;
  // The x-only form drops the sign of y, so the parity is handed back as the return value. A
  // compressed key that starts with 02 returns 0 and one that starts with 03 returns 1, with the
  // same 32 bytes of x in out32 either way. Only -1 is a failure.
  if (const auto ec = XOnlyPubkeyFromPubkey(xonly, odd, key)) return fail(ec);
  std::array<std::uint8_t, XOnlyPubkeySize> bytes{};
  XOnlyPubkeySerialize(bytes, xonly);
  std::memcpy(out32, bytes.data(), bytes.size());
  return odd ? 1 : 0;
}

// Checks without converting. 0 means the key is valid here, the reverse of tk_seckey_verify, where
// 0 means refused.
EMSCRIPTEN_KEEPALIVE int tk_xonly_parse(const std::uint8_t* in32) {
  XOnlyPublicKey key;
  if (const auto ec = XOnlyPubkeyParse(key, std::span<const std::uint8_t>(in32, XOnlyPubkeySize)))
    return fail(ec);
  return 0;
}

// Returns the parity of the tweaked key's y.
EMSCRIPTEN_KEEPALIVE int tk_xonly_tweak_add(const std::uint8_t* in32, const std::uint8_t* tweak32,
                                            std::uint8_t* out32) {
  XOnlyPublicKey key, tweaked;
  if (const auto ec = XOnlyPubkeyParse(key, std::span<const std::uint8_t>(in32, XOnlyPubkeySize)))
    return fail(ec);
  bool odd = false;
  const std::array<std::uint8_t, SchnorrTweakSize> tweak = arrayOf<SchnorrTweakSize>(tweak32);
  // The tweaked point may have an odd y even though an x-only key stands for the even one. The
  // host needs the returned parity to check the result later with tk_xonly_tweak_add_check.
  if (const auto ec = XOnlyPubkeyTweakAdd(tweaked, odd, key, tweak)) return fail(ec);
  std::array<std::uint8_t, XOnlyPubkeySize> bytes{};
  XOnlyPubkeySerialize(bytes, tweaked);
  std::memcpy(out32, bytes.data(), bytes.size());
  return odd ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int tk_xonly_tweak_add_check(const std::uint8_t* tweaked32, int oddY,
                                                  const std::uint8_t* in32, const std::uint8_t* tweak32) {
  XOnlyPublicKey key;
  if (const auto ec = XOnlyPubkeyParse(key, std::span<const std::uint8_t>(in32, XOnlyPubkeySize)))
    return fail(ec);
  // Passed on as plain bytes and not parsed as a key, so a value of tweaked32 that is no valid x
  // is left for the check to judge. Only an unusable in32 gives -1 at the parsing step. Any
  // nonzero oddY counts as odd.
  const std::array<std::uint8_t, 32> tweaked = arrayOf<32>(tweaked32);
  const std::array<std::uint8_t, SchnorrTweakSize> tweak = arrayOf<SchnorrTweakSize>(tweak32);
  const Verdict verdict = XOnlyPubkeyTweakAddCheck(tweaked, oddY != 0, key, tweak);
  if (!verdict) lastError = verdict.error().message();
  return verdict ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int tk_schnorr_sign(const std::uint8_t* msg, std::size_t length,
                                         const std::uint8_t* sk32, const std::uint8_t* aux32,
                                         std::uint8_t* out64) {
  const Result<SecretKey> key = secretKeyOf(sk32);
  if (!key) return fail(key.error());
  const Result<KeyPair> pair = KeyPair::fromSecretKey(*key);
  if (!pair) return fail(pair.error());
  SchnorrSignature sig;
  const std::span<const std::uint8_t> message(msg, length);
  // Fresh randomness when the caller gives none, as BIP 340 recommends, rather than zeros.
  std::array<std::uint8_t, SchnorrAuxSize> aux{};
  // Exactly one of this line and the next fills aux. With a null aux32 a failure of the random
  // source lands in ec, which skips the signing below, so the zeros that aux starts with are not
  // signed with after such a failure.
  std::error_code ec = aux32 != nullptr ? std::error_code() : fillRandom(aux);
  if (aux32 != nullptr) aux = arrayOf<SchnorrAuxSize>(aux32);
  if (!ec)
    ec = SchnorrSign(*signing, sig, message, *pair, std::span<const std::uint8_t, SchnorrAuxSize>(aux));
  // Comes before the check of ec so that aux is wiped on the failing path as well.
  memclear(aux);
  if (ec) return fail(ec);
  std::memcpy(out64, sig.data.data(), sig.data.size());
  return 0;
}

EMSCRIPTEN_KEEPALIVE int tk_schnorr_verify(const std::uint8_t* sig64, const std::uint8_t* msg,
                                           std::size_t length, const std::uint8_t* key32) {
  SchnorrSignature sig;
  XOnlyPublicKey key;
  if (const auto ec = SchnorrSignatureParse(sig, std::span<const std::uint8_t>(sig64, SchnorrSignatureSize)))
    return fail(ec);
  if (const auto ec = XOnlyPubkeyParse(key, std::span<const std::uint8_t>(key32, XOnlyPubkeySize)))
    return fail(ec);
  // The message is borrowed in place and may have any length, since BIP 340 signing here takes the
  // message itself and not a 32-byte digest.
  const Verdict verdict = SchnorrVerify(*ContextStatic, sig, std::span<const std::uint8_t>(msg, length), key);
  if (!verdict) lastError = verdict.error().message();
  return verdict ? 1 : 0;
}

// count signatures (64 bytes each), keys (32 each) and messages laid end to end with their lengths.
// Returns 1 when all verify; otherwise 0, with the index of the first that does not in *firstInvalid.
EMSCRIPTEN_KEEPALIVE int tk_schnorr_verify_batch(std::size_t count, const std::uint8_t* sigs,
                                                 const std::uint8_t* msgs, const std::uint32_t* lengths,
                                                 const std::uint8_t* keys, std::uint32_t* firstInvalid) {
  std::vector<SchnorrBatchItem> items(count);
  std::size_t offset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto sigError = SchnorrSignatureParse(
        items[i].signature, std::span<const std::uint8_t>(sigs + 64 * i, SchnorrSignatureSize));
    const auto keyError =
        XOnlyPubkeyParse(items[i].key, std::span<const std::uint8_t>(keys + 32 * i, XOnlyPubkeySize));
    // A malformed entry ends the call at once with 0 and not -1, unlike in tk_schnorr_verify, so
    // the host handles it like a failed verdict. When both parts are bad, the signature's message
    // is the one kept.
    if (sigError || keyError) {
      *firstInvalid = static_cast<std::uint32_t>(i);
      lastError = (sigError ? sigError : keyError).message();
      return 0;
    }
    // Borrows from msgs without copying, so that memory must stay unchanged until the batch has
    // been verified. The offset is the sum of the lengths before: lengths of 5, 0 and 7 start at
    // 0, 5 and 5, which means an empty message is allowed and shares its start with the next.
    items[i].message = std::span<const std::uint8_t>(msgs + offset, lengths[i]);
    offset += lengths[i];
  }
  std::size_t first = 0;
  const Verdict verdict = SchnorrVerifyBatch(*ContextStatic, items, first);
  if (!verdict) {
    lastError = verdict.error().message();
    *firstInvalid = static_cast<std::uint32_t>(first);
  }
  return verdict ? 1 : 0;
}

// count signatures (64 bytes each), digests (32 each) and public keys laid end to end with their
// lengths; writes 1 into valid[i] when signature i verifies, else 0 (a signature or key that does not
// parse among them).
EMSCRIPTEN_KEEPALIVE int tk_ecdsa_verify_many(std::size_t count, const std::uint8_t* sigs,
                                              const std::uint8_t* digests, const std::uint8_t* pubs,
                                              const std::uint32_t* pubLengths, std::uint8_t* valid) {
  std::vector<ECDSAVerifyItem> items;
  items.reserve(count);
  std::vector<bool> parsed(count);
  std::size_t offset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    ECDSASignature sig;
    PublicKey key;
    // When the signature does not parse, the key is not even tried. The offset is therefore
    // advanced in its own statement below: with lengths 33, 65 and 33 the keys start at 0, 33 and
    // 98 whatever became of the earlier entries.
    parsed[i] = !ECDSASignatureParseCompact(sig, std::span<const std::uint8_t>(sigs + 64 * i, 64)) &&
                !parsePubkey(key, pubs + offset, pubLengths[i]);
    offset += pubLengths[i];
    // Pushed even when parsing failed, so that items, verdicts and valid share one index. The
    // parsed flag later overrides whatever verdict such a placeholder gets.
    items.push_back({sig, MessageDigest(arrayOf<MessageDigestSize>(digests + 32 * i)), key});
  }
  std::vector<Verdict> verdicts(count);
  // An error here concerns the whole run and returns -1 before anything is written to valid.
  // Signatures that merely fail to verify show up as zeros there, with a return value of 0 and no
  // message.
  if (const auto ec = ECDSAVerifyMany(*ContextStatic, items, verdicts)) return fail(ec);
  for (std::size_t i = 0; i < count; ++i) valid[i] = parsed[i] && verdicts[i].valid() ? 1 : 0;
  return 0;
}

// As tk_schnorr_verify_batch's inputs; writes 1 into valid[i] when signature i verifies, else 0.
EMSCRIPTEN_KEEPALIVE int tk_schnorr_verify_many(std::size_t count, const std::uint8_t* sigs,
                                                const std::uint8_t* msgs, const std::uint32_t* lengths,
                                                const std::uint8_t* keys, std::uint8_t* valid) {
  std::vector<SchnorrBatchItem> items(count);
  std::vector<bool> parsed(count);
  std::size_t offset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Records a bad entry and goes on, where tk_schnorr_verify_batch stops. The message offset
    // below must still advance for it, or later signatures would be checked against the wrong
    // bytes.
    parsed[i] =
        !SchnorrSignatureParse(items[i].signature,
                               std::span<const std::uint8_t>(sigs + 64 * i, SchnorrSignatureSize)) &&
        !XOnlyPubkeyParse(items[i].key, std::span<const std::uint8_t>(keys + 32 * i, XOnlyPubkeySize));
    items[i].message = std::span<const std::uint8_t>(msgs + offset, lengths[i]);
    offset += lengths[i];
  }
  std::vector<Verdict> verdicts(count);
  if (const auto ec = SchnorrVerifyMany(*ContextStatic, items, verdicts)) return fail(ec);
  // Reads as (parsed and valid) ? 1 : 0, so an entry that did not parse yields 0 regardless of its
  // verdict.
  for (std::size_t i = 0; i < count; ++i) valid[i] = parsed[i] && verdicts[i].valid() ? 1 : 0;
  return 0;
}

// ECDH: the shared x (form 0), the shared point compressed (1) or its SHA-256 (2).
EMSCRIPTEN_KEEPALIVE int tk_ecdh(const std::uint8_t* pub, std::size_t length, const std::uint8_t* sk32,
                                 int form, std::uint8_t* out) {
  PublicKey key;
  if (const auto ec = parsePubkey(key, pub, length)) return fail(ec);
  const Result<SecretKey> seckey = secretKeyOf(sk32);
  if (!seckey) return fail(seckey.error());
  // Each form has its own result type and returns its own length, so out must be large enough for
  // the form requested. Any form other than 0 and 1 falls through to the hashed secret at the end.
  if (form == 0) {
    SharedSecret shared;
    if (const auto ec = ECDH(shared, key, *seckey)) return fail(ec);
    std::memcpy(out, shared.bytes().data(), SharedSecretSize);
    return static_cast<int>(SharedSecretSize);
  }
  if (form == 1) {
    SharedPoint shared;
    if (const auto ec = ECDHPoint(shared, key, *seckey)) return fail(ec);
    std::memcpy(out, shared.bytes().data(), SharedPointSize);
    return static_cast<int>(SharedPointSize);
  }
  SharedHash shared;
  if (const auto ec = ECDHHashed(shared, key, *seckey)) return fail(ec);
  std::memcpy(out, shared.digest().data(), shared.digest().size());
  return static_cast<int>(shared.digest().size());
}

// ElligatorSwift: randomness32 may be null (drawn from the host's source then).
EMSCRIPTEN_KEEPALIVE int tk_ellswift_create(const std::uint8_t* sk32, const std::uint8_t* randomness32,
                                            std::uint8_t* out64) {
  const Result<SecretKey> key = secretKeyOf(sk32);
  if (!key) return fail(key.error());
  EllSwiftPublicKey encoding;
  std::error_code ec;
  if (randomness32 != nullptr) {
    // The temporary array lives until the end of this full statement, which is long enough for the
    // call that reads it. The branch without randomness calls the overload that takes none.
    ec = EllSwiftCreate(encoding, *key, arrayOf<EllSwiftRandomnessSize>(randomness32));
  } else {
    ec = EllSwiftCreate(encoding, *key);
  }
  if (ec) return fail(ec);
  std::memcpy(out64, encoding.data.data(), EllSwiftSize);
  return 0;
}

EMSCRIPTEN_KEEPALIVE int tk_ellswift_encode(const std::uint8_t* pub, std::size_t length,
                                            const std::uint8_t* randomness32, std::uint8_t* out64) {
  PublicKey key;
  if (const auto ec = parsePubkey(key, pub, length)) return fail(ec);
  EllSwiftPublicKey encoding;
  std::error_code ec;
  // Starts from a public key alone, so no secret key is needed, unlike in tk_ellswift_create. The
  // same key can have many encodings, and the randomness influences which one comes out.
  if (randomness32 != nullptr) {
    ec = EllSwiftEncode(encoding, key, arrayOf<EllSwiftRandomnessSize>(randomness32));
  } else {
    ec = EllSwiftEncode(encoding, key);
  }
  if (ec) return fail(ec);
  std::memcpy(out64, encoding.data.data(), EllSwiftSize);
  return 0;
}

EMSCRIPTEN_KEEPALIVE int tk_ellswift_decode(const std::uint8_t* in64, std::uint8_t* out32) {
  EllSwiftPublicKey encoding;
  encoding.data = arrayOf<EllSwiftSize>(in64);
  XOnlyPublicKey key;
  // There is no failure to report: ElligatorSwift maps every 64-byte string to the x of some curve
  // point, so the call returns 0 for any input.
  EllSwiftDecode(key, encoding);
  std::array<std::uint8_t, XOnlyPubkeySize> bytes{};
  XOnlyPubkeySerialize(bytes, key);
  std::memcpy(out32, bytes.data(), bytes.size());
  return 0;
}

// BIP 324's shared secret (ours64 non-null; initiator 1 or 0), or the x-only shared x (ours64 null).
EMSCRIPTEN_KEEPALIVE int tk_ellswift_ecdh(const std::uint8_t* theirs64, const std::uint8_t* ours64,
                                          const std::uint8_t* sk32, int initiator, std::uint8_t* out32) {
  const Result<SecretKey> key = secretKeyOf(sk32);
  if (!key) return fail(key.error());
  EllSwiftPublicKey theirs, ours;
  theirs.data = arrayOf<EllSwiftSize>(theirs64);
  SharedSecret shared;
  std::error_code ec;
  if (ours64 != nullptr) {
    ours.data = arrayOf<EllSwiftSize>(ours64);
    // BIP 324 hashes both encodings in the order initiator, then responder, along with the shared
    // x. The two sides must therefore pass opposite values of initiator, or their secrets differ.
    // The x-only branch uses neither our encoding nor the role.
    ec = EllSwiftECDH(shared, theirs, ours, *key,
                      initiator ? EllSwiftRole::initiator : EllSwiftRole::responder);
  } else {
    ec = EllSwiftECDHXOnly(shared, theirs, *key);
  }
  if (ec) return fail(ec);
  std::memcpy(out32, shared.bytes().data(), SharedSecretSize);
  return 0;
}

// Tweaks: op 0 negates (tweak32 unused), 1 adds the tweak, 2 multiplies by it.

EMSCRIPTEN_KEEPALIVE int tk_seckey_tweak(const std::uint8_t* sk32, int op, const std::uint8_t* tweak32,
                                         std::uint8_t* out32) {
  const Result<SecretKey> key = secretKeyOf(sk32);
  if (!key) return fail(key.error());
  std::array<std::uint8_t, ECTweakSize> tweak{};
  // Negation does not read tweak32, so it may be null when op is 0.
  if (op != 0) tweak = arrayOf<ECTweakSize>(tweak32);
  // Any op other than 0 and 1 multiplies. For a secret key of 5 and a tweak of 3, op 0 gives n -
  // 5, op 1 gives 8 and op 2 gives 15. The error, if there is one, stays in out until the tweak
  // has been wiped.
  const Result<SecretKey> out = op == 0   ? ECSeckeyNegate(*key)
                                : op == 1 ? ECSeckeyTweakAdd(*key, tweak)
                                          : ECSeckeyTweakMul(*key, tweak);
  memclear(tweak);
  if (!out) return fail(out.error());
  copySecret(out32, *out);
  return 0;
}

EMSCRIPTEN_KEEPALIVE int tk_pubkey_tweak(const std::uint8_t* pub, std::size_t length, int op,
                                         const std::uint8_t* tweak32, int compressed, std::uint8_t* out) {
  PublicKey key, result;
  if (const auto ec = parsePubkey(key, pub, length)) return fail(ec);
  std::array<std::uint8_t, ECTweakSize> tweak{};
  if (op != 0) tweak = arrayOf<ECTweakSize>(tweak32);
  // Mirrors tk_seckey_tweak on the public side: for the key 5*G and a tweak of 3, op 1 gives 8*G
  // and op 2 gives 15*G, the public keys of 8 and 15.
  const std::error_code ec = op == 0   ? ECPubkeyNegate(result, key)
                             : op == 1 ? ECPubkeyTweakAdd(result, key, tweak)
                                       : ECPubkeyTweakMul(result, key, tweak);
  if (ec) return fail(ec);
  return writePubkey(out, result, compressed);
}

// count keys, serialized end to end with their lengths.
EMSCRIPTEN_KEEPALIVE int tk_pubkey_combine(std::size_t count, const std::uint8_t* keys,
                                           const std::uint32_t* lengths, int compressed, std::uint8_t* out) {
  std::vector<PublicKey> parsed(count);
  std::size_t offset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // The first key that does not parse ends the call, before anything is written to out.
    if (const auto ec = parsePubkey(parsed[i], keys + offset, lengths[i])) return fail(ec);
    offset += lengths[i];
  }
  PublicKey sum;
  // Refuses an empty list, and also keys that cancel out, such as a key and its negation, whose
  // sum is the point at infinity and has no serialized form.
  if (const auto ec = ECPubkeyCombine(sum, parsed)) return fail(ec);
  return writePubkey(out, sum, compressed);
}

// Key files: format 0 ECPrivateKey DER, 1 its PEM, 2 PKCS #8 DER, 3 its PEM.
EMSCRIPTEN_KEEPALIVE int tk_seckey_export(const std::uint8_t* sk32, int format, std::uint8_t* out,
                                          std::size_t capacity) {
  const Result<SecretKey> key = secretKeyOf(sk32);
  if (!key) return fail(key.error());
  const std::span<std::uint8_t> output(out, capacity);
  std::size_t written = 0;
  // Any format other than 0, 1 and 2 is written as PKCS #8 PEM. The writers see the host's buffer
  // as a span of capacity bytes, and the returned length tells how much of it was used.
  const std::error_code ec = format == 0   ? ECSeckeyExportDER(output, written, *key)
                             : format == 1 ? ECSeckeyExportPEM(output, written, *key)
                             : format == 2 ? ECSeckeyExportPKCS8DER(output, written, *key)
                                           : ECSeckeyExportPKCS8PEM(output, written, *key);
  if (ec) return fail(ec);
  return static_cast<int>(written);
}

EMSCRIPTEN_KEEPALIVE int tk_seckey_import(const std::uint8_t* in, std::size_t length, std::uint8_t* out32) {
  std::array<std::uint8_t, ECSeckeySize> key{};
  const std::error_code ec = ECSeckeyImport(key, std::span<const std::uint8_t>(in, length));
  // Copied and wiped before ec is looked at, so out32 is overwritten on failure too. The host must
  // go by the return value before it uses those bytes.
  std::memcpy(out32, key.data(), key.size());
  memclear(key);
  return ec ? fail(ec) : 0;
}

EMSCRIPTEN_KEEPALIVE int tk_pubkey_export(const std::uint8_t* pub, std::size_t length, int pem,
                                          int compressed, std::uint8_t* out, std::size_t capacity) {
  PublicKey key;
  if (const auto ec = parsePubkey(key, pub, length)) return fail(ec);
  const std::span<std::uint8_t> output(out, capacity);
  std::size_t written = 0;
  // Picks the form of the point inside the file, independently of pem, which picks the wrapping
  // around it.
  const ECFlag flag = compressed ? ECCompressed : ECUncompressed;
  const std::error_code ec =
      pem ? ECPubkeyExportPEM(output, written, key, flag) : ECPubkeyExportDER(output, written, key, flag);
  if (ec) return fail(ec);
  return static_cast<int>(written);
}

EMSCRIPTEN_KEEPALIVE int tk_pubkey_import(const std::uint8_t* in, std::size_t length, int compressed,
                                          std::uint8_t* out) {
  PublicKey key;
  // Takes no format argument, unlike the export: the importer has only the bytes to go by. The key
  // is then returned in the plain serialized form that the other calls accept.
  if (const auto ec = ECPubkeyImport(key, std::span<const std::uint8_t>(in, length))) return fail(ec);
  return writePubkey(out, key, compressed);
}

}  // extern "C"
