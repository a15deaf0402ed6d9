// SPDX-License-Identifier: MIT
// The module runs as an ES module under node, where require and __dirname are not defined.
import { createRequire } from "node:module";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
const require = createRequire(import.meta.url);
const __dirname = dirname(fileURLToPath(import.meta.url));
