// SPDX-License-Identifier: MIT
// Compiled by tsc --noEmit (the CI step): the declarations in use as a TypeScript user writes them.
import * as tarkel from "../tarkel.mjs";

const secretKey: Uint8Array = tarkel.generateSecretKey();
const digest = new Uint8Array(32);
const publicKey: Uint8Array = tarkel.publicKeyCreate(secretKey, false);
const signature: Uint8Array = tarkel.ecdsaSign(digest, secretKey, { extraEntropy: new Uint8Array(32) });
const valid: boolean = tarkel.ecdsaVerify(signature, digest, publicKey);
const pair: tarkel.KeyPair = tarkel.keyPair(secretKey);
const schnorr = tarkel.schnorrSign(digest, pair, { auxRand: new Uint8Array(32) });
const verdict: tarkel.BatchVerdict = tarkel.schnorrVerifyBatch([{ signature: schnorr, message: digest, publicKey: pair.xOnlyPublicKey }]);
const each: boolean[] = tarkel.schnorrVerifyMany([{ signature: schnorr, message: digest, publicKey: pair.xOnlyPublicKey }]);
const eachECDSA: boolean[] = tarkel.ecdsaVerifyMany([{ signature, digest, publicKey }]);
const pem: string = tarkel.secretKeyToPEM(secretKey, { pkcs8: true });
const imported: Uint8Array = tarkel.secretKeyImport(pem);
const shared: Uint8Array = tarkel.ellSwiftECDH(new Uint8Array(64), new Uint8Array(64), secretKey, true);
try {
  tarkel.publicKeyParse(new Uint8Array(33));
} catch (e) {
  if (e instanceof tarkel.TarkelError) console.log(e.message, valid, verdict.firstInvalid, each, eachECDSA, imported, shared);
}
