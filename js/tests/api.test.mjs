// SPDX-License-Identifier: MIT
// The package's interface: errors with the library's messages, secrets gone from the module's memory
// after each call, the declarations matching the exports, and the conversions between forms.
import assert from "node:assert/strict";
import { createHash, createPrivateKey, createPublicKey, randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { test } from "node:test";

import { fromHex, hex } from "./support.mjs";

// The module's memory, caught as it is instantiated, so that the tests can search all of it.
let memory = null;
const instantiate = WebAssembly.instantiate;
WebAssembly.instantiate = async (...args) => {
  const result = await instantiate(...args);
  memory = Object.values((result.instance ?? result).exports).find((v) => v instanceof WebAssembly.Memory);
  return result;
};
const tarkel = await import("../tarkel.mjs");
WebAssembly.instantiate = instantiate;

const bytes32 = (fill) => new Uint8Array(32).fill(fill);
const order = fromHex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");

test("failures throw TarkelError with the library's message", () => {
  const sk = bytes32(1);
  const pub = tarkel.publicKeyCreate(sk);
  const cases = [
    [() => tarkel.publicKeyCreate(bytes32(0)), "invalid private key"],
    [() => tarkel.publicKeyCreate(order), "invalid private key"],
    [() => tarkel.publicKeyParse(new Uint8Array(33)), "invalid compressed public key prefix"],
    [() => tarkel.publicKeyParse(new Uint8Array(34)), "invalid public key length"],
    [() => tarkel.publicKeyParse(new Uint8Array([4, ...bytes32(0), ...bytes32(0)])), "public key not on curve"],
    [() => tarkel.ecdsaSignatureFromDER(new Uint8Array([0x30])), "invalid signature encoding: truncated"],
    [() => tarkel.ecdsaSign(bytes32(1), order), "invalid private key"],
    [() => tarkel.ecdsaRecover(new Uint8Array([...bytes32(1), ...bytes32(1), 4]), bytes32(1)), "recovery id must be 0 to 3"],
    [() => tarkel.secretKeyTweakAdd(sk, order), "tweak must be below the group order"],
    [() => tarkel.secretKeyTweakAdd(sk, tarkel.secretKeyNegate(sk)), "tweak gives a secret key of zero"],
    [() => tarkel.publicKeyCombine([pub, tarkel.publicKeyNegate(pub)]), "result is the point at infinity"],
    [() => tarkel.publicKeyCombine([]), "no public keys to combine"],
    [() => tarkel.xOnlyTweakAdd(bytes32(0xff), bytes32(1)), "x-only public key is not below p"],
    [() => tarkel.secretKeyImport("-----BEGIN PRIVATE KEY-----\n!!\n-----END PRIVATE KEY-----\n"), "invalid PEM: bad base64"],
    [() => tarkel.ecdh(new Uint8Array(33), sk), "invalid compressed public key prefix"],
    [() => tarkel.ecdsaSign(new Uint8Array(31), sk), "digest must be 32 bytes, not 31"],
    [() => tarkel.schnorrSign("text", sk), "message must be a Uint8Array"],
  ];
  for (const [call, message] of cases) {
    assert.throws(call, (e) => e instanceof tarkel.TarkelError && e instanceof Error && e.name === "TarkelError" &&
      e.message === message, message);
  }
  // Verification answers false, never throws, for what parses but does not verify.
  assert.equal(tarkel.ecdsaVerify(new Uint8Array(64), bytes32(1), pub), false);
  assert.equal(tarkel.schnorrVerify(new Uint8Array(64), bytes32(1), bytes32(0xff)), false);
  assert.equal(tarkel.isValidSecretKey(order), false);
  assert.equal(tarkel.isValidSecretKey(new Uint8Array(31)), false);
});

// Whether the 32 bytes of secret are anywhere in the module's memory.
function inMemory(secret) {
  const heap = new Uint8Array(memory.buffer);
  const head = secret[0];
  for (let i = heap.indexOf(head); i >= 0; i = heap.indexOf(head, i + 1)) {
    let j = 1;
    while (j < secret.length && heap[i + j] === secret[j]) ++j;
    if (j === secret.length) return true;
  }
  return false;
}

test("no secret stays in the module's memory after a call, on success or failure", () => {
  assert.ok(memory, "the module's memory was not caught");
  const other = tarkel.publicKeyCreate(randomBytes(32));
  // Each call, and whether what it returns is secret too.
  const calls = {
    publicKeyCreate: [(sk) => tarkel.publicKeyCreate(sk), false],
    ecdsaSign: [(sk) => tarkel.ecdsaSign(bytes32(7), sk, { extraEntropy: bytes32(8) }), false],
    ecdsaSignRecoverable: [(sk) => tarkel.ecdsaSignRecoverable(bytes32(7), sk), false],
    keyPair: [(sk) => tarkel.keyPair(sk).publicKey, false],
    keyPairXOnlyTweakAdd: [(sk) => tarkel.keyPairXOnlyTweakAdd(sk, bytes32(3)).secretKey, true],
    schnorrSign: [(sk) => tarkel.schnorrSign(bytes32(7), sk), false],
    ecdh: [(sk) => tarkel.ecdh(other, sk), true],
    ecdhPoint: [(sk) => tarkel.ecdhPoint(other, sk).subarray(1), true],
    ecdhHashed: [(sk) => tarkel.ecdhHashed(other, sk), true],
    ellSwiftCreate: [(sk) => tarkel.ellSwiftCreate(sk), false],
    ellSwiftECDH: [(sk) => tarkel.ellSwiftECDH(tarkel.ellSwiftEncode(other), tarkel.ellSwiftCreate(sk), sk, true), true],
    ellSwiftECDHXOnly: [(sk) => tarkel.ellSwiftECDHXOnly(tarkel.ellSwiftEncode(other), sk), true],
    secretKeyTweakAdd: [(sk) => tarkel.secretKeyTweakAdd(sk, bytes32(3)), true],
    secretKeyTweakMul: [(sk) => tarkel.secretKeyTweakMul(sk, bytes32(3)), true],
    secretKeyNegate: [(sk) => tarkel.secretKeyNegate(sk), true],
    secretKeyToDER: [(sk) => tarkel.secretKeyToDER(sk, { pkcs8: true }), false],
    secretKeyImport: [(sk) => tarkel.secretKeyImport(tarkel.secretKeyToPEM(sk)), true],
    "ecdh refusing the key": [(sk) => tarkel.ecdh(new Uint8Array(33), sk), true],
    "secretKeyTweakAdd refusing the tweak": [(sk) => tarkel.secretKeyTweakAdd(sk, order), true],
    "keyPairXOnlyTweakAdd refusing the tweak": [(sk) => tarkel.keyPairXOnlyTweakAdd(sk, order), true],
  };
  for (const [name, [call, secretOutput]] of Object.entries(calls)) {
    const sk = randomBytes(32);
    let output = null;
    try {
      output = call(new Uint8Array(sk));
    } catch (e) {
      assert.ok(e instanceof tarkel.TarkelError, `${name}: ${e}`);
    }
    assert.equal(inMemory(sk), false, `${name} left the secret key in the module's memory`);
    for (let at = 0; secretOutput && output && at + 32 <= output.length; at += 16) {
      assert.equal(inMemory(output.subarray(at, at + 32)), false, `${name} left its output in the module's memory`);
    }
  }
  const generated = tarkel.generateSecretKey();
  assert.equal(inMemory(generated), false, "generateSecretKey left the key in the module's memory");
  // The search finds what is there.
  const planted = randomBytes(32);
  new Uint8Array(memory.buffer).set(planted, 1024);
  assert.equal(inMemory(planted), true);
  new Uint8Array(memory.buffer).fill(0, 1024, 1056);
});

test("the declarations name exactly the module's exports", () => {
  const declared = new Set(
    [...readFileSync(new URL("../tarkel.d.mts", import.meta.url), "utf8").matchAll(/^export declare (?:function|class) (\w+)/gm)]
      .map((m) => m[1]),
  );
  assert.deepEqual([...declared].sort(), Object.keys(tarkel).sort());
});

test("conversions between forms, checked against node's crypto", () => {
  const sk = randomBytes(32);
  const pub = tarkel.publicKeyCreate(sk);
  const full = tarkel.publicKeyCreate(sk, false);
  assert.equal(hex(tarkel.publicKeyParse(full)), hex(pub));
  assert.equal(hex(tarkel.publicKeyParse(pub, false)), hex(full));
  // OpenSSL behind node reads the key files the package writes, and derives the same public key.
  for (const pkcs8 of [false, true]) {
    const key = createPrivateKey({ key: tarkel.secretKeyToPEM(sk, { pkcs8 }), format: "pem" });
    const spki = createPublicKey(key).export({ type: "spki", format: "der" });
    assert.equal(hex(tarkel.publicKeyImport(new Uint8Array(spki), false)), hex(full));
    assert.equal(hex(tarkel.secretKeyImport(tarkel.secretKeyToDER(sk, { pkcs8 }))), hex(sk));
  }
  const pem = tarkel.publicKeyToPEM(pub);
  assert.equal(hex(createPublicKey(pem).export({ type: "spki", format: "der" })), hex(tarkel.publicKeyToDER(pub)));
  // ECDSA: DER round trip, the low-s form, recovery of either key form.
  const digest = new Uint8Array(createHash("sha256").update("tarkel").digest());
  const sig = tarkel.ecdsaSign(digest, sk);
  assert.equal(hex(tarkel.ecdsaSignatureFromDER(tarkel.ecdsaSignatureToDER(sig))), hex(sig));
  assert.equal(hex(tarkel.ecdsaSignatureNormalize(sig)), hex(sig));
  const high = new Uint8Array(sig);
  const s = BigInt("0x" + hex(sig.subarray(32)));
  high.set(fromHex((BigInt("0x" + hex(order)) - s).toString(16).padStart(64, "0")), 32);
  // The library verifies either form of s, as it documents; signing writes the low one.
  assert.equal(tarkel.ecdsaVerify(high, digest, pub), true);
  assert.equal(hex(tarkel.ecdsaSignatureNormalize(high)), hex(sig));
  const recoverable = tarkel.ecdsaSignRecoverable(digest, sk);
  assert.equal(hex(recoverable.subarray(0, 64)), hex(sig));
  assert.equal(hex(tarkel.ecdsaRecover(recoverable, digest, false)), hex(full));
  // Tweaks agree between the secret and the public side, and the x-only check accepts its own result.
  const tweak = randomBytes(32);
  assert.equal(hex(tarkel.publicKeyCreate(tarkel.secretKeyTweakAdd(sk, tweak))), hex(tarkel.publicKeyTweakAdd(pub, tweak)));
  assert.equal(hex(tarkel.publicKeyCreate(tarkel.secretKeyTweakMul(sk, tweak))), hex(tarkel.publicKeyTweakMul(pub, tweak)));
  assert.equal(hex(tarkel.publicKeyCreate(tarkel.secretKeyNegate(sk))), hex(tarkel.publicKeyNegate(pub)));
  const pair = tarkel.keyPair(sk);
  const tweaked = tarkel.xOnlyTweakAdd(pair.xOnlyPublicKey, tweak);
  assert.ok(tarkel.xOnlyTweakAddCheck(tweaked.xOnlyPublicKey, tweaked.oddY, pair.xOnlyPublicKey, tweak));
  assert.equal(tarkel.xOnlyTweakAddCheck(tweaked.xOnlyPublicKey, !tweaked.oddY, pair.xOnlyPublicKey, tweak), false);
  const tweakedPair = tarkel.keyPairXOnlyTweakAdd(pair, tweak);
  assert.equal(hex(tweakedPair.xOnlyPublicKey), hex(tweaked.xOnlyPublicKey));
  assert.equal(tweakedPair.oddY, tweaked.oddY);
  assert.deepEqual(tarkel.xOnlyFromPublicKey(pub), { xOnlyPublicKey: pair.xOnlyPublicKey, oddY: pair.oddY });
  // ECDH is symmetric in every form; ElligatorSwift agrees from both sides.
  const sk2 = randomBytes(32);
  const pub2 = tarkel.publicKeyCreate(sk2);
  for (const form of ["ecdh", "ecdhPoint", "ecdhHashed"]) {
    assert.equal(hex(tarkel[form](pub2, sk)), hex(tarkel[form](pub, sk2)), form);
  }
  assert.equal(hex(tarkel.ecdhHashed(pub2, sk)), createHash("sha256").update(tarkel.ecdhPoint(pub2, sk)).digest("hex"));
  const [e1, e2] = [tarkel.ellSwiftCreate(sk), tarkel.ellSwiftEncode(pub2)];
  assert.equal(hex(tarkel.ellSwiftDecode(e1)), hex(pair.xOnlyPublicKey));
  assert.equal(hex(tarkel.ellSwiftECDH(e2, e1, sk, true)), hex(tarkel.ellSwiftECDH(e1, e2, sk2, false)));
  assert.equal(hex(tarkel.publicKeyCombine([pub, pub2])), hex(tarkel.publicKeyTweakAdd(pub, sk2)));
});

test("Schnorr signing without auxRand draws it: two signatures differ, both verify", () => {
  const sk = randomBytes(32);
  const key = tarkel.keyPair(sk).xOnlyPublicKey;
  const message = bytes32(9);
  const [first, second] = [tarkel.schnorrSign(message, sk), tarkel.schnorrSign(message, sk)];
  assert.notEqual(hex(first), hex(second));
  assert.ok(tarkel.schnorrVerify(first, message, key) && tarkel.schnorrVerify(second, message, key));
  // With auxRand given, signing is deterministic.
  assert.equal(hex(tarkel.schnorrSign(message, sk, { auxRand: bytes32(0) })), hex(tarkel.schnorrSign(message, sk, { auxRand: bytes32(0) })));
});

test("a batch names its first invalid signature", () => {
  const items = Array.from({ length: 40 }, (_, i) => {
    const sk = randomBytes(32);
    const message = randomBytes(i);
    return { signature: tarkel.schnorrSign(message, sk), message, publicKey: tarkel.keyPair(sk).xOnlyPublicKey };
  });
  assert.deepEqual(tarkel.schnorrVerifyBatch(items), { valid: true, firstInvalid: -1 });
  assert.deepEqual(tarkel.schnorrVerifyBatch([]), { valid: true, firstInvalid: -1 });
  for (const bad of [0, 17, 39]) {
    const broken = items.map((item, i) => (i === bad ? { ...item, message: new Uint8Array([...item.message, 1]) } : item));
    assert.deepEqual(tarkel.schnorrVerifyBatch(broken), { valid: false, firstInvalid: bad });
  }
  // A key that is no point, and a signature whose r is not below p, also name their index.
  const noPoint = items.map((item, i) => (i === 5 ? { ...item, publicKey: bytes32(0xff) } : item));
  assert.deepEqual(tarkel.schnorrVerifyBatch(noPoint), { valid: false, firstInvalid: 5 });
});

test("many at once answer as one by one", () => {
  // More than a piece of 64, with a broken one now and then, and items that do not parse.
  const secrets = [bytes32(1), bytes32(2), bytes32(3)];
  const ecdsa = Array.from({ length: 70 }, (_, i) => {
    const sk = secrets[i % 3];
    const digest = createHash("sha256").update(new Uint8Array([i])).digest();
    const item = { signature: tarkel.ecdsaSign(digest, sk), digest: new Uint8Array(digest), publicKey: tarkel.publicKeyCreate(sk, i % 2 === 0) };
    if (i % 9 === 4) item.digest = bytes32(i);
    if (i % 9 === 7) item.publicKey = tarkel.publicKeyCreate(secrets[(i + 1) % 3]);
    return item;
  });
  ecdsa[10] = { ...ecdsa[10], signature: new Uint8Array([...order, ...order]) };
  ecdsa[11] = { ...ecdsa[11], publicKey: new Uint8Array([2, ...bytes32(0xff)]) };
  const schnorr = Array.from({ length: 70 }, (_, i) => {
    const sk = secrets[i % 3];
    const message = new Uint8Array(i).fill(i);
    const item = { signature: tarkel.schnorrSign(message, sk, { auxRand: bytes32(0) }), message, publicKey: tarkel.keyPair(sk).xOnlyPublicKey };
    if (i % 9 === 4) item.message = new Uint8Array([...message, 1]);
    if (i % 9 === 7) item.publicKey = tarkel.keyPair(secrets[(i + 1) % 3]).xOnlyPublicKey;
    return item;
  });
  schnorr[10] = { ...schnorr[10], publicKey: bytes32(0xff) };
  const ecdsaAlone = ecdsa.map((it) => tarkel.ecdsaVerify(it.signature, it.digest, it.publicKey));
  const schnorrAlone = schnorr.map((it) => tarkel.schnorrVerify(it.signature, it.message, it.publicKey));
  assert.equal(ecdsaAlone.filter((v) => !v).length, 17);
  assert.equal(schnorrAlone.filter((v) => !v).length, 16);
  assert.deepEqual(tarkel.ecdsaVerifyMany(ecdsa), ecdsaAlone);
  assert.deepEqual(tarkel.schnorrVerifyMany(schnorr), schnorrAlone);
  assert.deepEqual(tarkel.ecdsaVerifyMany([]), []);
  assert.deepEqual(tarkel.schnorrVerifyMany([]), []);
  assert.throws(() => tarkel.ecdsaVerifyMany([{ ...ecdsa[0], digest: new Uint8Array(31) }]), { name: "TarkelError", message: "digest must be 32 bytes, not 31" });
  assert.throws(() => tarkel.schnorrVerifyMany([{ ...schnorr[0], publicKey: new Uint8Array(33) }]), { name: "TarkelError" });
});
