// SPDX-License-Identifier: MIT
// Types of tarkel.mjs. Public keys are serialized points: 33 bytes compressed, 65 uncompressed; every
// function that returns one returns it compressed unless `compressed` is false.

/** A failure of the library, carrying its message; bad arguments (types, lengths) throw it too. */
export declare class TarkelError extends Error {
  constructor(message: string);
}

/** A BIP 340 key pair: the secret key, its public key compressed, the x-only key and its y's parity. */
export interface KeyPair {
  secretKey: Uint8Array;
  publicKey: Uint8Array;
  xOnlyPublicKey: Uint8Array;
  oddY: boolean;
}

/** An x-only public key (32 bytes) and the parity of the y of the point it was taken from. */
export interface XOnlyResult {
  xOnlyPublicKey: Uint8Array;
  oddY: boolean;
}

export interface SchnorrBatchItem {
  signature: Uint8Array;
  message: Uint8Array;
  /** The x-only public key, 32 bytes. */
  publicKey: Uint8Array;
}

export interface ECDSAVerifyItem {
  /** The signature r || s, 64 bytes. */
  signature: Uint8Array;
  /** The digest it signs, 32 bytes. */
  digest: Uint8Array;
  /** The public key, 33 or 65 bytes. */
  publicKey: Uint8Array;
}

export interface BatchVerdict {
  valid: boolean;
  /** The index of the first item that does not verify, -1 when all do. */
  firstInvalid: number;
}

// Keys.
export declare function generateSecretKey(): Uint8Array;
export declare function isValidSecretKey(secretKey: Uint8Array): boolean;
export declare function publicKeyCreate(secretKey: Uint8Array, compressed?: boolean): Uint8Array;
export declare function publicKeyParse(publicKey: Uint8Array, compressed?: boolean): Uint8Array;
export declare function publicKeyCombine(publicKeys: readonly Uint8Array[], compressed?: boolean): Uint8Array;

// ECDSA: signatures of 64 bytes r || s; recoverable ones of 65, r || s || recovery id.
/** RFC 6979 signing of a 32-byte digest, in the low-s form; extraEntropy (32 bytes) is mixed into the nonce. */
export declare function ecdsaSign(digest: Uint8Array, secretKey: Uint8Array, options?: { extraEntropy?: Uint8Array }): Uint8Array;
export declare function ecdsaVerify(signature: Uint8Array, digest: Uint8Array, publicKey: Uint8Array): boolean;
/** Whether each signature verifies, one boolean an item, in order, as ecdsaVerify answers. */
export declare function ecdsaVerifyMany(items: readonly ECDSAVerifyItem[]): boolean[];
export declare function ecdsaSignatureFromDER(der: Uint8Array): Uint8Array;
export declare function ecdsaSignatureToDER(signature: Uint8Array): Uint8Array;
export declare function ecdsaSignatureNormalize(signature: Uint8Array): Uint8Array;
export declare function ecdsaSignRecoverable(digest: Uint8Array, secretKey: Uint8Array, options?: { extraEntropy?: Uint8Array }): Uint8Array;
export declare function ecdsaRecover(signature: Uint8Array, digest: Uint8Array, compressed?: boolean): Uint8Array;

// BIP 340.
export declare function keyPair(secretKey: Uint8Array): KeyPair;
export declare function keyPairXOnlyTweakAdd(pair: KeyPair | Uint8Array, tweak: Uint8Array): KeyPair;
export declare function xOnlyFromPublicKey(publicKey: Uint8Array): XOnlyResult;
export declare function xOnlyTweakAdd(xOnlyPublicKey: Uint8Array, tweak: Uint8Array): XOnlyResult;
export declare function xOnlyTweakAddCheck(tweakedX: Uint8Array, oddY: boolean, xOnlyPublicKey: Uint8Array, tweak: Uint8Array): boolean;
/** BIP 340 signing; auxRand (32 bytes) is drawn from the host's random source when absent. */
export declare function schnorrSign(message: Uint8Array, secretKeyOrPair: Uint8Array | KeyPair, options?: { auxRand?: Uint8Array }): Uint8Array;
export declare function schnorrVerify(signature: Uint8Array, message: Uint8Array, xOnlyPublicKey: Uint8Array): boolean;
export declare function schnorrVerifyBatch(items: readonly SchnorrBatchItem[]): BatchVerdict;
/** Whether each signature verifies, one boolean an item, in order, as schnorrVerify answers. */
export declare function schnorrVerifyMany(items: readonly SchnorrBatchItem[]): boolean[];

// ECDH: the shared x (32 bytes), the shared point compressed (33), its SHA-256 (32).
export declare function ecdh(publicKey: Uint8Array, secretKey: Uint8Array): Uint8Array;
export declare function ecdhPoint(publicKey: Uint8Array, secretKey: Uint8Array): Uint8Array;
export declare function ecdhHashed(publicKey: Uint8Array, secretKey: Uint8Array): Uint8Array;

// ElligatorSwift (BIP 324): 64-byte encodings; randomness of 32 bytes, drawn when absent.
export declare function ellSwiftCreate(secretKey: Uint8Array, randomness?: Uint8Array): Uint8Array;
export declare function ellSwiftEncode(publicKey: Uint8Array, randomness?: Uint8Array): Uint8Array;
export declare function ellSwiftDecode(encoding: Uint8Array): Uint8Array;
export declare function ellSwiftECDH(theirs: Uint8Array, ours: Uint8Array, secretKey: Uint8Array, initiator: boolean): Uint8Array;
export declare function ellSwiftECDHXOnly(theirs: Uint8Array, secretKey: Uint8Array): Uint8Array;

// Tweaks: tweaks are 32-byte big-endian scalars below the group order.
export declare function secretKeyNegate(secretKey: Uint8Array): Uint8Array;
export declare function secretKeyTweakAdd(secretKey: Uint8Array, tweak: Uint8Array): Uint8Array;
export declare function secretKeyTweakMul(secretKey: Uint8Array, tweak: Uint8Array): Uint8Array;
export declare function publicKeyNegate(publicKey: Uint8Array, compressed?: boolean): Uint8Array;
export declare function publicKeyTweakAdd(publicKey: Uint8Array, tweak: Uint8Array, compressed?: boolean): Uint8Array;
export declare function publicKeyTweakMul(publicKey: Uint8Array, tweak: Uint8Array, compressed?: boolean): Uint8Array;

// Key files: DER as bytes, PEM as text; imports take either.
export declare function secretKeyToDER(secretKey: Uint8Array, options?: { pkcs8?: boolean }): Uint8Array;
export declare function secretKeyToPEM(secretKey: Uint8Array, options?: { pkcs8?: boolean }): string;
export declare function secretKeyImport(file: Uint8Array | string): Uint8Array;
export declare function publicKeyToDER(publicKey: Uint8Array, compressed?: boolean): Uint8Array;
export declare function publicKeyToPEM(publicKey: Uint8Array, compressed?: boolean): string;
export declare function publicKeyImport(file: Uint8Array | string, compressed?: boolean): Uint8Array;
