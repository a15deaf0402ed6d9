// SPDX-License-Identifier: MIT
// The entry that run.py bundles with esbuild for the browser, the package resolved by its name through
// its package.json, as an application's bundler does; bundled.html loads the bundle.
import "./random_counter.mjs";
import * as t from "tarkel";
import { report, runChecks } from "./checks.mjs";

report([await runChecks(t, "bundle")]);
