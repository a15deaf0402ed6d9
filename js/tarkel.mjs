// SPDX-License-Identifier: MIT
// tarkel for JavaScript: keys, ECDSA (RFC 6979) with recovery, BIP 340 Schnorr signatures with batches,
// ECDH in its forms, ElligatorSwift, tweaks and key files on the curve y^2 = x^3 + 7, over the library
// built to WebAssembly. Bytes are Uint8Array in and out; PEM files are strings. Every secret copied
// into the module's memory is zeroed before the call returns, on failure too, and so is the stack the
// call used. Failures throw TarkelError with the library's message.

import createModule from "./dist/tarkel_wasm.mjs";

export class TarkelError extends Error {
  constructor(message) {
    super(message);
    this.name = "TarkelError";
  }
}

const M = await createModule();

function lastError() {
  const heap = M.HEAPU8;
  const at = M._tk_error();
  return new TextDecoder().decode(heap.subarray(at, heap.indexOf(0, at)));
}

function check(rc) {
  if (rc < 0) throw new TarkelError(lastError());
  return rc;
}

check(M._tk_init());

// How far below the caller's stack pointer the stack is zeroed after a call with a secret: the library
// wipes its own frames, and this covers whatever else a call leaves there. The deepest call goes about
// 19 KB down (signing; measured by filling the stack before the call).
const STACK_WIPE = 32 * 1024;

function wipeStack() {
  const sp = M._emscripten_stack_get_current();
  M.HEAPU8.fill(0, Math.max(M._emscripten_stack_get_end(), sp - STACK_WIPE), sp);
}

// One block of the module's memory for a call's inputs and outputs, zeroed before it is freed.
class Scratch {
  constructor(size) {
    this.size = size;
    this.base = M._malloc(size);
    if (this.base === 0) throw new TarkelError("out of memory");
    this.at = this.base;
  }
  room(n) {
    const p = this.at;
    this.at += (n + 7) & ~7;
    if (this.at > this.base + this.size) throw new Error("scratch overrun");
    return p;
  }
  put(bytes) {
    const p = this.room(bytes.length);
    M.HEAPU8.set(bytes, p);
    return p;
  }
  read(p, n) {
    return M.HEAPU8.slice(p, p + n);
  }
  release() {
    M.HEAPU8.fill(0, this.base, this.base + this.size);
    M._free(this.base);
  }
}

const aligned = (n) => (n + 7) & ~7;

// Runs body with a scratch of at least size bytes; wipes it, and the stack when secret, whatever happens.
function withScratch(size, secret, body) {
  const s = new Scratch(size);
  try {
    return body(s);
  } finally {
    s.release();
    if (secret) wipeStack();
  }
}

function bytes(value, name, length) {
  if (!(value instanceof Uint8Array)) throw new TarkelError(`${name} must be a Uint8Array`);
  if (length !== undefined && value.length !== length) {
    throw new TarkelError(`${name} must be ${length} bytes, not ${value.length}`);
  }
  return value;
}

function optional(value, name, length) {
  return value === undefined || value === null ? null : bytes(value, name, length);
}

function publicKeyBytes(pub) {
  return bytes(pub, "public key");
}

// Sizes of the room every call reserves, rounded up for alignment.
const PUB = 72;
const room = (...sizes) => sizes.reduce((sum, n) => sum + aligned(n), 0);

// Keys.

export function generateSecretKey() {
  return withScratch(32, true, (s) => {
    const out = s.room(32);
    check(M._tk_seckey_generate(out));
    return s.read(out, 32);
  });
}

export function isValidSecretKey(secretKey) {
  bytes(secretKey, "secret key");
  if (secretKey.length !== 32) return false;
  return withScratch(32, true, (s) => M._tk_seckey_verify(s.put(secretKey)) === 1);
}

export function publicKeyCreate(secretKey, compressed = true) {
  bytes(secretKey, "secret key", 32);
  return withScratch(room(32, PUB), true, (s) => {
    const sk = s.put(secretKey);
    const out = s.room(PUB);
    return s.read(out, check(M._tk_pubkey_create(sk, compressed ? 1 : 0, out)));
  });
}

