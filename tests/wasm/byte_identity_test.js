'use strict';
// The binding (wasm/lumquist_wasm.h) gives every part of a photo, and every
// failure, as the program writes and prints it.
//
//   node byte_identity_test.js PROGRAM GENERATOR MODULE_JS
//
// A corpus of the sample generator's photos (with and without sound, big-
// endian, YCbCr, large, several seeds, non-ASCII names) and broken files is
// taken apart by the program in a temporary folder (default outputs, -j,
// --json, --thumbnail-png, -l, -l --json) and through the binding; every file
// written, every part the binding gives and every line printed must be the
// same bytes. Exits 77 when the module has not been built (scripts/wasm.sh).

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { PARTS, open } = require('./lumquist_wasm.js');

const [program, generator, moduleJs] = process.argv.slice(2);
if (!fs.existsSync(moduleJs)) {
  console.log(`skipped: no WebAssembly build at ${moduleJs} (scripts/wasm.sh builds it)`);
  process.exit(77);
}

// The kinds of photo the other bindings' tests take too: name, tab, options.
const CAMERA = Object.fromEntries(
  fs.readFileSync(path.join(__dirname, '..', 'fixtures', 'samples.tsv'), 'utf8').split('\n')
    .filter(line => line && !line.startsWith('#'))
    .map(line => { const [name, options] = line.split('\t'); return [name, options.split(' ')]; }));

// Each option set's outputs, by suffix, and the part that must equal them.
const DEFAULTS = { '_p.jpg': 'primary', '_s.jpg': 'screenNail', '_t.rgb': 'thumbnail', '.wav': 'sound' };
const RUNS = [
  { args: [], outputs: { ...DEFAULTS, '.txt': 'reportText' } },
  { args: ['-j'], outputs: { ...DEFAULTS, '.properties': 'reportProperties' } },
  { args: ['--json'], outputs: { ...DEFAULTS, '.json': 'reportJson' } },
  { args: ['--thumbnail-png'], outputs: { ...DEFAULTS, '.txt': 'reportText', '_t.png': 'thumbnailPng' } },
];

let faults = 0;
function fault(text) {
  faults += 1;
  console.log(`FAIL ${text}`);
}

function run(cwd, args) {
  const r = spawnSync(program, args, { cwd });
  if (r.error) throw r.error;
  return { status: r.status, stdout: r.stdout, stderr: r.stderr.toString() };
}

function partsBySuffix(outputs) {
  return Object.entries(outputs).sort((a, b) => b[0].length - a[0].length);
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lumquist-wasm-'));
  try {
    const corpus = path.join(work, 'in');
    fs.mkdirSync(corpus);
    for (const [name, options] of Object.entries(CAMERA)) {
      const r = spawnSync(generator, [path.join(corpus, name), ...options]);
      if (r.status !== 0) throw new Error(`${generator} ${name}: ${r.stderr}`);
    }
    const whole = fs.readFileSync(path.join(corpus, 'cam_1.jpg'));
    const BROKEN = {
      'cut_in_exif.jpg': whole.subarray(0, 300),
      'not_a_jpeg.jpg': Buffer.from('These are holiday notes, not a photo.\n'),
      'empty.jpg': Buffer.alloc(0),
      // The marker block whole, the primary image cut off behind its FF D8.
      'no_primary.jpg': whole.subarray(0, whole.indexOf(Buffer.from([0xff, 0xdb]), 2)),
    };
    for (const [name, bytes] of Object.entries(BROKEN)) fs.writeFileSync(path.join(corpus, name), bytes);
    const names = [...Object.keys(CAMERA), ...Object.keys(BROKEN)];

    const binding = await open(moduleJs);
    const parts = {};
    for (const name of names) {
      const loaded = binding.load(fs.readFileSync(path.join(corpus, name)), name);
      parts[name] = { loaded };
      for (const [part, index] of Object.entries(PARTS)) parts[name][part] = binding.get(index);
    }

    // Take-apart runs: each photo alone, so that stdout is its own lines.
    for (const { args, outputs } of RUNS) {
      for (const name of names) {
        const folder = path.join(work, `run_${args.join('') || 'default'}_${names.indexOf(name)}`);
        fs.mkdirSync(folder);
        const native = run(corpus, ['-q', ...args, '-o', folder, name]);
        const got = parts[name];
        const label = `${['lumquist', ...args].join(' ')} ${name}`;
        if (got.loaded.code !== 0) {
          // The load failure's message is the first of the program's two lines.
          const expected = `${got.loaded.message}\nError parsing file, skipping: ${name}\n`;
          if (native.stdout.toString() !== expected) fault(`${label}: prints ${JSON.stringify(native.stdout.toString())}, the binding says ${JSON.stringify(expected)}`);
          if (native.status === 0) fault(`${label}: exit status 0 for a file that cannot be loaded`);
          if (fs.readdirSync(folder).length !== 0) fault(`${label}: wrote ${fs.readdirSync(folder)}`);
          for (const part of Object.keys(outputs)) {
            if (got[outputs[part]].code !== got.loaded.code) fault(`${label}: ${outputs[part]} gives ${got[outputs[part]].code}, not the load's ${got.loaded.code}`);
          }
          continue;
        }
        const written = new Set(fs.readdirSync(folder));
        const stem = name.replace(/\.jpg$/, '');
        for (const [suffix, part] of partsBySuffix(outputs)) {
          const file = stem + suffix;
          const { code, bytes, message } = got[part];
          if (code !== 0) {
            if (written.has(file)) fault(`${label}: wrote ${file}, the binding's ${part} failed (${code} ${message})`);
            // A part the photo lacks is a line of the program's, but for the sound note, passed over.
            if (part !== 'sound' && !native.stdout.toString().includes(message)) fault(`${label}: no line ${JSON.stringify(message)} in ${JSON.stringify(native.stdout.toString())}`);
            continue;
          }
          if (!written.has(file)) {
            fault(`${label}: no ${file}, the binding's ${part} gave ${bytes.length} bytes`);
            continue;
          }
          written.delete(file);
          const disk = fs.readFileSync(path.join(folder, file));
          if (!disk.equals(bytes)) fault(`${label}: ${file} (${disk.length} bytes) differs from the binding's ${part} (${bytes.length} bytes)`);
        }
        if (written.size) fault(`${label}: the program wrote ${[...written]} besides`);
        // Default outputs: the program prints nothing under -q when all went well.
        if (native.status === 0 && native.stdout.length) fault(`${label}: printed ${native.stdout}`);
      }
    }

    // Listing runs: every file in one run, the lines in order.
    for (const [args, part] of [[['-l'], 'listingText'], [['-l', '--json'], 'listingJson']]) {
      const native = run(corpus, ['-q', ...args, ...names]);
      const expected = Buffer.concat(names.map((name) => parts[name][part].bytes));
      if (!native.stdout.equals(expected)) {
        fault(`lumquist ${args.join(' ')}: stdout differs from the binding's lines\n--- program\n${native.stdout}--- binding\n${expected}`);
      }
      for (const name of names) {
        if (parts[name][part].code !== 0) fault(`${part} of ${name}: code ${parts[name][part].code}`);
      }
    }
    const checked = names.length * RUNS.length + 2;
    console.log(faults ? `${faults} faults` : `${names.length} files, ${checked} runs: every part and line the same bytes`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  process.exit(faults ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
