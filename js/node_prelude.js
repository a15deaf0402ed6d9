// SPDX-License-Identifier: MIT
// Under node the module's loader calls require and reads __dirname, which an ES module lacks; it gets
// them here. A browser or a worker never reaches that code, and never loads node's modules: the import
// is dynamic, and marked for bundlers to leave alone.
const tarkelOnNode = typeof process === "object" && typeof process.versions?.node === "string";
const { require, __dirname } = tarkelOnNode ? await (async () => {
  const nodeModule = await import(/* webpackIgnore: true */ /* @vite-ignore */ "node:module");
  const nodeUrl = await import(/* webpackIgnore: true */ /* @vite-ignore */ "node:url");
  const nodePath = await import(/* webpackIgnore: true */ /* @vite-ignore */ "node:path");
  return {
    require: nodeModule.createRequire(import.meta.url),
    __dirname: nodePath.dirname(nodeUrl.fileURLToPath(import.meta.url)),
  };
})() : {};