export function publicKeyParse(publicKey, compressed = true) {
  publicKeyBytes(publicKey);
  return withScratch(room(publicKey.length, PUB), false, (s) => {
    const pub = s.put(publicKey);
    const out = s.room(PUB);
    return s.read(out, check(M._tk_pubkey_parse(pub, publicKey.length, compressed ? 1 : 0, out)));
  });
}

export function publicKeyCombine(publicKeys, compressed = true) {
  const total = publicKeys.reduce((sum, k) => sum + publicKeyBytes(k).length, 0);
  return withScratch(room(4 * publicKeys.length, total, PUB), false, (s) => {
    const lengths = s.room(4 * publicKeys.length);
    M.HEAPU32.set(
      publicKeys.map((k) => k.length),
      lengths >> 2,
    );
    const keys = s.room(total);
    let at = keys;
    for (const k of publicKeys) {
      M.HEAPU8.set(k, at);
      at += k.length;
    }
    const out = s.room(PUB);
    return s.read(out, check(M._tk_pubkey_combine(publicKeys.length, keys, lengths, compressed ? 1 : 0, out)));
  });
}

// ECDSA: signatures as 64 bytes r || s (compact); DER converts to and from that form.

export function ecdsaSign(digest, secretKey, options = {}) {
  bytes(digest, "digest", 32);
  bytes(secretKey, "secret key", 32);
  const extra = optional(options.extraEntropy, "extra entropy", 32);
  return withScratch(room(32, 32, 32, 64), true, (s) => {
    const d = s.put(digest);
    const sk = s.put(secretKey);
    const e = extra ? s.put(extra) : 0;
    const out = s.room(64);
    check(M._tk_ecdsa_sign(d, sk, e, out));
    return s.read(out, 64);
  });
}

export function ecdsaVerify(signature, digest, publicKey) {
  bytes(signature, "signature", 64);
  bytes(digest, "digest", 32);
  publicKeyBytes(publicKey);
  return withScratch(room(64, 32, publicKey.length), false, (s) => {
    const sig = s.put(signature);
    const d = s.put(digest);
    const pub = s.put(publicKey);
    return M._tk_ecdsa_verify(sig, d, pub, publicKey.length) === 1;
  });
}

// Verifies each {signature, digest, publicKey}: one boolean a signature, in order, as ecdsaVerify answers.
export function ecdsaVerifyMany(items) {
  let total = 0;
  for (const item of items) {
    bytes(item.signature, "signature", 64);
    bytes(item.digest, "digest", 32);
    total += publicKeyBytes(item.publicKey).length;
  }
  const n = items.length;
  return withScratch(room(4 * n, n, 64 * n, 32 * n, total), false, (s) => {
    const lengths = s.room(4 * n);
    const valid = s.room(n);
    const sigs = s.room(64 * n);
    const digests = s.room(32 * n);
    const pubs = s.room(total);
    const heap = M.HEAPU8;
    let at = pubs;
    items.forEach((item, i) => {
      heap.set(item.signature, sigs + 64 * i);
      heap.set(item.digest, digests + 32 * i);
      heap.set(item.publicKey, at);
      at += item.publicKey.length;
    });
    M.HEAPU32.set(
      items.map((item) => item.publicKey.length),
      lengths >> 2,
    );
    check(M._tk_ecdsa_verify_many(n, sigs, digests, pubs, lengths, valid));
    return Array.from(s.read(valid, n), (v) => v === 1);
  });
}

export function ecdsaSignatureFromDER(der) {
  bytes(der, "DER signature");
  return withScratch(room(der.length, 64), false, (s) => {
    const input = s.put(der);
    const out = s.room(64);
    check(M._tk_ecdsa_from_der(input, der.length, out));
    return s.read(out, 64);
  });
}

