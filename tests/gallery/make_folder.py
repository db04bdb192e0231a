#!/usr/bin/env python3
"""Makes a folder of photos, their lumquist outputs and the folder's gallery page.

    make_folder.py --lumquist BIN --make-sample BIN --variant BIN [--plain] [--extra N] WORK

WORK/card holds the inputs: photos from the sample generator with and without
a sound note, one without a screen nail (its page shows the thumbnail), one
broken file and, unless --plain, one whose record holds hostile texts and whose
name holds "&", "#", "%" and a space. --extra N adds N more photos.
`lumquist --gallery` writes their outputs and WORK/100DIGIT/index.html.
Prints the output folder's path.
"""

import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

HOSTILE_NAME = "a&b #1 100%.jpg"
HOSTILE_VENDOR = "<script>alert(1)</script>"
HOSTILE_MODEL = "<img src=x onerror=alert(2)>"

# Record fields a camera varies from shot to shot, so that the cards differ.
SETTINGS = [
    {"date": 0x00990412, "time": 0x00143005, "shutterSpeed": 8, "fNumber": 560, "zoomPosition": 380,
     "strobeMode": 2, "whiteBalanceMode": 1},
    {"date": 0x00990412, "time": 0x00151742, "shutterSpeed": 33, "fNumber": 280, "zoomPosition": 100,
     "strobeMode": 1, "whiteBalanceMode": 2},
    {"date": 0x00990413, "time": 0x00090511, "shutterSpeed": 2, "fNumber": 800, "zoomPosition": 560,
     "strobeMode": 0, "whiteBalanceMode": 1},
    {"date": 0x00990501, "time": 0x00183358, "shutterSpeed": 17, "fNumber": 400, "zoomPosition": 250,
     "strobeMode": 2, "whiteBalanceMode": 4},
    {"date": 0x00990614, "time": 0x00120000, "shutterSpeed": 4, "fNumber": 1100, "zoomPosition": 720,
     "strobeMode": 0, "whiteBalanceMode": 1},
    {"date": 0x00990614, "time": 0x00124417, "shutterSpeed": 67, "fNumber": 280, "zoomPosition": 380,
     "strobeMode": 2, "whiteBalanceMode": 3},
    {"date": 0x00990702, "time": 0x00203126, "shutterSpeed": 125, "fNumber": 200, "zoomPosition": 100,
     "strobeMode": 1, "whiteBalanceMode": 1},
]


def captured(index):
    """The EXIF capture time of SETTINGS[index]: its record's date and time, in full."""
    s = SETTINGS[index % len(SETTINGS)]
    d, t = s["date"], s["time"]
    return (f"19{d >> 16 & 0xFF:02x}:{d >> 8 & 0xFF:02x}:{d & 0xFF:02x} "
            f"{t >> 16 & 0xFF:02x}:{t >> 8 & 0xFF:02x}:{t & 0xFF:02x}")


def run(*args):
    done = subprocess.run([str(a) for a in args], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"make_folder: {' '.join(map(str, args))} failed ({done.returncode}): {done.stderr}")
    return done


def settings_args(index):
    args = ["--captured", captured(index)]
    for field, value in SETTINGS[index % len(SETTINGS)].items():
        args += ["--set", f"{field}={value}"]
    return args


def make_folder(work, lumquist, make_sample, variant, hostile=True, extra=0):
    work = Path(work)
    card = work / "card"
    samples = work / "samples"
    out = work / "100DIGIT"
    for folder in (card, samples, out):
        folder.mkdir(parents=True, exist_ok=True)

    def sample(seed):
        path = samples / f"seed{seed}.jpg"
        run(make_sample, path, "--seed", seed)
        return path

    # name, seed, variant options; no options: the generator's file as it is.
    photos = [
        ("DCP_0001.JPG", 1, []),
        ("DCP_0002.JPG", 2, ["--no-sound"] + settings_args(1)),
        ("DCP_0004.JPG", 4, ["--no-screen-nail"] + settings_args(2)),
    ]
    if hostile:
        photos.append((HOSTILE_NAME, 5, settings_args(3) + ["--text", f"vendorName={HOSTILE_VENDOR}",
                                                            "--text", f"productName={HOSTILE_MODEL}"]))
    for k in range(extra):
        options = settings_args(4 + k) + (["--no-sound"] if k % 2 else [])
        photos.append((f"DCP_{5 + k:04d}.JPG", 6 + k, options))

    for name, seed, options in photos:
        made = sample(seed)
        if options:
            run(variant, made, card / name, *options)
        else:
            os.replace(made, card / name)

    # A file cut short inside its APP segments, as a damaged card leaves it.
    cut = sample(3).read_bytes()[:3000]
    (card / "DCP_0003.JPG").write_bytes(cut)

    inputs = sorted(card.iterdir())
    done = subprocess.run([str(lumquist), "--gallery", "-o", str(out)] + [str(p) for p in inputs],
                          capture_output=True, text=True)
    # The broken file counts as a failed load, the missing screen nail as a failed output.
    if done.returncode not in (0, 1) or not (out / "index.html").is_file():
        sys.exit(f"make_folder: lumquist failed ({done.returncode}): {done.stdout}{done.stderr}")
    return out


def make_big_folder(work, lumquist, make_sample, variant, count, kinds=7):
    """WORK/big/card: `count` photos, hard links to `kinds` silent variants
    with capture times of their own; WORK/big/out: their outputs (screen
    nail, report) and pages. Returns (the output folder, {input name:
    capture time})."""
    work = Path(work) / "big"
    card, samples, out = work / "card", work / "samples", work / "out"
    for folder in (card, samples, out):
        folder.mkdir(parents=True, exist_ok=True)
    made = []
    for k in range(kinds):
        base = samples / f"seed{k}.jpg"
        run(make_sample, base, "--seed", 100 + k)
        made.append(samples / f"kind{k}.jpg")
        run(variant, base, made[-1], "--no-sound", *settings_args(k))
    times = {}
    for i in range(count):
        name = f"DCP_{i:05d}.JPG"
        try:
            os.link(made[i % kinds], card / name)
        except OSError:
            shutil.copyfile(made[i % kinds], card / name)
        times[name] = captured(i % kinds).replace(":", "-", 2).replace(" ", "T")
    done = subprocess.run([str(lumquist), "-q", "--gallery", "-S", "-r", "-J", "0", "-o", str(out), str(card)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"make_folder: lumquist failed ({done.returncode}): {done.stdout[-2000:]}{done.stderr[-2000:]}")
    return out, times


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for tool in ("lumquist", "make-sample", "variant"):
        parser.add_argument(f"--{tool}", required=True)
    parser.add_argument("--plain", action="store_true", help="no hostile photo")
    parser.add_argument("--extra", type=int, default=0, help="more photos")
    parser.add_argument("work")
    a = parser.parse_args()
    print(make_folder(a.work, a.lumquist, a.make_sample, a.variant, hostile=not a.plain, extra=a.extra))


if __name__ == "__main__":
    main()
