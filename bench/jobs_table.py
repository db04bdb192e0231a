#!/usr/bin/env python3
"""The table of bench/jobs.sh, in Markdown, from its rounds.

Usage: jobs_table.py JSON_DIR STATE_BEFORE STATE_AFTER PIN JOBS...
Reads BATCH-JOBS-rN.json (commands lumquist, floor, xargs, and into one
folder lumquist-no-w) for the batches
folder, tree10 and tree100, small-BATCH-rN.json (commands jobs-1 and jobs-0,
lumquist -J 1 and -J 0) for one, ten and failing, and rss.tsv (batch, jobs,
max RSS in KiB, files written); writes JSON_DIR/points.dat for the plot (batch, jobs, speed-up of
lumquist, floor and xargs over the floor at one thread) and prints the
tables and the targets met or missed.
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rounds import Rounds, ms, print_targets  # noqa: E402

BATCHES = [
    ("folder", "one folder"),
    ("tree10", "tree of 10 folders, -r"),
    ("tree100", "tree of 100 folders, -r"),
]
SMALL = [
    ("one", "1 camera-size file, -w -r, all outputs"),
    ("ten", "10 camera-size files, -w -r, all outputs"),
    ("failing", "400 small files that are not photos of the format, -r -l"),
]
# lumquist ÷ the parallel floor: into one folder, at every job count; in a
# tree, at 8 jobs and more.
FOLDER_TARGET = 1.05
TREE_TARGET = 1.10
# -J 0 ÷ -J 1 on the small batches: no slower beyond noise.
SMALL_TARGET = 1.05


def main():
    work, before, after, pin = sys.argv[1:5]
    jobs = sys.argv[5:]
    rss = {}
    for line in open(os.path.join(work, "rss.tsv")):
        batch, j, kib, written = line.rstrip("\n").split("\t")
        rss[(batch, j)] = (int(kib), int(written))
    verdicts = []
    lines = [
        "| batch | --jobs | lumquist | parallel floor | xargs -P | lumquist ÷ floor, rounds | xargs ÷ floor, rounds"
        " | speed-up lumquist / floor / xargs | lumquist peak RSS | files written | without -w ÷ floor, rounds |",
        "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    with open(os.path.join(work, "points.dat"), "w") as points:
        for batch, title in BATCHES:
            base = None
            for j in jobs:
                t = Rounds(os.path.join(work, f"{batch}-{j}"))
                if not t.has("lumquist") or not t.has("floor"):
                    continue
                if base is None:
                    base = t.median("floor")
                speed = {c: base / t.median(c) for c in ("lumquist", "floor", "xargs")}
                kib, written = rss.get((batch, j), (0, 0))
                lines.append(
                    f"| {title} | {j} | {ms(t.median('lumquist'))} | {ms(t.median('floor'))} | {ms(t.median('xargs'))}"
                    f" | {t.spread('lumquist', 'floor')} | {t.spread('xargs', 'floor')}"
                    f" | {speed['lumquist']:.2f} / {speed['floor']:.2f} / {speed['xargs']:.2f}"
                    f" | {kib / 1024:.1f} MiB | {written}"
                    f" | {t.spread('lumquist-no-w', 'floor') if t.has('lumquist-no-w') else ''} |"
                )
                points.write(f"{batch} {j} {speed['lumquist']:.3f} {speed['floor']:.3f} {speed['xargs']:.3f}\n")
                ratio = t.ratio("lumquist", "floor")
                if batch == "folder":
                    verdicts.append((f"{title}, {j} jobs: lumquist {ratio:.2f}× the parallel floor (target ≤ {FOLDER_TARGET}×)",
                                     ratio <= FOLDER_TARGET))
                elif int(j) >= 8:
                    verdicts.append((f"{title}, {j} jobs: lumquist {ratio:.2f}× the parallel floor (target ≤ {TREE_TARGET}×)",
                                     ratio <= TREE_TARGET))
    small = [
        "| batch | -J 1 | -J 0 | -J 0 ÷ -J 1, rounds | CPU -J 1 | CPU -J 0 | peak RSS -J 1 | peak RSS -J 0 |",
        "|---|---:|---:|---:|---:|---:|---:|---:|",
    ]
    for batch, title in SMALL:
        t = Rounds(os.path.join(work, f"small-{batch}"))
        if not t.has("jobs-1") or not t.has("jobs-0"):
            continue
        one, zero = rss.get((f"small-{batch}", "1"), (0, 0))[0], rss.get((f"small-{batch}", "0"), (0, 0))[0]
        small.append(
            f"| {title} | {ms(t.median('jobs-1'))} | {ms(t.median('jobs-0'))} | {t.spread('jobs-0', 'jobs-1')}"
            f" | {ms(t.cpu('jobs-1'))} | {ms(t.cpu('jobs-0'))} | {one / 1024:.1f} MiB | {zero / 1024:.1f} MiB |"
        )
        ratio = t.ratio("jobs-0", "jobs-1")
        verdicts.append((f"{title}: -J 0 {ratio:.2f}× -J 1 (target ≤ {SMALL_TARGET}×)", ratio <= SMALL_TARGET))

    first = Rounds(os.path.join(work, f"folder-{jobs[0]}"))
    n_rounds = len(first.rounds)
    n_runs = first.runs("lumquist") // n_rounds if n_rounds else 0
    print(f"Before: {before}. After: {after}." + (f" Every command pinned to CPUs {pin} (taskset)." if pin else ""))
    print()
    print(f"1,000 camera-size files, all outputs, lumquist with -w; {n_rounds} rounds of {n_runs} runs a command; medians of all runs;"
          " ÷ floor: the median of the rounds' ratios (lowest–highest round); speed-up over the parallel floor"
          " at one thread of the same batch.")
    print()
    print("\n".join(lines))
    print()
    print("lumquist -J 0 (one job per online processor) against -J 1 on small batches; CPU: user + system:")
    print()
    print("\n".join(small))
    print()
    print_targets(verdicts)


if __name__ == "__main__":
    main()