export function ecdsaSignatureToDER(signature) {
  bytes(signature, "signature", 64);
  return withScratch(room(64, 72), false, (s) => {
    const sig = s.put(signature);
    const out = s.room(72);
    return s.read(out, check(M._tk_ecdsa_to_der(sig, out)));
  });
}

// The low-s form of a signature (itself when s is already low), the form signing writes.
export function ecdsaSignatureNormalize(signature) {
  bytes(signature, "signature", 64);
  return withScratch(room(64, 64), false, (s) => {
    const sig = s.put(signature);
    const out = s.room(64);
    check(M._tk_ecdsa_normalize(sig, out));
    return s.read(out, 64);
  });
}

// A recoverable signature: 65 bytes r || s || recovery id.
export function ecdsaSignRecoverable(digest, secretKey, options = {}) {
  bytes(digest, "digest", 32);
  bytes(secretKey, "secret key", 32);
  const extra = optional(options.extraEntropy, "extra entropy", 32);
  return withScratch(room(32, 32, 32, 65), true, (s) => {
    const d = s.put(digest);
    const sk = s.put(secretKey);
    const e = extra ? s.put(extra) : 0;
    const out = s.room(65);
    check(M._tk_ecdsa_sign_recoverable(d, sk, e, out));
    return s.read(out, 65);
  });
}

export function ecdsaRecover(signature, digest, compressed = true) {
  bytes(signature, "recoverable signature", 65);
  bytes(digest, "digest", 32);
  return withScratch(room(65, 32, PUB), false, (s) => {
    const sig = s.put(signature);
    const d = s.put(digest);
    const out = s.room(PUB);
    return s.read(out, check(M._tk_ecdsa_recover(sig, d, compressed ? 1 : 0, out)));
  });
}

// BIP 340: key pairs, x-only public keys (32 bytes) and Schnorr signatures (64 bytes).

function pairOf(secretKey, compressed) {
  return {
    secretKey,
    publicKey: compressed,
    xOnlyPublicKey: compressed.slice(1),
    oddY: compressed[0] === 3,
  };
}

export function keyPair(secretKey) {
  bytes(secretKey, "secret key", 32);
  return withScratch(room(32, 33), true, (s) => {
    const sk = s.put(secretKey);
    const out = s.room(33);
    check(M._tk_keypair(sk, out));
    return pairOf(Uint8Array.from(secretKey), s.read(out, 33));
  });
}

// The pair of its secret key plus the tweak, after negating the key for an odd y (BIP 341's tweak).
export function keyPairXOnlyTweakAdd(pair, tweak) {
  const secretKey = bytes(pair instanceof Uint8Array ? pair : pair.secretKey, "secret key", 32);
  bytes(tweak, "tweak", 32);
  return withScratch(room(32, 32, 32, 33), true, (s) => {
    const sk = s.put(secretKey);
    const t = s.put(tweak);
    const outSk = s.room(32);
    const out = s.room(33);
    check(M._tk_keypair_xonly_tweak_add(sk, t, outSk, out));
    return pairOf(s.read(outSk, 32), s.read(out, 33));
  });
}

export function xOnlyFromPublicKey(publicKey) {
  publicKeyBytes(publicKey);
  return withScratch(room(publicKey.length, 32), false, (s) => {
    const pub = s.put(publicKey);
    const out = s.room(32);
    const odd = check(M._tk_xonly_from_pubkey(pub, publicKey.length, out));
    return { xOnlyPublicKey: s.read(out, 32), oddY: odd === 1 };
  });
}

export function xOnlyTweakAdd(xOnlyPublicKey, tweak) {
  bytes(xOnlyPublicKey, "x-only public key", 32);
  bytes(tweak, "tweak", 32);
  return withScratch(room(32, 32, 32), false, (s) => {
    const key = s.put(xOnlyPublicKey);
    const t = s.put(tweak);
    const out = s.room(32);
    const odd = check(M._tk_xonly_tweak_add(key, t, out));
    return { xOnlyPublicKey: s.read(out, 32), oddY: odd === 1 };
  });
}

