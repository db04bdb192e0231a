#!/usr/bin/env python3
"""lumquist.exe run as a Windows user runs it, under wine, in a prefix of its own.

1. A table of Windows path cases: drive-absolute and drive-relative
   arguments, mixed separators, a trailing '\\' on -o, -o on another drive
   letter or a bare one, names in other scripts, an output that is an input
   under another letter case or its 8.3 short name, -w over an existing
   output, -r over a tree with a link to a folder or deeper than 260
   characters, an output held open without sharing, paths longer than 260
   characters. Each row checks the exit status, every line of
   standard output and error, and every file in the folders it touches (names
   and bytes, against the Linux program's outputs of the same photo).
2. A killed run: a batch of photos at -J 1 and -J 4, ended by TerminateProcess
   after a table of delays and by a console Ctrl-C or Ctrl-Break; then every
   output there is whole, no temporary is left, the inputs are unchanged, and
   the same command run again completes the set.

    cli_test.py --exe build/windows/src/lumquist.exe --linux build/ci/src/lumquist \\
                --generator build/ci/tools/make_sample/lumquist-make-sample [--keep] [--strict]

The helper programs (cli_helper.cpp beside this file) are compiled here with
mingw-w64, statically, as lumquist.exe is linked. Exits 77 (skipped) without
lumquist.exe, wine or the cross compiler. A row that shows a known fault of
the Windows build says so and fails the run only with --strict.
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SKIPPED = 77
HERE = Path(__file__).resolve().parent
KINDS = [("primary image", "_p.jpg"), ("image info", ".txt"), ("screen nail", "_s.jpg"),
         ("thumb nail", "_t.rgb"), ("audio", ".wav")]


def win(path):
    """The path as wine's Z: drive names it."""
    return "Z:" + str(path).replace("/", "\\")


class Run:
    def __init__(self, args):
        self.args = args
        self.work = Path(tempfile.mkdtemp(prefix="lumquist-wcli."))
        self.env = dict(os.environ, WINEPREFIX=str(self.work / "prefix"), WINEDEBUG="-all", LC_ALL="C.UTF-8")
        self.env.pop("DISPLAY", None)
        self.results = []  # (verdict, table, row, detail)
        self.refs = {}

    # --- running things -------------------------------------------------
    def wine(self, program, args, cwd, timeout=300):
        # Files, not pipes: a wine process that outlives the program (the
        # server, the services of a new prefix) would hold a pipe open.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run([self.args.wine, str(program), *args], cwd=cwd, env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=timeout)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(done.args, done.returncode, out.read(), err.read())

    def exe(self, args, cwd):
        return self.wine(self.args.exe, args, cwd)

    def helper(self, args, cwd, timeout=300):
        done = self.wine(self.helper_exe, args, cwd, timeout)
        text = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n").strip()
        if done.returncode not in (0, 3):
            text += f" (exit status {done.returncode}: {lines(done.stderr)})"
        return done.returncode, text

    def record(self, verdict, table, row, detail=""):
        self.results.append((verdict, table, row, detail))
        print(f"{verdict:5} {table}: {row}" + (f"\n      {detail}" if detail else ""), flush=True)

    # --- the photos and the Linux program's outputs of them ---------------
    def photo(self, seed, *options):
        path = self.work / "photos" / f"seed{seed}{''.join(options)}.jpg"
        if not path.exists():
            path.parent.mkdir(exist_ok=True)
            subprocess.run([self.args.generator, str(path), "--seed", str(seed), *options], check=True,
                           capture_output=True)
        return path

    def ref(self, photo):
        """{suffix: bytes} of every output the Linux program writes for `photo`."""
        if photo not in self.refs:
            folder = self.work / "linux" / photo.stem
            folder.mkdir(parents=True)
            subprocess.run([self.args.linux, "-q", "-o", str(folder), str(photo)], check=True, capture_output=True)
            self.refs[photo] = {suffix: (folder / (photo.stem + suffix)).read_bytes()
                                for _, suffix in KINDS if (folder / (photo.stem + suffix)).exists()}
        return self.refs[photo]

    def outputs(self, photo, stem, suffixes=None):
        ref = self.ref(photo)
        return {stem + s: ref[s] for s in (suffixes or ref) if s in ref}


