#!/usr/bin/env python3
"""Turns the hyperfine JSON and the lists of bench/run.sh into two tables.

Usage: summarize.py BENCH_DIR [STATE_BEFORE STATE_AFTER [PIN]]
Reads, for the groups camera, large, single, single-large and cores, the
rounds rounds/GROUP-rN.json (floor, floor-W and lumquist, all outputs; see
bench/rounds.py), GROUP-single.json (lumquist, one output) and
GROUP-peers.json (the peers doing the same) as hyperfine --export-json wrote
them, rss.tsv (group, tool, max RSS in KiB, files written) and same.tsv
(group, lumquist's command, the peer's, same or differ, what both wrote);
prints the machine's state, a Markdown table against the floors, one
against the peers, and the targets met or missed.

A row is judged by the median of its rounds' ratios, lumquist's time over
the floor's in each round, against TARGET_FLOOR (environment
BENCH_TARGET_FLOOR: "floor-W", the default, the floor that publishes its
outputs as lumquist does, or "floor").
"""

import json
import os
import statistics
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from rounds import Rounds, print_targets  # noqa: E402

GROUPS = [
    ("camera", "1,000 camera-size files, one process"),
    ("large", "100 large files, one process"),
    ("single", "one camera-size file, one invocation"),
    ("single-large", "one large file, one invocation"),
    ("cores", "1,000 camera-size files, one process, every processor (-J 0, -j)"),
]
TIME_TARGET = {"camera": 1.15, "large": 1.10, "single": 1.2, "single-large": 1.5, "cores": 1.05}
FLOOR_NAMES = {"floor": "floor", "floor-W": "floor -W"}
TARGET_FLOOR = os.environ.get("BENCH_TARGET_FLOOR", "floor-W")
RSS_SLACK_KIB = 1024
# The same work by lumquist and a peer: the names of the two commands in
# bench/run.sh, the output, and the two command lines as the table shows them.
PAIRS = [
    ("lumquist-S", "exiftool-S", "screen nail", "lumquist -S", "exiftool -b -PreviewImage -w"),
    ("lumquist-A", "exiftool-A", "sound note", "lumquist -A", "exiftool -b -AudioStream -w"),
    ("lumquist-T", "exiv2-T", "thumbnail", "lumquist -T", "exiv2 -ep1"),
]
WHAT_BOTH_WROTE = {
    "lumquist-S": "STEM_s.jpg, the same bytes as exiftool's PreviewImage",
    "lumquist-A": "STEM.wav, the same bytes as exiftool's AudioStream",
    "lumquist-T": "STEM_t.rgb, the same bytes as the strip of exiv2's STEM-preview1.tif",
}


def load_times(path):
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        results = json.load(f)["results"]
    return {r["command"]: (statistics.median(r["times"]), min(r["times"])) for r in results}


def load_rss(path):
    rss = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                group, tool, kib, files = line.rstrip("\n").split("\t")
                rss[(group, tool)] = (int(kib) if kib else None, int(files))
    return rss


def load_same(path):
    same = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                group, ours, _theirs, verdict, detail = line.rstrip("\n").split("\t")
                same[(group, ours)] = (verdict, detail)
    return same


def mib(kib):
    return "" if kib is None else f"{kib / 1024:.1f} MiB"


def what_both_wrote(same, group, ours):
    verdict, detail = same.get((group, ours), ("", ""))
    if verdict == "same":
        files, total = detail.split()
        return f"{int(files):,} × {WHAT_BOTH_WROTE[ours]}; {int(total) / 1e6:.2f} MB", True
    if verdict == "differ":
        return f"NOT THE SAME: {detail}", False
    return "not checked", False