export function xOnlyTweakAddCheck(tweakedX, oddY, xOnlyPublicKey, tweak) {
  bytes(tweakedX, "tweaked key", 32);
  bytes(xOnlyPublicKey, "x-only public key", 32);
  bytes(tweak, "tweak", 32);
  return withScratch(room(32, 32, 32), false, (s) => {
    const tweaked = s.put(tweakedX);
    const key = s.put(xOnlyPublicKey);
    const t = s.put(tweak);
    return check(M._tk_xonly_tweak_add_check(tweaked, oddY ? 1 : 0, key, t)) === 1;
  });
}

// Signs a message of any length with a secret key or a key pair; auxRand (32 bytes) as BIP 340 says,
// drawn from the host's source when absent.
export function schnorrSign(message, secretKeyOrPair, options = {}) {
  bytes(message, "message");
  const secretKey = bytes(
    secretKeyOrPair instanceof Uint8Array ? secretKeyOrPair : secretKeyOrPair.secretKey,
    "secret key",
    32,
  );
  const aux = optional(options.auxRand, "auxRand", 32);
  return withScratch(room(message.length, 32, 32, 64), true, (s) => {
    const msg = s.put(message);
    const sk = s.put(secretKey);
    const a = aux ? s.put(aux) : 0;
    const out = s.room(64);
    check(M._tk_schnorr_sign(msg, message.length, sk, a, out));
    return s.read(out, 64);
  });
}

export function schnorrVerify(signature, message, xOnlyPublicKey) {
  bytes(signature, "signature", 64);
  bytes(message, "message");
  bytes(xOnlyPublicKey, "x-only public key", 32);
  return withScratch(room(64, message.length, 32), false, (s) => {
    const sig = s.put(signature);
    const msg = s.put(message);
    const key = s.put(xOnlyPublicKey);
    return M._tk_schnorr_verify(sig, msg, message.length, key) === 1;
  });
}

// Verifies every {signature, message, publicKey} at once: valid when all are, and otherwise the index
// of the first that is not.
export function schnorrVerifyBatch(items) {
  let total = 0;
  for (const item of items) {
    bytes(item.signature, "signature", 64);
    bytes(item.publicKey, "x-only public key", 32);
    total += bytes(item.message, "message").length;
  }
  const n = items.length;
  return withScratch(room(4 * n, 4, 64 * n, 32 * n, total), false, (s) => {
    const lengths = s.room(4 * n);
    const first = s.room(4);
    const sigs = s.room(64 * n);
    const keys = s.room(32 * n);
    const msgs = s.room(total);
    const heap = M.HEAPU8;
    let at = msgs;
    items.forEach((item, i) => {
      heap.set(item.signature, sigs + 64 * i);
      heap.set(item.publicKey, keys + 32 * i);
      heap.set(item.message, at);
      at += item.message.length;
    });
    M.HEAPU32.set(
      items.map((item) => item.message.length),
      lengths >> 2,
    );
    const valid = M._tk_schnorr_verify_batch(n, sigs, msgs, lengths, keys, first) === 1;
    return { valid, firstInvalid: valid ? -1 : M.HEAPU32[first >> 2] };
  });
}

// Verifies each {signature, message, publicKey}: one boolean a signature, in order, as schnorrVerify
// answers, unlike schnorrVerifyBatch's one answer for all.
export function schnorrVerifyMany(items) {
  let total = 0;
  for (const item of items) {
    bytes(item.signature, "signature", 64);
    bytes(item.publicKey, "x-only public key", 32);
    total += bytes(item.message, "message").length;
  }
  const n = items.length;
  return withScratch(room(4 * n, n, 64 * n, 32 * n, total), false, (s) => {
    const lengths = s.room(4 * n);
    const valid = s.room(n);
    const sigs = s.room(64 * n);
    const keys = s.room(32 * n);
    const msgs = s.room(total);
    const heap = M.HEAPU8;
    let at = msgs;
    items.forEach((item, i) => {
      heap.set(item.signature, sigs + 64 * i);
      heap.set(item.publicKey, keys + 32 * i);
      heap.set(item.message, at);
      at += item.message.length;
    });
    M.HEAPU32.set(
      items.map((item) => item.message.length),
      lengths >> 2,
    );
    check(M._tk_schnorr_verify_many(n, sigs, msgs, lengths, keys, valid));
    return Array.from(s.read(valid, n), (v) => v === 1);
  });
}

