'use strict';
// The binding from node: an instance of the module and one call per part.
// Shared by the byte-identity test and the timing (bench/wasm_bench.js).

const PARTS = {
  primary: 0,
  reportText: 1,
  reportProperties: 2,
  reportJson: 3,
  screenNail: 4,
  thumbnail: 5,
  thumbnailPng: 6,
  sound: 7,
  listingText: 8,
  listingJson: 9,
};

async function open(moduleJs) {
  // The module's bytes handed over: this emscripten's glue fetches them by
  // URL whenever fetch exists, which node's does not take a path for.
  const wasm = require('fs').readFileSync(moduleJs.replace(/\.js$/, '.wasm'));
  const m = await require(moduleJs)({ wasmBinary: wasm });
  const image = m._lq_new();
  // Photo bytes and name in, { code, bytes, message } out for each part.
  function load(bytes, name) {
    const at = m._lq_alloc(bytes.length);
    m.HEAPU8.set(bytes, at);
    const nameBytes = m.lengthBytesUTF8(name) + 1;
    const nameAt = m._lq_alloc(nameBytes);
    m.stringToUTF8(name, nameAt, nameBytes);
    const code = m._lq_load(image, at, bytes.length, nameAt);
    m._lq_free(at);
    m._lq_free(nameAt);
    return { code, message: m.UTF8ToString(m._lq_message(image)) };
  }
  function get(part) {
    const code = m._lq_get(image, part);
    // A copy: the view lasts only until the next call, and the heap may grow.
    const at = m._lq_data(image);
    const bytes = Buffer.from(m.HEAPU8.subarray(at, at + m._lq_size(image)));
    return { code, bytes, message: m.UTF8ToString(m._lq_message(image)) };
  }
  return { load, get, hasSound: () => m._lq_has_sound(image) === 1 };
}

module.exports = { PARTS, open };
