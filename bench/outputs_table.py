#!/usr/bin/env python3
"""Turns the hyperfine JSON and peak memory of bench/outputs.sh into tables.

Usage: outputs_table.py JSON_DIR [COLD_NOTE]
       outputs_table.py --round FILE   (one line: each command's median in a round)

Reads KIND-GROUP-ROW-rN.json, one file per round N (KIND warm or cold;
commands floor, floor-W (its outputs published as lumquist publishes them),
lumquist and perhaps before) and rss.tsv (group, row, tool, max RSS in KiB);
prints a Markdown table per kind, -I before and after, the memory of --list
and -I on the two batches, and the targets met or missed.

Two ratios are shown for each pair of commands: the ratio of the medians over
all runs, and the median of the rounds' ratios (each round's the ratio of the
two commands' medians in that round). The verdict is the median of the rounds'
ratios. The commands of a round run within seconds of one another, so when the
machine's speed drifts between rounds (a shared machine: the same row has
moved by 1.7× between two runs), both sides of that round's ratio move
together and the drift cancels; the median over the rounds then sets aside a
round in which a burst of other work hit one command only. The medians over
all runs pool fast and slow rounds, and each of them can land in a different
one. The table shows both; when they disagree much, the machine was too busy
for the row to mean anything.

The target is against TARGET_FLOOR (environment BENCH_TARGET_FLOOR, "floor-W"
or "floor"): by default the floor that publishes its outputs as lumquist
does; --list writes standard output only and has no such floor, so its target
is always the plain floor.
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rounds import Rounds, ms, print_round, print_targets  # noqa: E402

GROUPS = {"camera": "1,000 camera-size", "large": "100 large"}
ROWS = [
    ("P", "-P", "-O p"),
    ("I", "-I", "-O i"),
    ("S", "-S", "-O s"),
    ("T", "-T", "-O t"),
    ("A", "-A", "-O a"),
    ("list", "--list", "-l"),
    ("all", "all outputs", "all outputs"),
]
FLOOR_NAMES = {"floor": "floor", "floor-W": "floor -W"}
TARGET_FLOOR = os.environ.get("BENCH_TARGET_FLOOR", "floor-W")
TIME_TARGET = 1.15
BEFORE_TARGET = 10.0
# Peak memory "independent of size": the large batch within this of the camera batch.
RSS_SLACK_KIB = 512


def load_row(work, kind, group, row):
    return Rounds(os.path.join(work, f"{kind}-{group}-{row}"))


def load_rss(path):
    rss = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                group, row, tool, kib = line.rstrip("\n").split("\t")
                rss[(group, row, tool)] = int(kib) if kib else None
    return rss


def mib(kib):
    return "" if kib is None else f"{kib / 1024:.1f} MiB"


def table(work, kind, rss, verdicts):
    lines = [
        "| batch | output | lumquist | floor | rounds × runs | median lumquist | median floor | median floor -W"
        " | × floor, medians | × floor, rounds | × floor -W, medians | × floor -W, rounds |"
        + (" peak RSS lumquist | peak RSS floor |" if kind == "warm" else ""),
        "|---|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|" + ("---:|---:|" if kind == "warm" else ""),
    ]
    for group, title in GROUPS.items():
        for row, ours, theirs in ROWS:
            t = load_row(work, kind, group, row)
            if not t.has("floor") or not t.has("lumquist"):
                continue
            rounds = len(t.rounds)
            line = (
                f"| {title} | {row} | `{ours}` | `{theirs}` | {rounds} × {t.runs('lumquist') // rounds}"
                f" | {ms(t.median('lumquist'))} | {ms(t.median('floor'))}"
            )
            with_w = t.has("floor-W")
            line += f" | {ms(t.median('floor-W'))}" if with_w else " |"
            line += f" | {t.median('lumquist') / t.median('floor'):.2f} | {t.spread('lumquist', 'floor')}"
            if with_w:
                line += f" | {t.median('lumquist') / t.median('floor-W'):.2f} | {t.spread('lumquist', 'floor-W')} |"
            else:
                line += " | | |"
            if kind == "warm":
                line += f" {mib(rss.get((group, row, 'lumquist')))} | {mib(rss.get((group, row, 'floor')))} |"
            lines.append(line)

            target = TARGET_FLOOR if t.has(TARGET_FLOOR) else "floor"
            shown = [f for f in FLOOR_NAMES if t.has(f)]
            text = ", ".join(f"{t.ratio('lumquist', f):.3f}× {FLOOR_NAMES[f]}" for f in shown)
            verdicts.append(
                (f"{kind}, {title}, {ours}: {text} (target ≤ {TIME_TARGET}× {FLOOR_NAMES[target]})",
                 t.ratio("lumquist", target) <= TIME_TARGET)
            )
    return lines


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--round":
        print_round(sys.argv[2])
        return
    if TARGET_FLOOR not in FLOOR_NAMES:
        sys.exit(f"outputs_table: BENCH_TARGET_FLOOR must be floor or floor-W, not {TARGET_FLOOR!r}")
    work = sys.argv[1]
    cold_note = sys.argv[2] if len(sys.argv) > 2 else ""
    rss = load_rss(os.path.join(work, "rss.tsv"))
    verdicts = []
    for kind, heading in (("warm", "page cache warm"), ("cold", "page cache dropped before every run")):
        lines = table(work, kind, rss, verdicts)
        if len(lines) > 2:
            print(f"\n{heading}:\n")
            print("\n".join(lines))
    if verdicts:
        print("\n× …, medians: the ratio of the medians over all runs; × …, rounds: the median of the"
              " rounds' ratios (lowest–highest), the verdict.")
    if cold_note:
        print(f"\n{cold_note}")

    before_lines = []
    for row in ("I", "all"):
        t = load_row(work, "warm", "large", row)
        if t.has("before") and t.has("lumquist"):
            gain = t.ratio("before", "lumquist")
            before_lines.append(
                f"| {row} | {ms(t.median('before'))} | {ms(t.median('lumquist'))}"
                f" | {t.median('before') / t.median('lumquist'):.1f}× | {gain:.1f}× |"
            )
            if row == "I":
                verdicts.append((f"-I on 100 large files {gain:.1f}× faster than before (target ≥ {BEFORE_TARGET}×)", gain >= BEFORE_TARGET))
    if before_lines:
        print("\n100 large files, before load read only the head and now:\n")
        print("| output | before | now | before ÷ now, medians | before ÷ now, rounds |\n|---|---:|---:|---:|---:|")
        print("\n".join(before_lines))

    mem = []
    for row, ours in (("list", "--list"), ("I", "-I")):
        cam, big = rss.get(("camera", row, "lumquist")), rss.get(("large", row, "lumquist"))
        if cam is None or big is None:
            continue
        mem.append(f"| `{ours}` | {mib(cam)} | {mib(big)} | {(big - cam) / 1024:+.2f} MiB |")
        verdicts.append(
            (f"peak memory of {ours}: large {big - cam:+d} KiB against camera-size (target: independent of size, ±{RSS_SLACK_KIB} KiB)",
             abs(big - cam) <= RSS_SLACK_KIB)
        )
    if mem:
        print("\nPeak memory of lumquist, camera-size (0.48 MB) against large (9.8 MB) files:\n")
        print("| output | 1,000 camera-size | 100 large | large − camera |\n|---|---:|---:|---:|")
        print("\n".join(mem))

    print()
    print_targets(verdicts)


if __name__ == "__main__":
    main()