// ECDH: the shared point's x (32 bytes), the shared point compressed (33) or its SHA-256 (32).

function ecdhForm(publicKey, secretKey, form) {
  publicKeyBytes(publicKey);
  bytes(secretKey, "secret key", 32);
  return withScratch(room(publicKey.length, 32, 64), true, (s) => {
    const pub = s.put(publicKey);
    const sk = s.put(secretKey);
    const out = s.room(64);
    return s.read(out, check(M._tk_ecdh(pub, publicKey.length, sk, form, out)));
  });
}

export const ecdh = (publicKey, secretKey) => ecdhForm(publicKey, secretKey, 0);
export const ecdhPoint = (publicKey, secretKey) => ecdhForm(publicKey, secretKey, 1);
export const ecdhHashed = (publicKey, secretKey) => ecdhForm(publicKey, secretKey, 2);

// ElligatorSwift (BIP 324): 64-byte encodings of public keys, and the key agreement over them.

export function ellSwiftCreate(secretKey, randomness) {
  bytes(secretKey, "secret key", 32);
  const r = optional(randomness, "randomness", 32);
  return withScratch(room(32, 32, 64), true, (s) => {
    const sk = s.put(secretKey);
    const rp = r ? s.put(r) : 0;
    const out = s.room(64);
    check(M._tk_ellswift_create(sk, rp, out));
    return s.read(out, 64);
  });
}

export function ellSwiftEncode(publicKey, randomness) {
  publicKeyBytes(publicKey);
  const r = optional(randomness, "randomness", 32);
  return withScratch(room(publicKey.length, 32, 64), false, (s) => {
    const pub = s.put(publicKey);
    const rp = r ? s.put(r) : 0;
    const out = s.room(64);
    check(M._tk_ellswift_encode(pub, publicKey.length, rp, out));
    return s.read(out, 64);
  });
}

export function ellSwiftDecode(encoding) {
  bytes(encoding, "encoding", 64);
  return withScratch(room(64, 32), false, (s) => {
    const e = s.put(encoding);
    const out = s.room(32);
    check(M._tk_ellswift_decode(e, out));
    return s.read(out, 32);
  });
}

// BIP 324's shared secret, for the side that opened the connection (initiator) or accepted it.
export function ellSwiftECDH(theirs, ours, secretKey, initiator) {
  bytes(theirs, "their encoding", 64);
  bytes(ours, "our encoding", 64);
  bytes(secretKey, "secret key", 32);
  return withScratch(room(64, 64, 32, 32), true, (s) => {
    const t = s.put(theirs);
    const o = s.put(ours);
    const sk = s.put(secretKey);
    const out = s.room(32);
    check(M._tk_ellswift_ecdh(t, o, sk, initiator ? 1 : 0, out));
    return s.read(out, 32);
  });
}

export function ellSwiftECDHXOnly(theirs, secretKey) {
  bytes(theirs, "their encoding", 64);
  bytes(secretKey, "secret key", 32);
  return withScratch(room(64, 32, 32), true, (s) => {
    const t = s.put(theirs);
    const sk = s.put(secretKey);
    const out = s.room(32);
    check(M._tk_ellswift_ecdh(t, 0, sk, 0, out));
    return s.read(out, 32);
  });
}

// Tweaks of secret and public keys: negation, and the addition or multiplication of a 32-byte scalar.

function secretKeyTweak(secretKey, op, tweak) {
  bytes(secretKey, "secret key", 32);
  if (op !== 0) bytes(tweak, "tweak", 32);
  return withScratch(room(32, 32, 32), true, (s) => {
    const sk = s.put(secretKey);
    const t = op !== 0 ? s.put(tweak) : 0;
    const out = s.room(32);
    check(M._tk_seckey_tweak(sk, op, t, out));
    return s.read(out, 32);
  });
}

