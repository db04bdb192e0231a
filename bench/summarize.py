#!/usr/bin/env python3
"""Turns the hyperfine JSON and the peak-RSS list of bench/run.sh into one table.

Usage: summarize.py BENCH_DIR
Reads GROUP.json and GROUP-peers.json (hyperfine --export-json) and rss.tsv
(group, tool, max RSS in KiB, files written) for the groups camera, large,
single, single-large; prints a Markdown table and the targets met or missed.
"""

import json
import os
import statistics
import sys

GROUPS = [
    ("camera", "1,000 camera-size files, one process"),
    ("large", "100 large files, one process"),
    ("single", "one camera-size file, one invocation"),
    ("single-large", "one large file, one invocation"),
]
TIME_TARGET = {"camera": 1.15, "large": 1.10, "single": 1.5, "single-large": 1.5}
RSS_SLACK_KIB = 1024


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


def main():
    work = sys.argv[1]
    rss = load_rss(os.path.join(work, "rss.tsv"))
    lines = [
        "| group | command | median wall | fastest run | × floor | peak RSS | RSS − floor | files written |",
        "|---|---|---:|---:|---:|---:|---:|---:|",
    ]
    verdicts = []
    for group, title in GROUPS:
        times = load_times(os.path.join(work, f"{group}.json"))
        times.update(load_times(os.path.join(work, f"{group}-peers.json")))
        if "floor" not in times:
            continue
        fastest = {tool: t[1] for tool, t in times.items()}
        times = {tool: t[0] for tool, t in times.items()}
        floor = times["floor"]
        floor_rss = rss.get((group, "floor"), (None, 0))[0]
        for tool, median in times.items():
            kib, files = rss.get((group, tool), (None, ""))
            delta = "" if kib is None or floor_rss is None else f"{(kib - floor_rss) / 1024:+.2f} MiB"
            mem = "" if kib is None else f"{kib / 1024:.1f} MiB"
            lines.append(
                f"| {group} | {tool} | {median * 1000:.1f} ms | {fastest[tool] * 1000:.1f} ms | {median / floor:.2f} |"
                f" {mem} | {delta} | {files} |"
            )
        if "lumquist" in times:
            ratio = times["lumquist"] / floor
            limit = TIME_TARGET[group]
            verdicts.append((f"{title}: lumquist {ratio:.3f}× floor (target ≤ {limit}×)", ratio <= limit))
            for tool, median in times.items():
                if tool not in ("floor", "lumquist"):
                    verdicts.append(
                        (f"{title}: {tool} {median / times['lumquist']:.1f}× lumquist's time", median > times["lumquist"])
                    )
        if group in ("large", "single-large"):
            kib = rss.get((group, "lumquist"), (None, 0))[0]
            if kib is not None and floor_rss is not None:
                verdicts.append(
                    (
                        f"{title}: lumquist peak RSS {kib - floor_rss:+d} KiB over the floor (target ≤ +{RSS_SLACK_KIB} KiB)",
                        kib - floor_rss <= RSS_SLACK_KIB,
                    )
                )
    print("\n".join(lines))
    print()
    print("Targets:")
    for text, ok in verdicts:
        print(f"- {'met   ' if ok else 'MISSED'} {text}")


if __name__ == "__main__":
    main()
