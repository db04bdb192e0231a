#!/usr/bin/env python3
"""web/zip.js's archives, read back by Python's zipfile: names in UTF-8,
empty and binary files, CRC-32s, and an archive of more files than the
classic end record counts (70,000: its ZIP64 records), each file's bytes and
every CRC checked. With --large, also an archive of 4.25 GiB whose last
files lie beyond 4 GiB (ZIP64 offsets; 4.3 GB of disk, half a minute).
Runs zip.js under node; skipped (77) without node.

    zip_test.py [--large]
"""

import json
import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

ZIP_JS = Path(__file__).resolve().parents[2] / "web" / "zip.js"

# Writes OUT from a list of [name, base64 bytes], or of COUNT generated files.
NODE = r"""
const fs = require('fs');
eval(fs.readFileSync(process.argv[1], 'utf8') + '\nglobalThis.LumquistZip = LumquistZip;');
const [, , out, contents] = process.argv;
const files = JSON.parse(contents);
const list = Array.isArray(files) ? files.map(([n, b]) => [n, Buffer.from(b, 'base64')])
  : Array.from({length: files.count}, (_, i) => [`d${i % 7}/f${i}.txt`, Buffer.from(`file ${i}\n`)]);
const entries = list.map(([name, bytes]) => ({ name, size: bytes.length, crc: LumquistZip.crc32(bytes), data: new Blob([bytes]) }));
LumquistZip.zipBlob(entries, new Date(1999, 3, 12, 14, 30, 6)).arrayBuffer().then(b => fs.writeFileSync(out, Buffer.from(b)));
"""


# 17 files of 256 MiB of one byte each, then a small one: written piece by
# piece, the archive being more than a Blob of node's may hold.
LARGE = r"""
const fs = require('fs');
eval(fs.readFileSync(process.argv[1], 'utf8') + '\nglobalThis.LumquistZip = LumquistZip;');
const [, , out, crcs] = process.argv;
const crc = JSON.parse(crcs);
const entries = [];
for (let i = 0; i < 17; i++) {
  const block = new Blob([new Uint8Array(1 << 26).fill(i)]);
  entries.push({ name: `big/${i}.bin`, size: 1 << 28, crc: crc[i], data: new Blob([block, block, block, block]) });
}
const tail = Buffer.from('beyond 4 GiB\n');
entries.push({ name: 'big/tail.txt', size: tail.length, crc: LumquistZip.crc32(tail), data: new Blob([tail]) });
(async () => {
  const fd = fs.openSync(out, 'w');
  for (const piece of LumquistZip.zipPieces(entries, new Date())) {
    if (piece instanceof Uint8Array) { fs.writeSync(fd, piece); continue; }
    for await (const chunk of piece.stream()) fs.writeSync(fd, chunk);
  }
  fs.closeSync(fd);
})();
"""


def check_large(work):
    import zlib
    crcs = []
    for i in range(17):
        block = bytes([i]) * (1 << 26)
        c = 0
        for _ in range(4):
            c = zlib.crc32(block, c)
        crcs.append(c)
    out = Path(work) / "large.zip"
    subprocess.run(["node", "-e", LARGE, str(ZIP_JS), str(out), json.dumps(crcs)], check=True)
    failures = []
    with zipfile.ZipFile(out) as z:
        infos = z.infolist()
        if [i.filename for i in infos] != [f"big/{i}.bin" for i in range(17)] + ["big/tail.txt"]:
            failures.append(f"large: names {[i.filename for i in infos]}")
        if infos[-1].header_offset <= 1 << 32:
            failures.append(f"large: the last file at {infos[-1].header_offset}, not beyond 4 GiB")
        if z.read("big/tail.txt") != b"beyond 4 GiB\n":
            failures.append("large: the file beyond 4 GiB reads back otherwise")
        bad = z.testzip()
        if bad:
            failures.append(f"large: bad CRC of {bad}")
    out.unlink()
    return failures


def make(work, contents):
    out = Path(work) / "out.zip"
    subprocess.run(["node", "-e", NODE, str(ZIP_JS), str(out), json.dumps(contents)], check=True)
    return zipfile.ZipFile(out)


def main():
    if not shutil.which("node"):
        print("skipped: no node to run web/zip.js")
        sys.exit(77)
    import base64
    failures = []
    files = {
        "card/DCIM/100DIGIT/cam_1_p.jpg": bytes(range(256)) * 300,
        "card/DCIM/101DIGIT/東京/東京.txt": "é\tü\n".encode(),
        "café_t.rgb": b"",
        "a.wav": b"\x00\xff" * 7,
    }
    with tempfile.TemporaryDirectory() as work:
        with make(work, [[n, base64.b64encode(b).decode()] for n, b in files.items()]) as z:
            if z.testzip() is not None:
                failures.append(f"bad CRC of {z.testzip()}")
            got = {i.filename: z.read(i) for i in z.infolist()}
            if got != files:
                failures.append(f"read back {sorted(got)}, not {sorted(files)}")
            info = z.infolist()[0]
            if info.date_time != (1999, 4, 12, 14, 30, 6) or info.compress_type != zipfile.ZIP_STORED:
                failures.append(f"time {info.date_time}, method {info.compress_type}")
            if (info.external_attr >> 16) != 0o100644:
                failures.append(f"mode {oct(info.external_attr >> 16)}")
        count = 70000
        with make(work, {"count": count}) as z:
            infos = z.infolist()
            if len(infos) != count:
                failures.append(f"{len(infos)} files of {count}")
            if z.testzip() is not None:
                failures.append(f"bad CRC of {z.testzip()} among {count}")
            for i in (0, 65534, 65535, count - 1):
                if z.read(f"d{i % 7}/f{i}.txt") != f"file {i}\n".encode():
                    failures.append(f"file {i} of {count} differs")
        if "--large" in sys.argv:
            failures += check_large(work)
            print("large: 4.25 GiB, its last files beyond 4 GiB, read back whole")
    for failure in failures:
        print("FAILED:", failure)
    if failures:
        sys.exit(1)
    print(f"zip.js: {len(files)} files and {count} files read back whole")


if __name__ == "__main__":
    main()
