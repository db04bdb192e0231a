'use strict';
// Time per photo through the WebAssembly binding under node against the
// native program, on the sample generator's photos (not a test: a figure
// for docs/wasm.md).
//
//   node bench/wasm_bench.js PROGRAM GENERATOR MODULE_JS [COPIES]
//
// The binding: load and every part a default run and --thumbnail-png write
// (primary, text report, screen nail, strip, PNG, sound), copied out of the
// heap as a page would. The program: one run over the same COPIES photos
// (-q --thumbnail-png -o into a temporary folder, which it writes), and
// one -l run; the time of the module's start is given apart.

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { PARTS, open } = require('../tests/wasm/lumquist_wasm.js');

const [program, generator, moduleJs, copiesArg] = process.argv.slice(2);
const copies = Number(copiesArg || 200);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lumquist-wasm-bench-'));

function seconds(start) { return Number(process.hrtime.bigint() - start) / 1e9; }

(async () => {
  try {
    const kinds = [['--seed', '1'], ['--seed', '2', '--big-endian', '--ycbcr'], ['--seed', '3', '--no-sound']];
    const names = [];
    for (let i = 0; i < copies; i += 1) {
      const name = `photo_${i}.jpg`;
      if (i < kinds.length) {
        spawnSync(generator, [path.join(work, name), ...kinds[i]]);
      } else {
        fs.copyFileSync(path.join(work, `photo_${i % kinds.length}.jpg`), path.join(work, name));
      }
      names.push(name);
    }
    const photos = names.map((name) => fs.readFileSync(path.join(work, name)));

    let start = process.hrtime.bigint();
    const binding = await open(moduleJs);
    const startup = seconds(start);
    const parts = [PARTS.primary, PARTS.reportText, PARTS.screenNail, PARTS.thumbnail, PARTS.thumbnailPng, PARTS.sound];
    const once = () => {
      photos.forEach((bytes, i) => {
        binding.load(bytes, names[i]);
        for (const part of parts) binding.get(part);
      });
    };
    once();  // warm: the heap grown, the code compiled by the engine's top tier
    start = process.hrtime.bigint();
    once();
    const wasm = seconds(start) / copies;

    const out = path.join(work, 'out');
    fs.mkdirSync(out);
    start = process.hrtime.bigint();
    spawnSync(program, ['-q', '--thumbnail-png', '-o', out, ...names], { cwd: work });
    const native = seconds(start) / copies;
    start = process.hrtime.bigint();
    for (let i = 0; i < 3; i += 1) spawnSync(program, ['-q', '-l', ...names], { cwd: work });
    const nativeList = seconds(start) / 3 / copies;
    start = process.hrtime.bigint();
    for (let round = 0; round < 3; round += 1) {
      photos.forEach((bytes, i) => { binding.load(bytes, names[i]); binding.get(PARTS.listingText); });
    }
    const wasmList = seconds(start) / 3 / copies;

    const ms = (s) => `${(s * 1000).toFixed(3)} ms`;
    console.log(`photos: ${copies} (${(photos[0].length / 1024).toFixed(0)} KiB each)`);
    console.log(`module start (compile and instantiate): ${ms(startup)}`);
    console.log(`every part, binding under node: ${ms(wasm)} per photo`);
    console.log(`every part, native program (files written): ${ms(native)} per photo`);
    console.log(`listing line, binding: ${ms(wasmList)} per photo`);
    console.log(`listing line, native program -l: ${ms(nativeList)} per photo`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
})();
