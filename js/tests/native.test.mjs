// SPDX-License-Identifier: MIT
// Random cases against the native build: the same keys, signatures and shared secrets byte for byte.
// TARKEL_NATIVE_CASES names the JSON that the native tarkel_js_cases wrote (the CI step writes it).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

import * as tarkel from "../tarkel.mjs";
import { fromHex, hex } from "./support.mjs";

const path = process.env.TARKEL_NATIVE_CASES;

test("random cases: every output as the native build's", { skip: !path && "TARKEL_NATIVE_CASES is not set" }, (t) => {
  const cases = JSON.parse(readFileSync(path, "utf8"));
  assert.ok(cases.length > 0);
  const agreed = {};
  for (const c of cases) {
    const sk = fromHex(c.secretKey);
    const other = fromHex(c.otherSecretKey);
    const digest = fromHex(c.digest);
    const message = fromHex(c.message);
    const tweak = fromHex(c.tweak);
    const pub = tarkel.publicKeyCreate(sk);
    const pair = tarkel.keyPair(sk);
    const otherPub = tarkel.publicKeyCreate(other);
    const ours = tarkel.ellSwiftCreate(sk, fromHex(c.randomness));
    const theirs = tarkel.ellSwiftCreate(other, fromHex(c.randomness));
    const outputs = {
      publicKey: pub,
      publicKeyUncompressed: tarkel.publicKeyCreate(sk, false),
      otherPublicKey: otherPub,
      ecdsa: tarkel.ecdsaSign(digest, sk),
      ecdsaExtra: tarkel.ecdsaSign(digest, sk, { extraEntropy: fromHex(c.extraEntropy) }),
      ecdsaDER: tarkel.ecdsaSignatureToDER(tarkel.ecdsaSign(digest, sk)),
      ecdsaRecoverable: tarkel.ecdsaSignRecoverable(digest, sk),
      xOnlyPublicKey: pair.xOnlyPublicKey,
      schnorr: tarkel.schnorrSign(message, pair, { auxRand: fromHex(c.auxRand) }),
      ecdh: tarkel.ecdh(otherPub, sk),
      ecdhPoint: tarkel.ecdhPoint(otherPub, sk),
      ecdhHashed: tarkel.ecdhHashed(otherPub, sk),
      ellSwift: ours,
      otherEllSwift: theirs,
      ellSwiftECDH: tarkel.ellSwiftECDH(theirs, ours, sk, true),
      secretKeyTweakAdd: tarkel.secretKeyTweakAdd(sk, tweak),
      secretKeyTweakMul: tarkel.secretKeyTweakMul(sk, tweak),
      publicKeyTweakAdd: tarkel.publicKeyTweakAdd(pub, tweak),
      publicKeyTweakMul: tarkel.publicKeyTweakMul(pub, tweak),
      xOnlyTweakAdd: tarkel.xOnlyTweakAdd(pair.xOnlyPublicKey, tweak).xOnlyPublicKey,
      xOnlyTweakAddOddY: new Uint8Array([tarkel.xOnlyTweakAdd(pair.xOnlyPublicKey, tweak).oddY ? 1 : 0]),
      secretKeyDER: tarkel.secretKeyToDER(sk),
      secretKeyPKCS8DER: tarkel.secretKeyToDER(sk, { pkcs8: true }),
      publicKeyDER: tarkel.publicKeyToDER(pub, false),
    };
    for (const [name, got] of Object.entries(outputs)) {
      const want = name === "xOnlyTweakAddOddY" ? `0${c[name]}` : c[name];
      assert.equal(hex(got), want, `${name} of secret key ${c.secretKey}`);
      agreed[name] = (agreed[name] ?? 0) + 1;
    }
    // What the native build signed verifies here, and recovers its key.
    assert.ok(tarkel.ecdsaVerify(fromHex(c.ecdsa), digest, pub));
    assert.ok(tarkel.schnorrVerify(fromHex(c.schnorr), message, pair.xOnlyPublicKey));
    assert.equal(hex(tarkel.ecdsaRecover(fromHex(c.ecdsaRecoverable), digest)), c.publicKey);
    agreed.verified = (agreed.verified ?? 0) + 1;
  }
  const total = Object.values(agreed).reduce((a, b) => a + b, 0);
  t.diagnostic(`${cases.length} cases, ${Object.keys(agreed).length} outputs each: ${total} agreements, 0 differences`);
});