def peer_table(work, rss, verdicts):
    same = load_same(os.path.join(work, "same.tsv"))
    lines = [
        "| group | output | lumquist | peer | lumquist median | peer median | peer × lumquist"
        " | lumquist peak RSS | peer peak RSS | what both wrote |",
        "|---|---|---|---|---:|---:|---:|---:|---:|---|",
    ]
    for group, title in GROUPS:
        ours_times = load_times(os.path.join(work, f"{group}-single.json"))
        peer_times = load_times(os.path.join(work, f"{group}-peers.json"))
        for ours, theirs, output, ours_shown, theirs_shown in PAIRS:
            if ours not in ours_times or theirs not in peer_times:
                continue
            a, b = ours_times[ours][0], peer_times[theirs][0]
            wrote, equal = what_both_wrote(same, group, ours)
            lines.append(
                f"| {group} | {output} | `{ours_shown}` | `{theirs_shown}` | {a * 1000:.1f} ms | {b * 1000:.1f} ms"
                f" | {b / a:.1f} | {mib(rss.get((group, ours), (None, 0))[0])}"
                f" | {mib(rss.get((group, theirs), (None, 0))[0])} | {wrote} |"
            )
            verdicts.append((f"{title}, {output}: {theirs_shown.split()[0]} {b / a:.1f}× lumquist's time", b > a))
            verdicts.append((f"{title}, {output}: the peer wrote the bytes lumquist wrote", equal))
    return lines


def main():
    work = sys.argv[1]
    before, after, pin = (sys.argv[2:5] + ["", "", ""])[:3]
    if TARGET_FLOOR not in FLOOR_NAMES:
        sys.exit(f"summarize: BENCH_TARGET_FLOOR must be floor or floor-W, not {TARGET_FLOOR!r}")
    rss = load_rss(os.path.join(work, "rss.tsv"))
    lines = [
        "| group | command | rounds × runs | median wall | fastest run | × floor, rounds | × floor -W, rounds"
        " | peak RSS | RSS − floor | files written |",
        "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    verdicts = []
    for group, title in GROUPS:
        t = Rounds(os.path.join(work, "rounds", group))
        if not t.has("floor"):
            continue
        floor_rss = rss.get((group, "floor"), (None, 0))[0]
        n_rounds = len(t.rounds)
        for tool in ("floor", "floor-W", "lumquist"):
            if not t.has(tool):
                continue
            kib, files = rss.get((group, tool), (None, ""))
            delta = "" if kib is None or floor_rss is None else f"{(kib - floor_rss) / 1024:+.2f} MiB"
            mem = "" if kib is None else f"{kib / 1024:.1f} MiB"
            against_w = t.spread(tool, "floor-W") if t.has("floor-W") else ""
            lines.append(
                f"| {group} | {tool} | {n_rounds} × {t.runs(tool) // n_rounds} | {t.median(tool) * 1000:.1f} ms"
                f" | {t.fastest(tool) * 1000:.1f} ms | {t.spread(tool, 'floor')} | {against_w} | {mem} | {delta} | {files} |"
            )
        if t.has("lumquist"):
            target = TARGET_FLOOR if t.has(TARGET_FLOOR) else "floor"
            shown = ", ".join(f"{t.ratio('lumquist', f):.3f}× {FLOOR_NAMES[f]}" for f in FLOOR_NAMES if t.has(f))
            limit = TIME_TARGET[group]
            verdicts.append((f"{title}: lumquist {shown} (target ≤ {limit}× {FLOOR_NAMES[target]})",
                             t.ratio("lumquist", target) <= limit))
        if group in ("large", "single-large"):
            kib = rss.get((group, "lumquist"), (None, 0))[0]
            if kib is not None and floor_rss is not None:
                verdicts.append(
                    (
                        f"{title}: lumquist peak RSS {kib - floor_rss:+d} KiB over the floor (target ≤ +{RSS_SLACK_KIB} KiB)",
                        kib - floor_rss <= RSS_SLACK_KIB,
                    )
                )
    if before:
        print(f"Before: {before}. After: {after}." + (f" The rows pinned to CPUs {pin} (taskset)." if pin else ""))
        print()
    print("\n".join(lines))
    print()
    print("× floor, rounds: the median of the rounds' ratios (lowest–highest round), each round's the ratio of the"
          " two commands' medians in it; the floor at one thread except in the cores row (one thread a processor).")
    peers = peer_table(work, rss, verdicts)
    if len(peers) > 2:
        print()
        print("\n".join(peers))
    print()
    print_targets(verdicts)


if __name__ == "__main__":
    main()