def tree(folder):
    """{relative path: bytes} of every file below `folder`, hidden ones too; links as 'link -> target'."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = Path(root) / name
            rel = str(path.relative_to(folder))
            if path.is_symlink():
                found[rel] = f"link -> {os.readlink(path)}"
            elif path.is_file():
                found[rel] = path.read_bytes()
    return found


def compare_files(expected, found):
    problems = []
    for name in sorted(set(expected) | set(found)):
        if name not in found:
            problems.append(f"{name}: missing")
        elif name not in expected:
            size = len(found[name]) if isinstance(found[name], bytes) else found[name]
            problems.append(f"{name}: not expected ({size} bytes)" if isinstance(size, int) else f"{name}: {size}")
        elif found[name] != expected[name]:
            problems.append(f"{name}: other bytes ({len(found[name])}, not {len(expected[name])})")
    return problems


def lines(data):
    return data.decode("utf-8", "replace").splitlines()


# --- 1. the table of path cases ----------------------------------------------

def path_cases(run):
    z = run.work / "z"
    (z / "in").mkdir(parents=True)
    p1, p2 = run.photo(1), run.photo(2, "--no-sound", "--big-endian")
    shutil.copy(p1, z / "in" / "DCP_0042.JPG")
    in_folder = {"DCP_0042.JPG": p1.read_bytes()}
    every = [(kind, s) for kind, s in KINDS]
    # Six folders of 45 characters: every path below them is longer than 260
    # characters, relative or absolute.
    segments = [f"folder {i} of a path longer than MAX_PATH, more" for i in range(6)]

    def saved(folder, stem, kinds=every, end="done."):
        return [f"Saving {kind} {folder}\\{stem}{s}...{end}" for kind, s in kinds]

    primary = KINDS[:1]

    def row(name, args, cwd=z, status=0, out=(), err=(), files=None, before=None, during=None, known=None):
        """files: {folder: {name: bytes}}, every file below each folder; known: the fault the row shows."""
        if before:
            skip = before()
            if skip:
                run.record("SKIP", "paths", name, skip)
                return
        if during:
            with during():
                done = run.exe(args, cwd)
        else:
            done = run.exe(args, cwd)
        problems = []
        if done.returncode != status:
            problems.append(f"exit status {done.returncode}, not {status}")
        for stream, got, want in (("stdout", lines(done.stdout), list(out)), ("stderr", lines(done.stderr), list(err))):
            if got != want:
                problems.append(f"{stream}:\n        " + "\n        ".join(got or ["(nothing)"])
                                + "\n      not:\n        " + "\n        ".join(want or ["(nothing)"]))
        for folder, expected in (files or {}).items():
            problems += [f"{folder.relative_to(run.work)}/{p}" for p in compare_files(expected, tree(folder))]
        if problems and known:
            problems.insert(0, f"known fault: {known}")
        run.record(("KNOWN" if known else "FAIL") if problems else "PASS", "paths", name, "\n      ".join(problems))

    absolute = z / "abs"
    absolute.mkdir()
    row("drive-absolute input and -o (Z:\\...)",
        ["-v", "-o", win(absolute), win(z / "in" / "DCP_0042.JPG")],
        out=saved(win(absolute), "DCP_0042"), files={absolute: run.outputs(p1, "DCP_0042"), z / "in": in_folder})

    (z / "rel").mkdir()
    row("drive-relative input (Z:DCP_0042.JPG, the current folder on Z:)",
        ["-v", "-P", "-o", "..\\rel", "Z:DCP_0042.JPG"], cwd=z / "in",
        out=saved("..\\rel", "DCP_0042", primary), files={z / "rel": run.outputs(p1, "DCP_0042", ["_p.jpg"])})

    (z / "mixed" / "a" / "b").mkdir(parents=True)
    row("'\\' and '/' mixed in one argument",
        ["-v", "-P", "-o", "mixed/a\\b", ".\\in/DCP_0042.JPG"],
        out=saved("mixed/a\\b", "DCP_0042", primary),
        files={z / "mixed": {"a/b/DCP_0042_p.jpg": run.ref(p1)["_p.jpg"]}})

    (z / "trail").mkdir()
    row("a trailing '\\' on -o (out\\ gives out\\\\stem_p.jpg)",
        ["-v", "-P", "-o", "trail\\", "in\\DCP_0042.JPG"],
        out=saved("trail\\", "DCP_0042", primary), files={z / "trail": run.outputs(p1, "DCP_0042", ["_p.jpg"])})

    drive = run.work / "d-drive"
    (drive / "out").mkdir(parents=True)
    os.symlink(drive, run.work / "prefix" / "dosdevices" / "d:")
    row("-o on another drive letter (D:\\out)",
        ["-v", "-P", "-o", "D:\\out", "in\\DCP_0042.JPG"],
        out=saved("D:\\out", "DCP_0042", primary), files={drive: {"out/DCP_0042_p.jpg": run.ref(p1)["_p.jpg"]}})

    # "D:" names the current folder on D:: the output joins it without a
    # separator, which would name D:'s root.
    (drive / "sub").mkdir()
    shutil.copy(p1, drive / "sub" / "DCP_0042.JPG")
    row("-o a bare drive letter (D:, the current folder on D: being D:\\sub)",
        ["-v", "-P", "-o", "D:", "DCP_0042.JPG"], cwd=drive / "sub",
        out=["Saving primary image D:DCP_0042_p.jpg...done."],
        files={drive: {"out/DCP_0042_p.jpg": run.ref(p1)["_p.jpg"], "sub/DCP_0042.JPG": p1.read_bytes(),
                       "sub/DCP_0042_p.jpg": run.ref(p1)["_p.jpg"]}})

    folder, name, target = "写真 é 😀", "Café 東京 😀.jpg", "出力 é 🎞"
    (z / folder).mkdir()
    (z / target).mkdir()
    shutil.copy(p1, z / folder / name)
    row("names with é, 東京 and an emoji: the input, its folder and -o",
        ["-v", "-o", target, f"{folder}\\{name}"],
        out=saved(target, "Café 東京 😀"),
        files={z / target: run.outputs(p1, "Café 東京 😀"), z / folder: {name: p1.read_bytes()}})

    case = z / "case"
    case.mkdir()
    shutil.copy(p1, case / "x.jpg")
    shutil.copy(p2, case / "X_P.JPG")
    row("-w, an output that is an input under another letter case (x.jpg's x_p.jpg is X_P.JPG)",
        ["-w", "-v", "-P", "x.jpg", "X_P.JPG"], cwd=case, status=1,
        out=saved(".", "x", primary, "error!") + ["Error while saving .\\x_p.jpg",
                                                  "The output would replace an input file."]
        + saved(".", "X_P", primary),
        err=["lumquist: 2 files taken apart, 0 not loaded; 1 output written, 0 skipped as existing, 1 failed"],
        files={case: {"x.jpg": p1.read_bytes(), "X_P.JPG": p2.read_bytes(), "X_P_p.jpg": run.ref(p2)["_p.jpg"]}})

    short = z / "short"
    short.mkdir()
    shutil.copy(p1, short / "Photo of the day.jpg")
    shutil.copy(p2, short / "Photo of the day_p.jpg")
    short_name = {}

    def find_short():
        code, text = run.helper(["short", "Photo of the day_p.jpg"], short)
        if code != 0:
            return f"wine gives no 8.3 short name (GetShortPathNameW: {text})"
        short_name["name"] = text
        return None

    def short_row():
        s = short_name["name"]
        stem = s[:s.rfind(".")]
        row(f"-w, an output that is an input under its 8.3 short name ({s})",
            ["-w", "-v", "-P", "Photo of the day.jpg", s], cwd=short, status=1,
            out=saved(".", "Photo of the day", primary, "error!")
            + ["Error while saving .\\Photo of the day_p.jpg", "The output would replace an input file."]
            + saved(".", stem, primary),
            err=["lumquist: 2 files taken apart, 0 not loaded; 1 output written, 0 skipped as existing, 1 failed"],
            files={short: {"Photo of the day.jpg": p1.read_bytes(), "Photo of the day_p.jpg": p2.read_bytes(),
                           f"{stem}_p.jpg": run.ref(p2)["_p.jpg"]}})

    reason = find_short()
    if reason:
        run.record("SKIP", "paths", "-w, an output that is an input under its 8.3 short name", reason)
    else:
        short_row()

    over = z / "over"
    over.mkdir()
    (over / "DCP_0042_p.jpg").write_bytes(b"x" * (1 << 20))  # longer than the new one: no tail may stay
    (over / "DCP_0042.txt").write_bytes(b"old\n" * 5000)
    row("-w over existing outputs longer than the new ones (replaced whole)",
        ["-w", "-v", "-P", "-I", "-o", "over", "in\\DCP_0042.JPG"],
        out=saved("over", "DCP_0042", KINDS[:2]), files={over: run.outputs(p1, "DCP_0042", ["_p.jpg", ".txt"])})

    # -r: two DCP_0001.JPG in two folders, and a link to a folder; lines and
    # files as the Linux program's on the same tree, with '\' for '/'.
    def tree_row(label, make_link):
        base = z / f"tree-{len(run.results)}"
        (base / "card" / "A").mkdir(parents=True)
        (base / "card" / "B").mkdir()
        shutil.copy(p1, base / "card" / "A" / "DCP_0001.JPG")
        shutil.copy(p2, base / "card" / "B" / "DCP_0001.JPG")
        reason = make_link(base)
        if reason:
            run.record("SKIP", "paths", label, reason)
            return
        linux = run.work / "linux-tree" / base.name
        shutil.copytree(base, linux, symlinks=True)
        (linux / "out").mkdir()
        ref = subprocess.run([run.args.linux, "-r", "-v", "-o", "out", "card"], cwd=linux, capture_output=True)
        (base / "out").mkdir()
        row(label, ["-r", "-v", "-o", "out", "card"], cwd=base, status=ref.returncode,
            out=[line.replace("/", "\\") for line in lines(ref.stdout)],
            err=[line.replace("/", "\\") for line in lines(ref.stderr)],
            files={base / "out": tree(linux / "out"), base / "card": tree(linux / "card")})

    def unix_link(base):
        os.symlink("A", base / "card" / "L")

    def api_link(kind):
        def make(base):
            code, text = run.helper(["link", kind, "card\\L", "card\\A"], base)
            return None if code == 0 else f"wine makes no {kind} to a folder ({text})"
        return make

    tree_row("-r over two same-named files in two folders and a Unix symbolic link to one "
             "(wine shows it as a reparse point): the link is not followed", unix_link)
    tree_row("-r, a symbolic link to a folder made by CreateSymbolicLinkW", api_link("symlink"))
    tree_row("-r, a junction made by FSCTL_SET_REPARSE_POINT", api_link("junction"))

    def deep_tree(base):
        deep = (base / "card" / "A").joinpath(*segments)
        deep.mkdir(parents=True)
        shutil.copy(p2, deep / "DCP_0002.JPG")

    tree_row("-r over a tree deeper than 260 characters: its folders made as deep below -o", deep_tree)

    held = z / "held"
    held.mkdir()
    (held / "DCP_0042_p.jpg").write_bytes(b"held by another process\n")

    class Holding:
        def __enter__(self):
            self.process = subprocess.Popen([run.args.wine, str(run.helper_exe), "hold", "held\\DCP_0042_p.jpg"],
                                            cwd=z, env=run.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            self.process.stdout.readline()  # "held"

        def __exit__(self, *exc):
            self.process.stdin.close()
            self.process.wait(60)

    row("-w, an output held open by another process without sharing (share mode 0)",
        ["-w", "-v", "-P", "-o", "held", "in\\DCP_0042.JPG"], status=1,
        out=saved("held", "DCP_0042", primary, "error!") + ["Error while saving held\\DCP_0042_p.jpg",
                                                             "Can't open the file."],
        files={held: {"DCP_0042_p.jpg": b"held by another process\n"}}, during=Holding)

    long_in = z.joinpath("long-in", *segments)
    long_out = z.joinpath("long-out", *segments)
    long_in.mkdir(parents=True)
    long_out.mkdir(parents=True)
    shutil.copy(p1, long_in / "DCP_0042.JPG")
    rel_in = "long-in\\" + "\\".join(segments) + "\\DCP_0042.JPG"
    rel_out = "long-out\\" + "\\".join(segments)
    assert len(rel_in) > 260 and len(rel_out) > 260
    row("paths longer than 260 characters: the input and its folder absolute, -o relative",
        ["-v", "-o", rel_out, win(long_in / "DCP_0042.JPG")],
        out=saved(rel_out, "DCP_0042"), files={long_out: run.outputs(p1, "DCP_0042"), long_in: in_folder})
    for old in long_out.iterdir():
        old.unlink()
    row("paths longer than 260 characters: the input relative, -o absolute",
        ["-v", "-P", "-o", win(long_out), rel_in],
        out=saved(win(long_out), "DCP_0042", primary), files={long_out: run.outputs(p1, "DCP_0042", ["_p.jpg"])})


# --- 2. a killed run -----------------------------------------------------------

def killed_runs(run):
    batch = run.work / "batch"
    (batch / "in").mkdir(parents=True)
    photos = [run.photo(seed, *(["--no-sound"] if seed % 3 == 0 else [])) for seed in range(1, 9)]
    names = [f"DCP_{i:04d}.JPG" for i in range(1, 201)]
    expected = {}
    for i, name in enumerate(names):
        photo = photos[i % len(photos)]
        shutil.copy(photo, batch / "in" / name)
        expected.update(run.outputs(photo, name[:-4]))
    inputs = tree(batch / "in")

    def command(folder, jobs):
        return ["-q", "-J", str(jobs), "-o", folder] + [f"in\\{name}" for name in names]

    def check_folder(folder):
        """Problems of what a stopped run left, and how many outputs it left."""
        found = tree(batch / folder)
        leftovers = {n: len(b) for n, b in found.items() if n.startswith(".lumquist-")}
        problems = [p for p in compare_files(expected, found) if not p.endswith(": missing")
                    and not p.startswith(".lumquist-")]
        return problems, leftovers, len(found) - len(leftovers)

    def rerun_and_check(folder, jobs, leftovers):
        """The same command again completes the set; what the stopped run left stays as it was."""
        done = run.exe(command(folder, jobs), batch)
        found = tree(batch / folder)
        for name, size in leftovers.items():
            if len(found.pop(name, b"")) != size:
                return [f"{name}: changed or gone in the run again"]
        problems = compare_files(expected, found)
        if done.returncode != 0:
            problems.insert(0, f"the run again: exit status {done.returncode}, not 0: {lines(done.stderr)}")
        if tree(batch / "in") != inputs:
            problems.append("the inputs changed")
        return problems

    for jobs in (1, 4):
        folder = f"full-{jobs}"
        (batch / folder).mkdir()
        code, text = run.helper(["run", str(run.args.exe), *command(folder, jobs)], batch)
        milliseconds = int(text.split()[0]) if code == 0 else 0
        problems = compare_files(expected, tree(batch / folder))
        if code != 0 or text.split()[1] != "0x00000000":
            problems.insert(0, f"the whole run: {text}")
        run.record("FAIL" if problems else "PASS", "killed",
                   f"-J {jobs}: the whole run, {len(names)} photos, {len(expected)} outputs, in {milliseconds} ms",
                   "\n      ".join(problems))
        if not milliseconds:
            continue
        delays = [("before any output", 0), ("a quarter through", milliseconds // 4),
                  ("half-way", milliseconds // 2), ("three quarters through", milliseconds * 3 // 4),
                  ("near the end", milliseconds * 9 // 10)]
        for label, delay in delays:
            # Once again if the helper itself failed (seen once, at -J 4 and
            # 0 ms with the suite running beside it), in a folder of its own.
            retried = ""
            for attempt in (1, 2):
                folder = f"kill-{jobs}-{delay}-{attempt}"
                (batch / folder).mkdir()
                code, text = run.helper(["kill", str(delay), str(run.args.exe), *command(folder, jobs)], batch)
                if code == 0:
                    break
                retried = f" (run again: the helper failed, {text})"
            problems, leftovers, present = check_folder(folder)
            if code != 0:
                problems.insert(0, f"the helper: {text}")
            if leftovers:
                problems.append(f"temporaries left: {leftovers}")
            if tree(batch / "in") != inputs:
                problems.append("the inputs changed")
            problems += rerun_and_check(folder, jobs, leftovers)
            name = (f"-J {jobs}, TerminateProcess {label} ({delay} ms): {present} outputs were there, "
                    f"status {text}{retried}")
            run.record("FAIL" if problems else "PASS", "killed", name, "\n      ".join(problems))

        script = shutil.which("script")
        events = {"c": "Ctrl-C", "break": "Ctrl-Break to a process group of its own",
                  "break-all": "Ctrl-Break to the whole console"}
        for event, what in events.items():
            label = f"-J {jobs}, console {what} half-way"
            if not script:
                run.record("SKIP", "killed", label, "no script(1) to give wine a terminal: wine gives a console "
                           "only to a program started on one")
                continue
            folder = f"{event}-{jobs}"
            (batch / folder).mkdir()
            result = batch / f"{folder}.result"
            line = shlex.join([run.args.wine, str(run.helper_exe), "ctrl", event, str(milliseconds // 2),
                               result.name, str(run.args.exe), *command(folder, jobs)])
            subprocess.run([script, "-qec", line, "/dev/null"], cwd=batch, env=run.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
            text = result.read_text().strip() if result.exists() else "(no result)"
            if not text.startswith("0x"):
                run.record("SKIP", "killed", label, f"wine does not deliver it: {text}")
                continue
            problems, leftovers, present = check_folder(folder)
            if leftovers:
                problems.append(f"temporaries left: {leftovers}")
            if tree(batch / "in") != inputs:
                problems.append("the inputs changed")
            notes = ""
            # Windows' default handler ends the process with STATUS_CONTROL_C_EXIT;
            # wine's with 0.
            if text == "0x00000000" and present < len(expected):
                notes = "; wine's default handler ended it with 0 (Windows: 0xC000013A)"
            elif text != "0xC000013A":
                problems.append(f"exit status {text}, not 0xC000013A")
            problems += rerun_and_check(folder, jobs, leftovers)
            run.record("FAIL" if problems else "PASS", "killed",
                       f"{label}: {present} outputs were there, status {text}{notes}", "\n      ".join(problems))


def end_servers_of(prefix):
    """Ends, by its id, a wineserver of `prefix` that outlived wineserver -k."""
    for entry in Path("/proc").iterdir():
        try:
            if entry.name.isdigit() and "wineserver" in (entry / "cmdline").read_text() \
                    and f"WINEPREFIX={prefix}".encode() in (entry / "environ").read_bytes().split(b"\0"):
                print(f"ending wineserver {entry.name}, left after wineserver -k")
                os.kill(int(entry.name), 9)
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--exe", required=True, type=Path, help="lumquist.exe")
    parser.add_argument("--linux", required=True, type=Path, help="the Linux build's lumquist")
    parser.add_argument("--generator", required=True, type=Path, help="the Linux build's lumquist-make-sample")
    parser.add_argument("--version", default="1.03", help="what lumquist.exe --version names")
    parser.add_argument("--cxx", default="x86_64-w64-mingw32-g++-posix", help="the compiler of the helper programs")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--strict", action="store_true", help="a row showing a known fault fails the run")
    args = parser.parse_args()
    args.wine = shutil.which("wine")
    for what, missing in ((f"no {args.exe} (cmake --preset windows && cmake --build --preset windows)",
                           not args.exe.is_file()),
                          ("wine is not installed (scripts/install-deps.sh windows)", not args.wine),
                          (f"no {args.cxx} to build the helpers", not shutil.which(args.cxx))):
        if missing:
            print(f"skipped: {what}")
            return SKIPPED
    for program in (args.linux, args.generator):
        if not program.is_file():
            print(f"skipped: no {program}")
            return SKIPPED
    args.exe, args.linux, args.generator = args.exe.resolve(), args.linux.resolve(), args.generator.resolve()

    began = time.monotonic()
    run = Run(args)
    run.helper_exe = run.work / "cli_helper.exe"
    # The helper builds while wine makes the prefix.
    compiler = subprocess.Popen([args.cxx, "-std=c++20", "-O2", "-Wall", "-Wextra", "-Wpedantic", "-Wshadow",
                                 "-Wconversion", "-Wsign-conversion", "-Werror", "-static", "-o", str(run.helper_exe),
                                 str(HERE / "cli_helper.cpp")])
    server = None
    try:
        (run.work / "prefix").mkdir()
        # One wineserver for the whole test, ended at its end.
        server = subprocess.Popen(["wineserver", "-p"], env=run.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        version = run.exe(["--version"], run.work)
        if version.returncode != 0 or lines(version.stdout) != [f"lumquist {args.version}"]:
            print(version.stderr.decode(errors="replace"), file=sys.stderr)
            print(f"FAIL: lumquist.exe --version under wine printed {lines(version.stdout)}")
            return 1
        if compiler.wait() != 0:
            print("FAIL: the helper programs do not build")
            return 1
        path_cases(run)
        killed_runs(run)
    finally:
        subprocess.run(["wineserver", "-k"], env=run.env, capture_output=True)
        if server:
            server.wait()
        end_servers_of(run.env["WINEPREFIX"])
        if args.keep:
            print(f"work folder kept: {run.work}")
        else:
            shutil.rmtree(run.work, ignore_errors=True)

    counts = {v: sum(1 for r in run.results if r[0] == v) for v in ("PASS", "FAIL", "KNOWN", "SKIP")}
    print(f"windows cli test: {counts['PASS']} passed, {counts['FAIL']} failed, {counts['KNOWN']} showed a known "
          f"fault, {counts['SKIP']} skipped, in {time.monotonic() - began:.0f} s")
    return 1 if counts["FAIL"] or (args.strict and counts["KNOWN"]) else 0


if __name__ == "__main__":
    sys.exit(main())
