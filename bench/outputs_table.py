#!/usr/bin/env python3
"""Turns the hyperfine JSON and peak memory of bench/outputs.sh into tables.

Usage: outputs_table.py JSON_DIR [COLD_NOTE]
Reads KIND-GROUP-ROW.json (KIND warm or cold; commands floor, floor-W (its
outputs published as lumquist publishes them), lumquist and perhaps before) and rss.tsv (group, row, tool, max RSS in KiB); prints a
Markdown table per kind, -I before and after, the memory of --list and -I on
the two batches, and the targets met or missed.
"""

import json
import os
import statistics
import sys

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
TIME_TARGET = 1.15
BEFORE_TARGET = 10.0
# Peak memory "independent of size": the large batch within this of the camera batch.
RSS_SLACK_KIB = 512


def medians(path):
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return {r["command"]: statistics.median(r["times"]) for r in json.load(f)["results"]}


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


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def table(work, kind, rss, verdicts):
    lines = [
        "| batch | output | lumquist | floor | median lumquist | median floor | × floor | median floor -W | × floor -W |"
        + (" peak RSS lumquist | peak RSS floor |" if kind == "warm" else ""),
        "|---|---|---|---|---:|---:|---:|---:|---:|" + ("---:|---:|" if kind == "warm" else ""),
    ]
    for group, title in GROUPS.items():
        for row, ours, theirs in ROWS:
            t = medians(os.path.join(work, f"{kind}-{group}-{row}.json"))
            if "floor" not in t or "lumquist" not in t:
                continue
            ratio = t["lumquist"] / t["floor"]
            line = f"| {title} | {row} | `{ours}` | `{theirs}` | {ms(t['lumquist'])} | {ms(t['floor'])} | {ratio:.2f} |"
            if "floor-W" in t:
                line += f" {ms(t['floor-W'])} | {t['lumquist'] / t['floor-W']:.2f} |"
            else:
                line += " | |"
            if kind == "warm":
                line += f" {mib(rss.get((group, row, 'lumquist')))} | {mib(rss.get((group, row, 'floor')))} |"
            lines.append(line)
            verdicts.append((f"{kind}, {title}, {ours}: {ratio:.3f}× floor (target ≤ {TIME_TARGET}×)", ratio <= TIME_TARGET))
    return lines


def main():
    work = sys.argv[1]
    cold_note = sys.argv[2] if len(sys.argv) > 2 else ""
    rss = load_rss(os.path.join(work, "rss.tsv"))
    verdicts = []
    for kind, heading in (("warm", "page cache warm"), ("cold", "page cache dropped before every run")):
        lines = table(work, kind, rss, verdicts)
        if len(lines) > 2:
            print(f"\n{heading}:\n")
            print("\n".join(lines))
    if cold_note:
        print(f"\n{cold_note}")

    before_lines = []
    for row in ("I", "all"):
        t = medians(os.path.join(work, f"warm-large-{row}.json"))
        if "before" in t:
            gain = t["before"] / t["lumquist"]
            before_lines.append(f"| {row} | {ms(t['before'])} | {ms(t['lumquist'])} | {gain:.1f}× |")
            if row == "I":
                verdicts.append((f"-I on 100 large files {gain:.1f}× faster than before (target ≥ {BEFORE_TARGET}×)", gain >= BEFORE_TARGET))
    if before_lines:
        print("\n100 large files, before load read only the head and now:\n")
        print("| output | before | now | before ÷ now |\n|---|---:|---:|---:|")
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

    print("\nTargets:")
    for text, ok in verdicts:
        print(f"- {'met   ' if ok else 'MISSED'} {text}")


if __name__ == "__main__":
    main()
