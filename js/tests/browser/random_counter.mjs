// SPDX-License-Identifier: MIT
// Counts the calls of crypto.getRandomValues, the browser's random source, so that the checks can see
// the module draw from it. Imported before the package, which takes the function when it draws.
const draw = crypto.getRandomValues.bind(crypto);
globalThis.randomValuesCalls = 0;
crypto.getRandomValues = (array) => {
  globalThis.randomValuesCalls += 1;
  return draw(array);
};
