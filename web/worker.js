'use strict';
// Takes photos apart off the page's thread: a message { id, file, path }
// (a File and the path the outputs are named after) is answered with the
// program's default outputs of it, each with its CRC-32 for the zip, and
// the listing's and report's facts for the card, the outputs as Blobs. The module's bytes come with the scripts (a
// fetch would be refused: the page allows no connection).
/* global createLumquist, LUMQUIST_WASM, LumquistZip, LumquistBinding */
if (typeof createLumquist === 'undefined') importScripts('lumquist.js', 'lumquist-wasm.js', 'zip.js', 'binding.js');

var PARTS = LumquistBinding.PARTS;
// The default outputs, in the order the program writes them.
var OUTPUTS = [
  { part: PARTS.primary, suffix: '_p.jpg', label: 'Full image', type: 'image/jpeg' },
  { part: PARTS.reportText, suffix: '.txt', label: 'Report', type: 'text/plain;charset=utf-8' },
  { part: PARTS.screenNail, suffix: '_s.jpg', label: 'Screen nail', type: 'image/jpeg' },
  { part: PARTS.thumbnail, suffix: '_t.rgb', label: 'Thumbnail strip', type: 'application/octet-stream' },
  { part: PARTS.sound, suffix: '.wav', label: 'Sound note', type: 'audio/wav' },
];

function fromBase64(text) {
  var raw = atob(text);
  var bytes = new Uint8Array(raw.length);
  for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

var module = createLumquist({ wasmBinary: fromBase64(LUMQUIST_WASM) }).then(LumquistBinding.bind);

// The primary image is FF D8 and the photo's bytes from behind its APP
// segments to its end: where they are the file's own, its Blob refers to
// the file on disk rather than holding a copy (nine tenths of every output
// byte). Chromium saves no download once a tab holds about half a
// gigabyte of Blob data in memory, and reading a photo again when it is
// saved costs less than keeping it.
function outputBlob(o, made, bytes, file) {
  var tail = made.length - 2;
  var from = bytes.length - tail;
  if (o.part === PARTS.primary && tail > 0 && from >= 2 && same(bytes, from, made, 2)) {
    return new Blob([made.subarray(0, 2), file.slice(from)], { type: o.type });
  }
  return new Blob([made], { type: o.type });
}

function same(a, at, b, bt) {
  for (var i = 0; bt + i < b.length; i++) if (a[at + i] !== b[bt + i]) return false;
  return true;
}

function takeApart(binding, bytes, path, file) {
  var loaded = binding.load(bytes, path);
  var result = { code: loaded.code, message: loaded.message, outputs: [], failures: [] };
  var text = new TextDecoder();
  var listing = binding.get(PARTS.listingJson);
  if (listing.code === 0) result.listing = JSON.parse(text.decode(listing.bytes));
  if (loaded.code !== 0) return result;
  var report = binding.get(PARTS.reportJson);
  if (report.code === 0) result.report = JSON.parse(text.decode(report.bytes));
  result.hasSound = binding.hasSound();
  OUTPUTS.forEach(function (o) {
    // A photo without a sound note has no .wav, and the program says nothing of it.
    if (o.part === PARTS.sound && !result.hasSound) return;
    var got = binding.get(o.part);
    if (got.code !== 0) {
      result.failures.push({ suffix: o.suffix, label: o.label, message: got.message });
      return;
    }
    // A Blob made here, not on the page: its making costs the page's thread
    // more than the take-apart costs this one; posting it is a handle.
    result.outputs.push({ suffix: o.suffix, label: o.label, size: got.bytes.length,
                          crc: LumquistZip.crc32(got.bytes), blob: outputBlob(o, got.bytes, bytes, file) });
  });
  // Without a screen nail the card shows the thumbnail, as the gallery does;
  // its PNG is for the card alone, not an output of a default run.
  if (result.failures.some(function (f) { return f.suffix === '_s.jpg'; })) {
    var png = binding.get(PARTS.thumbnailPng);
    if (png.code === 0) result.preview = new Blob([png.bytes], { type: 'image/png' });
  }
  return result;
}

self.onmessage = function (event) {
  var job = event.data;
  Promise.all([module, job.file.arrayBuffer()]).then(function (got) {
    var result = takeApart(got[0], new Uint8Array(got[1]), job.path, job.file);
    result.id = job.id;
    self.postMessage(result);
  }).catch(function (error) {
    // The file could not be read (gone from the disk, say), or the module
    // would not start: the card says so.
    self.postMessage({ id: job.id, code: -1, message: 'Could not be read or taken apart here: ' + error.message,
                       outputs: [], failures: [] });
  });
};
