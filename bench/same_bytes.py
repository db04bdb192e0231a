#!/usr/bin/env python3
"""Checks that lumquist and a peer wrote the same bytes, for bench/run.sh.

Usage: same_bytes.py MODE OURS THEIRS
  files       OURS and THEIRS hold files of the same names and the same bytes
              (lumquist's STEM_s.jpg and exiftool's PreviewImage written as
              STEM_s.jpg; STEM.wav and its AudioStream as STEM.wav).
  tiff-strip  for every STEM_t.rgb in OURS, THEIRS holds STEM-preview1.tif
              (exiv2's preview of the IFD1 thumbnail, a TIFF file) whose strips
              are those bytes, and nothing else.
Prints "FILES BYTES" (the files and bytes both wrote) and exits 0, or prints
what differs and exits 1.
"""

import os
import struct
import sys

TIFF_TYPE_SIZE = {3: 2, 4: 4}


def tiff_strips(data):
    """The strip bytes of the first IFD of a TIFF file (TIFF 6.0, section 2)."""
    order = {b"II": "<", b"MM": ">"}[data[:2]]
    (ifd,) = struct.unpack_from(order + "I", data, 4)
    (count,) = struct.unpack_from(order + "H", data, ifd)
    values = {}
    for i in range(count):
        tag, kind, n, field = struct.unpack_from(order + "HHI4s", data, ifd + 2 + 12 * i)
        if tag not in (273, 279):
            continue
        size = TIFF_TYPE_SIZE[kind]
        raw = field if n * size <= 4 else data[struct.unpack(order + "I", field)[0] :][: n * size]
        values[tag] = struct.unpack_from(order + ("H" if size == 2 else "I") * n, raw)
    return b"".join(data[o : o + c] for o, c in zip(values[273], values[279]))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    mode, ours, theirs = sys.argv[1:4]
    ours_names = sorted(os.listdir(ours))
    theirs_names = sorted(os.listdir(theirs))
    problems = []
    total = 0
    if mode == "files":
        if ours_names != theirs_names:
            problems.append(f"file sets differ: {len(ours_names)} files against {len(theirs_names)}")
        for name in sorted(set(ours_names) & set(theirs_names)):
            a, b = read(os.path.join(ours, name)), read(os.path.join(theirs, name))
            if a != b:
                problems.append(f"{name}: {len(a)} bytes against {len(b)}, not the same")
            total += len(a)
    elif mode == "tiff-strip":
        stems = [n[: -len("_t.rgb")] for n in ours_names if n.endswith("_t.rgb")]
        if sorted(s + "-preview1.tif" for s in stems) != theirs_names or len(stems) != len(ours_names):
            problems.append(f"file sets differ: {len(ours_names)} files against {len(theirs_names)}")
        for stem in stems:
            thumb = os.path.join(theirs, stem + "-preview1.tif")
            if not os.path.exists(thumb):
                continue
            a, b = read(os.path.join(ours, stem + "_t.rgb")), tiff_strips(read(thumb))
            if a != b:
                problems.append(f"{stem}: {len(a)} strip bytes against {len(b)}, not the same")
            total += len(a)
    else:
        sys.exit(f"same_bytes.py: unknown mode {mode}")
    if not ours_names:
        problems.append("neither wrote anything")
    if problems:
        print("; ".join(problems[:3]) + (f"; {len(problems) - 3} more" if len(problems) > 3 else ""))
        sys.exit(1)
    print(len(ours_names), total)


if __name__ == "__main__":
    main()
