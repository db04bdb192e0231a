#!/usr/bin/env python3
"""The Linux and the Windows program take the same corpus apart; nothing may differ.

    differential_test.py LINUX_PROGRAM WINDOWS_PROGRAM GENERATOR [--keep] [--wine-prefix DIR] [--only ROW]...
                         [--known-difference ROW]...

A corpus made by the sample generator (every kind it makes, hostile variants
of one photo, names with spaces, non-ASCII letters and case that differs
between folders) is copied into a folder for each program; each row of the
table below runs there with the same arguments, the Windows program under
wine. Compared: the exit status, standard output and standard error line by
line, and every file the row leaves in its output folder byte for byte; at
the end the inputs, which neither program may have changed. The Windows
program joins a folder and a name with '\\': only inside the paths it prints
(the arguments, every file and folder of the work folders) is that read as
'/'. Both programs are started by the name "lumquist", as a user starts them
from a shell, so that getopt's diagnostics name them alike.

Exits 77 saying why when the Windows program or wine is missing. --keep
keeps the work folder; --wine-prefix uses (and keeps) a wine prefix of the
caller's instead of a fresh one, which takes seconds to make; --only runs
the rows named. --known-difference ROW names a row whose difference is known
and reported: its faults are printed as such and do not fail the run, but
the row's passing does, so that the mark goes once the difference has.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


# --- The corpus ----------------------------------------------------------------

# name: the generator's options. Every kind the generator makes, each seed
# once: the kinds the other bindings' tests take too, and a few more.
def sample_kinds(path):
    with open(path, encoding="utf-8") as f:
        rows = (line.split("\t") for line in f.read().splitlines() if line and line[0] != "#")
        return {name: options.split() for name, options in rows}


CAMERA = {
    **sample_kinds(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "samples.tsv")),
    "large_7_mm_ycbcr_silent.jpg": ["--seed", "7", "--large", "--big-endian", "--ycbcr", "--no-sound"],
    "with space.jpg": ["--seed", "8"],
}

# A card dump: the same stem in two folders, once in capitals; a name and a
# folder in other scripts; a file that is no photo, an empty folder, a broken
# photo and one in the walked folder itself.
TREE = {
    "tree/DCIM/100DIGIT/DCP_0001.JPG": ["--seed", "11"],
    "tree/DCIM/100DIGIT/DCP_0002.jpeg": ["--seed", "12", "--no-sound"],
    "tree/DCIM/101DIGIT/dcp_0001.jpg": ["--seed", "13", "--big-endian"],
    "tree/東京 café/Photo One.jpg": ["--seed", "14", "--ycbcr", "--no-sound"],
    "tree/top.jpg": ["--seed", "15"],
}


def segments(data):
    """The APP segments behind FF D8: (marker, start, length field)."""
    out, at = [], 2
    while at + 4 <= len(data) and data[at] == 0xFF and 0xE0 <= data[at + 1] <= 0xEF:
        length = data[at + 2] << 8 | data[at + 3]
        out.append((data[at + 1], at, length))
        at += 2 + length
    return out, at


def strip_byte_count_at(data, app1):
    """Where the thumbnail's StripByteCounts value lies (IFD1, tag 0x0117)."""
    tiff = app1 + 10
    big = data[tiff:tiff + 2] == b"MM"

    def number(at, size):
        return int.from_bytes(data[at:at + size], "big" if big else "little")

    ifd0 = tiff + number(tiff + 4, 4)
    ifd1 = tiff + number(ifd0 + 2 + 12 * number(ifd0, 2), 4)
    for entry in range(ifd1 + 2, ifd1 + 2 + 12 * number(ifd1, 2), 12):
        if number(entry, 2) == 0x0117:
            return entry + 8
    raise RuntimeError("the sample has no StripByteCounts in IFD1")


