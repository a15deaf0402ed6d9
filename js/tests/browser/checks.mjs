// SPDX-License-Identifier: MIT
// The checks of the package in a browser, run by the pages and the worker beside this file against
// the repository's vector files and rfc6979.json (made by Debian's ecdsa package): each is a function
// that throws when it fails.

const hex = (bytes) => Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
const fromHex = (text) => Uint8Array.from(text.match(/../g) ?? [], (h) => parseInt(h, 16));

async function fetchData(path) {
  const response = await fetch(new URL(path, import.meta.url));
  if (!response.ok) throw new Error(`${path}: HTTP ${response.status}`);
  return response;
}

// Rows of a CSV file without quoted fields, as objects keyed by the header's names.
async function readCsv(path) {
  const [header, ...rows] = (await (await fetchData(path)).text()).trim().split(/\r?\n/);
  const names = header.split(",");
  return rows.map((row) => {
    const cells = row.split(",");
    return Object.fromEntries(names.map((n, i) => [n, cells[i] ?? ""]));
  });
}

function expect(condition, what) {
  if (!condition) throw new Error(what);
}

function expectEqual(actual, expected, what) {
  if (actual !== expected) throw new Error(`${what}: ${actual}, not ${expected}`);
}

export function checks(t) {
  return {
    "secret key 1 gives the generator": () => {
      const one = new Uint8Array(32);
      one[31] = 1;
      expectEqual(hex(t.publicKeyCreate(one)), "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798",
                  "public key");
    },
    "RFC 6979 signatures as the ecdsa package makes them, verified": async () => {
      const cases = await (await fetchData("./rfc6979.json")).json();
      expect(cases.length > 0, "no cases");
      for (const c of cases) {
        const [sk, digest, publicKey] = [fromHex(c.secretKey), fromHex(c.digest), fromHex(c.publicKey)];
        expectEqual(hex(t.publicKeyCreate(sk)), c.publicKey, `${c.message}: public key`);
        const signature = t.ecdsaSign(digest, sk);
        expectEqual(hex(signature), c.signature, `${c.message}: signature`);
        expect(t.ecdsaVerify(signature, digest, publicKey), `${c.message}: not verified`);
        digest[31] ^= 1;
        expect(!t.ecdsaVerify(signature, digest, publicKey), `${c.message}: verified for another digest`);
      }
    },
    "BIP 340 vectors: signing and verification": async () => {
      const rows = await readCsv("../../../tests/data/schnorr-x-only.csv");
      expect(rows.length >= 15, "too few vectors");
      for (const row of rows) {
        const [key, message, signature] = [fromHex(row["public key"]), fromHex(row.message), fromHex(row.signature)];
        if (row["secret key"]) {
          const signed = t.schnorrSign(message, fromHex(row["secret key"]), { auxRand: fromHex(row.aux_rand) });
          expectEqual(hex(signed), row.signature.toLowerCase(), `vector ${row.index}: signature`);
        }
        expectEqual(t.schnorrVerify(signature, message, key), row["verification result"] === "TRUE",
                    `vector ${row.index} (${row.comment}): verdict`);
      }
    },
    "ECDH: two keys agree, a third does not, and Wycheproof's valid cases": async () => {
      const [a, b, c] = [t.generateSecretKey(), t.generateSecretKey(), t.generateSecretKey()];
      const ab = hex(t.ecdh(t.publicKeyCreate(b), a));
      expectEqual(hex(t.ecdh(t.publicKeyCreate(a), b)), ab, "shared x");
      expect(hex(t.ecdh(t.publicKeyCreate(c), a)) !== ab, "a third key shares it");
      const data = await (await fetchData("../../../tests/data/wycheproof/ecdh_curve_test.json")).json();
      let valid = 0;
      for (const group of data.testGroups) {
        for (const k of group.tests.filter((test) => test.result === "valid")) {
          const secretKey = fromHex(k.private.slice(-64).padStart(64, "0"));
          expectEqual(hex(t.ecdh(t.publicKeyImport(fromHex(k.public), false), secretKey)), k.shared, `case ${k.tcId}`);
          valid += 1;
        }
      }
      expect(valid > 0, "no valid case");
    },
    "a random key from crypto.getRandomValues": () => {
      const before = globalThis.randomValuesCalls;
      const [first, second] = [t.generateSecretKey(), t.generateSecretKey()];
      expect(globalThis.randomValuesCalls > before, "crypto.getRandomValues was not called");
      expect(first.length === 32 && t.isValidSecretKey(first), "not a valid secret key");
      expect(hex(first) !== hex(second), "the same key twice");
    },
    "failures throw TarkelError": () => {
      try {
        t.publicKeyCreate(new Uint8Array(32));
      } catch (e) {
        expect(e instanceof t.TarkelError, `threw ${e}`);
        return;
      }
      throw new Error("the zero key was taken");
    },
  };
}

// Runs every check; the names of the failed ones come with their errors.
export async function runChecks(t, where) {
  const failures = [];
  let passed = 0;
  for (const [name, check] of Object.entries(checks(t))) {
    try {
      await check();
      passed += 1;
    } catch (e) {
      failures.push(`${where}: ${name}: ${e?.message ?? e}`);
    }
  }
  return { passed, failures };
}

// Writes the outcome into the page, where the test reads it from the dumped DOM, then tells the test's
// server, which lets the page's load end (run.py); served otherwise, the page ignores that answer.
export function report(results) {
  const passed = results.reduce((sum, r) => sum + r.passed, 0);
  const failures = results.flatMap((r) => r.failures);
  document.getElementById("failures").textContent = failures.join("\n");
  document.getElementById("result").textContent = `${passed} passed, ${failures.length} failed`;
  fetch("/reported", { method: "POST" }).catch(() => {});
}
