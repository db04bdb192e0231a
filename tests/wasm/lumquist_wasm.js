'use strict';
// The binding from node: an instance of the module and one call per part,
// through the page's own binding (web/binding.js, a script for its Worker,
// run here as one). Shared by the byte-identity test and the timing
// (bench/wasm_bench.js).

const fs = require('fs');
const path = require('path');
const vm = require('vm');

const { PARTS, bind } = vm.runInThisContext(
  fs.readFileSync(path.join(__dirname, '..', '..', 'web', 'binding.js'), 'utf8') + '\nLumquistBinding;');

async function open(moduleJs) {
  // The module's bytes handed over: this emscripten's glue fetches them by
  // URL whenever fetch exists, which node's does not take a path for.
  const wasm = fs.readFileSync(moduleJs.replace(/\.js$/, '.wasm'));
  const binding = bind(await require(moduleJs)({ wasmBinary: wasm }));
  return {
    load: binding.load,
    // As Buffers, for comparing with the program's files.
    get(part) {
      const got = binding.get(part);
      return { ...got, bytes: Buffer.from(got.bytes.buffer, got.bytes.byteOffset, got.bytes.length) };
    },
    hasSound: binding.hasSound,
  };
}

module.exports = { PARTS, open };