def hostile(photo):
    """Variants of one photo: cut at each part, one byte of a length changed, and no photo at all."""
    segs, body = segments(photo)
    app0, app1 = segs[0], segs[1]
    app2 = [s for s in segs if s[0] == 0xE2]
    screen_nail = max(app2, key=lambda s: s[2])  # the largest stream segment
    sound = app2[-2]  # the sound note's first segment lies just before the last

    def changed(at, value):
        out = bytearray(photo)
        out[at] = value & 0xFF
        return bytes(out)

    strips = strip_byte_count_at(photo, app1[1])
    little = photo[app1[1] + 10:app1[1] + 12] == b"II"
    return {
        "cut_in_soi.jpg": photo[:1],
        "cut_in_jfif.jpg": photo[:app0[1] + 8],
        "cut_in_exif.jpg": photo[:app1[1] + app1[2] // 2],
        "cut_in_screen_nail.jpg": photo[:screen_nail[1] + screen_nail[2] // 2],
        "cut_in_sound.jpg": photo[:sound[1] + sound[2] // 2],
        "cut_in_primary.jpg": photo[:body + (len(photo) - body) // 2],
        "cut_before_eoi.jpg": photo[:-1],
        "exif_length_plus_one.jpg": changed(app1[1] + 3, photo[app1[1] + 3] + 1),
        "exif_length_past_end.jpg": changed(app1[1] + 2, 0xFF),
        "screen_nail_length_short.jpg": changed(screen_nail[1] + 3, photo[screen_nail[1] + 3] - 1),
        "strip_bytes_short.jpg": changed(strips if little else strips + 3, 0x10),
        "not_a_jpeg.jpg": b"These are holiday notes, not a photo.\n",
        "empty.jpg": b"",
    }


def make_corpus(generator, corpus):
    def generate(name, options):
        path = os.path.join(corpus, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run([generator, path, *options], check=True, stdout=subprocess.DEVNULL)

    for name, options in {**CAMERA, **TREE}.items():
        generate(name, options)
    with open(os.path.join(corpus, "cam_1.jpg"), "rb") as f:
        variants = hostile(f.read())
    os.makedirs(os.path.join(corpus, "hostile"))
    for name, data in variants.items():
        with open(os.path.join(corpus, "hostile", name), "wb") as f:
            f.write(data)
    extra = {
        "tree/DCIM/100DIGIT/notes.txt": b"not a photo\n",
        "tree/DCIM/101DIGIT/broken.JPG": variants["cut_in_exif.jpg"],
    }
    for name, data in extra.items():
        with open(os.path.join(corpus, name), "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(corpus, "tree", "empty"))
    return sorted(variants)


# --- The table -----------------------------------------------------------------

def table(hostile_names):
    # Every photo of the corpus but the tree's. The tree's two stems that
    # differ only by case stay in their folders (-r): in one output folder
    # they would meet as one name on Windows and as two on a Linux file
    # system that keeps case, which is the file systems' difference, not the
    # programs'.
    flat = [f"in/{name}" for name in CAMERA] + [f"in/hostile/{name}" for name in hostile_names]

    def inside_tree(side):
        shutil.copytree(os.path.join(side, "in", "tree"), os.path.join(side, "out", "inside", "tree"))
        os.mkdir(os.path.join(side, "out", "inside", "tree", "OUT"))

    def inputs_among_outputs(side):
        guard = os.path.join(side, "out", "overwrite_guard")
        os.mkdir(guard)
        shutil.copy(os.path.join(side, "in", "cam_1.jpg"), guard)
        # Named as cam_1's screen nail: with -w that save would replace an input.
        shutil.copy(os.path.join(side, "in", "cam_2_mm.jpg"), os.path.join(guard, "cam_1_s.jpg"))

    # name: (steps, each arguments and extra environment; a setup in the
    # program's folder before the first; whether out/NAME is made first)
    return {
        "default": ([["-v", "-o", "out/default", *flat, "in/missing.jpg"]], None, True),
        "properties": ([["-j", "-q", "-o", "out/properties", *flat]], None, True),
        "json": ([["--json", "-J", "4", "-o", "out/json", *flat]], None, True),
        "thumbnail_png": ([["-v", "--thumbnail-png", "-o", "out/thumbnail_png", *flat]], None, True),
        "primary_audio": ([["-v", "-P", "-A", "--sync", "-o", "out/primary_audio", *flat]], None, True),
        "list": ([["-l", *flat, "in/tree", "in/missing.jpg"]], None, True),
        "list_json": ([["-l", "--json", "-r", *flat, "in/tree"]], None, True),
        "tree_j1": ([["-v", "-r", "-J", "1", "-o", "out/tree_j1", "in/tree", "in/hostile/"]], None, True),
        "tree_j4": ([["-v", "-r", "-J", "4", "-o", "out/tree_j4", "in/tree", "in/cam_1.jpg"]], None, True),
        "gallery": ([["--gallery", "-r", "-o", "out/gallery", "in/tree", "in/hostile", "in/東京.jpg"]], None, True),
        # A finished folder: again without -w (every output exists), then with it.
        "rerun_overwrite": ([["-o", "out/rerun_overwrite", *flat],
                             ["-v", "-o", "out/rerun_overwrite", *flat],
                             ["-v", "-w", "-o", "out/rerun_overwrite", *flat]], None, True),
        # The output folder inside the walked tree is known by its identity and passed over.
        "output_inside_tree": ([["-r", "-o", "out/inside/tree/OUT", "out/inside/tree"],
                                ["-r", "-o", "out/inside/tree/OUT", "out/inside/tree"]], inside_tree, False),
        # An input at an output's path is never replaced, -w or not.
        "overwrite_guard": ([["-v", "-w", "-o", "out/overwrite_guard", "out/overwrite_guard/cam_1.jpg",
                              "out/overwrite_guard/cam_1_s.jpg"]], inputs_among_outputs, False),
        # An -o folder that is missing, and one that is a file.
        "missing_output_folder": ([["-o", "out/missing_output_folder", *flat],
                                   ["-o", "in/cam_1.jpg", "in/cam_2_mm.jpg"]], None, False),
        # What the command line itself says, and the order of options and
        # names: letters in one word, values attached, an exact long name
        # that begins another (--thumbnail, --thumbnail-png), abbreviations.
        "command_line": ([["-h"], ["--version"], ["-J", "x", "in/cam_1.jpg"], ["--jobs=300", "in/cam_1.jpg"],
                          ["-l", "--", "-v", "in/cam_1.jpg"], ["--prim", "--verb", "-l", "in/cam_1.jpg"],
                          ["-vPJ2", "-oout/command_line", "in/cam_1.jpg", "in/cam_2_mm.jpg"],
                          ["--thumbnail", "--verb", "--output-dir=out/command_line", "--jo", "2", "in/cam_1.jpg"],
                          (["-l", "in/cam_1.jpg", "-v"], {"POSIXLY_CORRECT": "1"})], None, True),
        # Paths as a user may spell them: a folder with a trailing separator,
        # "." and ".." in a file's path.
        "spelling": ([["-v", "-o", "out/spelling/", "./in/cam_1.jpg", "in/../in/café.jpg", "in//東京.jpg"],
                      ["-r", "-l", "./in/tree/", "in/../in/tree/DCIM"]], None, True),
        # Every output dated as its photo: the capture time read in one zone
        # (summer time in it), or the input's own time where there is none.
        "keep_time": ([(["--keep-time", "-r", "-o", "out/keep_time", "in/tree", "in/cam_1.jpg"],
                        {"TZ": "EST5EDT,M3.2.0,M11.1.0"})], None, True),
        # The diagnostics of options that cannot be used, which come from the
        # C library's getopt_long: unknown, ambiguous, with an argument they
        # do not take, without the one they need.
        "option_diagnostics": ([["--bogus", "-x", "-l", "in/cam_1.jpg"], ["--prim=1", "--p", "-l", "in/cam_1.jpg"],
                                ["-l", "in/cam_1.jpg", "-o"], ["-l", "in/cam_1.jpg", "--output-dir"]], None, True),
    }


# --- Running -------------------------------------------------------------------

class Program:
    # What cmd prints when wine could not start the program it found, which
    # happened once in many runs on a loaded machine: the program has not run.
    NOT_STARTED = b"Application could not be started"

    def __init__(self, name, command, env, executable=None):
        self.name, self.command, self.env, self.executable = name, command, env, executable

    def run(self, folder, args, extra_env=None):
        for _ in range(3):
            result = self.run_once(folder, args, extra_env)
            if not result[1].startswith(self.NOT_STARTED):
                break
        return result

    def run_once(self, folder, args, extra_env):
        # Into files, not pipes: a service wine starts keeps a pipe it inherits open.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run(self.command + args, executable=self.executable, cwd=folder,
                                  env=dict(self.env, **(extra_env or {})), stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=300)
            out.seek(0)
            err.seek(0)
            return done.returncode, out.read(), err.read()


def files_of(root):
    """Every file and folder below root: relative path -> None for a folder, else its path."""
    out = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            out[os.path.relpath(path, root)] = None if os.path.isdir(path) and not os.path.islink(path) else path
    return out


def gallery_record(data, side):
    """A gallery's record (.gallery.jsonl) with each photo's input path read
    relative to the side's work folder, in '/': the one path the record holds,
    absolute as each system spells it (Z:\\... under wine)."""
    lines = []
    for line in data.decode("utf-8").splitlines():
        entry = json.loads(line)
        if isinstance(entry, dict) and isinstance(entry.get("input"), str):
            path = entry["input"]
            if len(path) > 2 and path[1] == ":":
                path = path[2:].replace("\\", "/")
            entry["input"] = os.path.relpath(path, side)
        lines.append(entry)
    return lines


def compare_folders(left_root, right_root, what, left_name="the Linux program's", right_name="the Windows program's",
                    sides=None):
    """The differences between two trees: names on one side only, files whose bytes differ.

    With sides (the two work folders), gallery records are compared with
    their input paths read relative to each."""
    left, right = files_of(left_root), files_of(right_root)
    faults = []
    for name in sorted(set(left) - set(right)):
        faults.append(f"{what}: only {left_name}: {name}")
    for name in sorted(set(right) - set(left)):
        faults.append(f"{what}: only {right_name}: {name}")
    for name in sorted(set(left) & set(right)):
        a, b = left[name], right[name]
        if (a is None) != (b is None):
            faults.append(f"{what}: {name} is a folder on one side only")
            continue
        if a is None:
            continue
        with open(a, "rb") as f:
            x = f.read()
        with open(b, "rb") as f:
            y = f.read()
        if sides and os.path.basename(name) == ".gallery.jsonl":
            if gallery_record(x, sides[0]) != gallery_record(y, sides[1]):
                faults.append(f"{what}: {name} holds other photos or facts (input paths aside)")
            continue
        if x != y:
            at = next((i for i in range(min(len(x), len(y))) if x[i] != y[i]), min(len(x), len(y)))
            faults.append(f"{what}: {name} differs from byte {at} on ({left_name} {len(x)} bytes: {x[at:at + 24]!r}; "
                          f"{right_name} {len(y)} bytes: {y[at:at + 24]!r})")
    return faults


def compare_times(left_root, right_root):
    """The modification times of the files both trees hold, to Windows' 100 ns."""
    left, right = files_of(left_root), files_of(right_root)
    faults = []
    for name in sorted(set(left) & set(right)):
        if left[name] is None or right[name] is None:
            continue
        a, b = os.stat(left[name]).st_mtime_ns // 100, os.stat(right[name]).st_mtime_ns // 100
        if a != b:
            faults.append(f"times: {name} modified at {a * 100} ns (Linux), {b * 100} ns (Windows)")
    if not faults and not any(p for p in left.values()):
        faults.append("times: no file to compare")
    return faults


class PathMap:
    """Reads the Windows program's '\\' as '/' inside the paths it prints, and only there.

    A path it prints is a folder the run knows (an argument, one of its
    folders, a folder of the work folders) and, behind a separator, a name:
    an output that could not be saved is printed but not there.
    """

    def __init__(self, folders):
        # Longest first, so that a folder is never taken for its parent.
        known = sorted(folders, key=len, reverse=True)

        def pattern(separator):
            # Where a path may begin: the line's start, a blank, a quote or an '='.
            # Behind the folder, a separator or more: "-o out/" gives "out/\\x".
            return re.compile(r"(?<![^\s'\"=])(?:" + "|".join(separator.join(re.escape(part) for part in folder.split("/")) +
                                                                f"(?:{separator})+" for folder in known) + ")") if known else None

        self.plain = pattern(r"[/\\]")
        self.json = pattern(r"(?:/|\\\\)")  # a JSON string escapes its '\'

    def line(self, text):
        regex = self.json if text.startswith("{") else self.plain
        if "\\" not in text or regex is None:
            return text
        return regex.sub(lambda m: re.sub(r"\\\\|\\", "/", m.group(0)), text)


def folders_known(args, sides):
    """Every folder of the work folders, and every folder an argument names or
    lies in, spelt as the argument spells it, with every folder below it."""
    spellings = set()
    for arg in args:
        if arg.startswith("-"):
            continue
        path = arg.rstrip("/")
        while path and path not in spellings:
            spellings.add(path)
            path = os.path.dirname(path)
    known = set(spellings)
    for side in sides.values():
        known.update(name for name, path in files_of(side).items() if path is None)
        for spelling in spellings:
            if os.path.isdir(os.path.join(side, spelling)):
                known.update(f"{spelling}/{name}" for name, path in files_of(os.path.join(side, spelling)).items()
                             if path is None)
    return known


def lines(data):
    return data.decode("utf-8", "surrogateescape").split("\n")


def compare_streams(what, linux, windows, path_map):
    a = lines(linux)
    b_raw = lines(windows)
    b = [path_map.line(line) for line in b_raw]
    faults = []
    for i in range(max(len(a), len(b))):
        x = a[i] if i < len(a) else None
        y = b[i] if i < len(b) else None
        if x != y:
            raw = b_raw[i] if i < len(b_raw) else None
            faults.append(f"{what} line {i + 1}:\n      Linux:   {x!r}\n      Windows: {raw!r}")
            if len(faults) == 8:
                faults.append(f"{what}: further lines not shown")
                break
    return faults


def run_row(name, row, programs, sides):
    steps, setup, make_out = row
    for side in sides.values():
        if setup:
            setup(side)
        if make_out:
            os.makedirs(os.path.join(side, "out", name))
    faults = []
    for number, step in enumerate(steps, 1):
        args, extra_env = step if isinstance(step, tuple) else (step, {})
        results = {p.name: p.run(sides[p.name], args, extra_env) for p in programs}
        (status_l, out_l, err_l), (status_w, out_w, err_w) = results["linux"], results["windows"]
        path_map = PathMap(folders_known(args, sides))
        what = f"step {number} ({' '.join(args)})" if len(steps) > 1 else "run"
        if status_l != status_w:
            faults.append(f"{what}: exit status {status_l} (Linux), {status_w} (Windows)")
        faults += compare_streams(f"{what}: stdout", out_l, out_w, path_map)
        faults += compare_streams(f"{what}: stderr", err_l, err_w, path_map)
    out = "inside" if name == "output_inside_tree" else name
    if name == "keep_time":
        faults += compare_times(os.path.join(sides["linux"], "out", out), os.path.join(sides["windows"], "out", out))
    faults += compare_folders(os.path.join(sides["linux"], "out", out), os.path.join(sides["windows"], "out", out),
                              "files", sides=(sides["linux"], sides["windows"]))
    return faults


# --- Wine ----------------------------------------------------------------------

def wine_environment(prefix):
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    env.update({
        "WINEPREFIX": prefix,
        "WINEDEBUG": "-all",
        # No Mono or Gecko installer when the prefix is made.
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
        # Wine reads Unix file names in the locale's character set: UTF-8, as the Linux program's bytes are.
        "LC_ALL": "C.UTF-8",
    })
    return env


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("linux")
    parser.add_argument("windows")
    parser.add_argument("generator")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--wine-prefix")
    parser.add_argument("--only", action="append")
    parser.add_argument("--known-difference", action="append", default=[])
    options = parser.parse_args()

    if not os.path.isfile(options.windows):
        print(f"skipped: no Windows program at {options.windows} "
              "(build it with the windows preset, or set LUMQUIST_WINDOWS_PROGRAM)")
        return SKIP
    if shutil.which("wine") is None or shutil.which("wineserver") is None:
        print("skipped: wine is not installed (scripts/install-deps.sh windows)")
        return SKIP

    names = list(table([]))
    unknown = [n for n in (options.only or []) + options.known_difference if n not in names]
    if unknown:
        print(f"no row named {', '.join(unknown)}; the rows: {', '.join(names)}")
        return 2

    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="lumquist-differential-")
    prefix = os.path.abspath(options.wine_prefix) if options.wine_prefix else os.path.join(work, "wine")
    os.makedirs(prefix, exist_ok=True)
    wine_env = wine_environment(prefix)
    try:
        # One server for the whole run, so that each start costs a tenth of a
        # second (it fails when one is running already: that one serves).
        subprocess.run(["wineserver", "-p"], env=wine_env, stderr=subprocess.DEVNULL)
        windows_program = os.path.abspath(options.windows)
        # wine hands a program it starts its full path as argv[0]; cmd hands
        # one it finds on PATH the name it was given, as on Windows. cmd reads
        # & | < > ^ % in the arguments: the table holds none.
        program_folder = Program("winepath", ["winepath", "-w", os.path.dirname(windows_program)], wine_env)
        _, folder, _ = program_folder.run(work, [])
        wine_env["WINEPATH"] = folder.decode().strip()
        name = os.path.splitext(os.path.basename(windows_program))[0]
        windows = Program("windows", ["wine", "cmd", "/c", name], wine_env)
        status, out, err = windows.run(work, ["--version"])
        if status != 0:
            print(f"wine cannot run {windows_program} (status {status}):\n"
                  f"{out.decode(errors='replace')}{err.decode(errors='replace')}")
            return 1
        made = time.monotonic()

        linux_env = dict(os.environ, LC_ALL="C.UTF-8")
        linux_env.pop("POSIXLY_CORRECT", None)
        wine_env.pop("POSIXLY_CORRECT", None)
        # The Linux program is started as "lumquist" too.
        linux = Program("linux", ["lumquist"], linux_env, executable=os.path.abspath(options.linux))
        programs = [linux, windows]

        corpus = os.path.join(work, "corpus")
        hostile_names = make_corpus(os.path.abspath(options.generator), corpus)
        sides = {}
        for p in programs:
            sides[p.name] = os.path.join(work, p.name)
            os.makedirs(os.path.join(sides[p.name], "out"))
            shutil.copytree(corpus, os.path.join(sides[p.name], "in"))

        rows = table(hostile_names)
        chosen = options.only or list(rows)
        passed = failed = known = 0
        for name in chosen:
            faults = run_row(name, rows[name], programs, sides)
            if name in options.known_difference:
                if faults:
                    print(f"KNOWN {name} (a known difference, reported)")
                    known += 1
                else:
                    print(f"FAIL {name}: known to differ, and now does not: drop --known-difference {name}")
                    failed += 1
            else:
                print(f"{'ok  ' if not faults else 'FAIL'} {name}")
                passed, failed = passed + (not faults), failed + bool(faults)
            for fault in faults:
                print(f"    {fault}")
        faults = []
        for p in programs:
            faults += compare_folders(corpus, os.path.join(sides[p.name], "in"), f"the {p.name} program's inputs",
                                      "the corpus's", "its copy's")
        print(f"{'ok  ' if not faults else 'FAIL'} inputs unchanged")
        for fault in faults:
            print(f"    {fault}")
        passed, failed = passed + (not faults), failed + bool(faults)

        print(f"differential: {passed} passed, {failed} failed, {known} known to differ")
        print(f"({time.monotonic() - started:.1f} s, of which {made - started:.1f} s making the wine prefix ready; "
              f"work folder {work}{'' if options.keep else ', removed'})")
        return 0 if failed == 0 else 1
    finally:
        subprocess.run(["wineserver", "-k"], env=wine_env)
        if not options.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
