// SPDX-License-Identifier: MIT
// Under node the module's loader calls require and reads __dirname, which an ES module lacks; it gets
// them here. A browser or a worker never reaches that code, and never loads node's modules: their
// names are made at run time, so that bundlers leave the imports alone.
const tarkelOnNode = typeof process === "object" && typeof process.versions?.node === "string";
const tarkelFromNode = (name) => import(/* webpackIgnore: true */ /* @vite-ignore */ "node:" + name);
const { require, __dirname } = tarkelOnNode ? await (async () => {
  const [nodeModule, nodePath, nodeUrl] = await Promise.all(["module", "path", "url"].map(tarkelFromNode));
  return {
    require: nodeModule.createRequire(import.meta.url),
    __dirname: nodePath.dirname(nodeUrl.fileURLToPath(import.meta.url)),
  };
})() : {};
