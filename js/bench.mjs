// SPDX-License-Identifier: MIT
// Speed of the package under node, each against its goal: node js/bench.mjs (pinned to a core:
// taskset -c 0 node js/bench.mjs).
import { createHash } from "node:crypto";
import * as tarkel from "./tarkel.mjs";

const goals = [
  ["ECDSA verification", 150],
  ["ECDSA signing", 80],
  ["Schnorr verification", 158],
  ["Schnorr batch of 1,024, a signature", 50],
];

// The median of runs of a loop, in microseconds a call, after a second of calls that lets node compile
// the module's hot functions with its optimizing tier.
function measure(calls, body) {
  for (const until = Date.now() + 1000; Date.now() < until; ) for (let i = 0; i < calls / 10; ++i) body(i);
  const runs = [];
  for (let run = 0; run < 7; ++run) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < calls; ++i) body(i);
    runs.push(Number(process.hrtime.bigint() - start) / 1e3 / calls);
  }
  runs.sort((a, b) => a - b);
  return runs[3];
}

const sha256 = (s) => new Uint8Array(createHash("sha256").update(s).digest());
const keys = Array.from({ length: 64 }, (_, i) => sha256(`key ${i}`));
const digests = keys.map((_, i) => sha256(`message ${i}`));
const pubs = keys.map((k) => tarkel.publicKeyCreate(k));
const ecdsa = keys.map((k, i) => tarkel.ecdsaSign(digests[i], k));
const pairs = keys.map((k) => tarkel.keyPair(k));
const schnorr = keys.map((k, i) => tarkel.schnorrSign(digests[i], k));
const batch = Array.from({ length: 1024 }, (_, i) => ({
  signature: schnorr[i % 64],
  message: digests[i % 64],
  publicKey: pairs[i % 64].xOnlyPublicKey,
}));

const results = [
  measure(2000, (i) => tarkel.ecdsaVerify(ecdsa[i & 63], digests[i & 63], pubs[i & 63])),
  measure(2000, (i) => tarkel.ecdsaSign(digests[i & 63], keys[i & 63])),
  measure(2000, (i) => tarkel.schnorrVerify(schnorr[i & 63], digests[i & 63], pairs[i & 63].xOnlyPublicKey)),
  measure(10, () => {
    if (!tarkel.schnorrVerifyBatch(batch).valid) throw new Error("the batch did not verify");
  }) / batch.length,
];

console.log("operation                              us     goal   met");
goals.forEach(([name, goal], i) => {
  const us = results[i];
  console.log(`${name.padEnd(36)} ${us.toFixed(1).padStart(7)} ${String(goal).padStart(7)}   ${us <= goal ? "yes" : "no"}`);
});