function publicKeyTweak(publicKey, op, tweak, compressed) {
  publicKeyBytes(publicKey);
  if (op !== 0) bytes(tweak, "tweak", 32);
  return withScratch(room(publicKey.length, 32, PUB), false, (s) => {
    const pub = s.put(publicKey);
    const t = op !== 0 ? s.put(tweak) : 0;
    const out = s.room(PUB);
    return s.read(out, check(M._tk_pubkey_tweak(pub, publicKey.length, op, t, compressed ? 1 : 0, out)));
  });
}

export const secretKeyNegate = (secretKey) => secretKeyTweak(secretKey, 0);
export const secretKeyTweakAdd = (secretKey, tweak) => secretKeyTweak(secretKey, 1, tweak);
export const secretKeyTweakMul = (secretKey, tweak) => secretKeyTweak(secretKey, 2, tweak);
export const publicKeyNegate = (publicKey, compressed = true) => publicKeyTweak(publicKey, 0, null, compressed);
export const publicKeyTweakAdd = (publicKey, tweak, compressed = true) =>
  publicKeyTweak(publicKey, 1, tweak, compressed);
export const publicKeyTweakMul = (publicKey, tweak, compressed = true) =>
  publicKeyTweak(publicKey, 2, tweak, compressed);

// Key files: ECPrivateKey (RFC 5915) or PKCS #8 for secret keys, SubjectPublicKeyInfo for public keys,
// as DER bytes or PEM text (RFC 7468).

const KEY_FILE_MAX = 256;
const text = (b) => new TextDecoder().decode(b);
const fileBytes = (file, name) => (typeof file === "string" ? new TextEncoder().encode(file) : bytes(file, name));

function secretKeyExport(secretKey, format) {
  bytes(secretKey, "secret key", 32);
  return withScratch(room(32, KEY_FILE_MAX), true, (s) => {
    const sk = s.put(secretKey);
    const out = s.room(KEY_FILE_MAX);
    return s.read(out, check(M._tk_seckey_export(sk, format, out, KEY_FILE_MAX)));
  });
}

export const secretKeyToDER = (secretKey, { pkcs8 = false } = {}) => secretKeyExport(secretKey, pkcs8 ? 2 : 0);
export const secretKeyToPEM = (secretKey, { pkcs8 = false } = {}) =>
  text(secretKeyExport(secretKey, pkcs8 ? 3 : 1));

// The secret key of a key file in any of the four forms, DER bytes or PEM text.
export function secretKeyImport(file) {
  const input = fileBytes(file, "key file");
  return withScratch(room(input.length, 32), true, (s) => {
    const p = s.put(input);
    const out = s.room(32);
    check(M._tk_seckey_import(p, input.length, out));
    return s.read(out, 32);
  });
}

function publicKeyExport(publicKey, pem, compressed) {
  publicKeyBytes(publicKey);
  return withScratch(room(publicKey.length, KEY_FILE_MAX), false, (s) => {
    const pub = s.put(publicKey);
    const out = s.room(KEY_FILE_MAX);
    return s.read(
      out,
      check(M._tk_pubkey_export(pub, publicKey.length, pem ? 1 : 0, compressed ? 1 : 0, out, KEY_FILE_MAX)),
    );
  });
}

export const publicKeyToDER = (publicKey, compressed = true) => publicKeyExport(publicKey, false, compressed);
export const publicKeyToPEM = (publicKey, compressed = true) => text(publicKeyExport(publicKey, true, compressed));

export function publicKeyImport(file, compressed = true) {
  const input = fileBytes(file, "key file");
  return withScratch(room(input.length, PUB), false, (s) => {
    const p = s.put(input);
    const out = s.room(PUB);
    return s.read(out, check(M._tk_pubkey_import(p, input.length, compressed ? 1 : 0, out)));
  });
}
