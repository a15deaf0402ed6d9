// SPDX-License-Identifier: MIT
// The checks in a module worker, with the package imported by a relative URL.
import "./random_counter.mjs";
import * as t from "../../tarkel.mjs";
import { runChecks } from "./checks.mjs";

postMessage(await runChecks(t, "worker"));
