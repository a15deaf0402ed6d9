// SPDX-License-Identifier: MIT
// What the npm package's tests share: hex, the repository's vector files and a CSV reader.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

export const dataDir = fileURLToPath(new URL("../../tests/data/", import.meta.url));

export const hex = (bytes) => Buffer.from(bytes).toString("hex");
export const fromHex = (text) => new Uint8Array(Buffer.from(text, "hex"));

export function readJson(name) {
  return JSON.parse(readFileSync(dataDir + name, "utf8"));
}

// Rows of a CSV file without quoted fields, as objects keyed by the header's names.
export function readCsv(name) {
  const [header, ...rows] = readFileSync(dataDir + name, "utf8").trim().split(/\r?\n/);
  const names = header.split(",");
  return rows.map((row) => {
    const cells = row.split(",");
    return Object.fromEntries(names.map((n, i) => [n, cells[i] ?? ""]));
  });
}
