#!/usr/bin/env python3
"""The rounds of bench/rounds.sh read back, and their ratios.

Usage: rounds.py --round FILE   (one line: each command's median in a round)
As a module: Rows(prefix) holds the rounds PREFIX-r1.json, PREFIX-r2.json ...

The verdict on two commands is the median of the rounds' ratios, each round's
the ratio of the two commands' medians in that round, printed with the
lowest and highest of them: commands of one round ran within seconds of one
another, so a drift of the machine's speed moves both sides of that round's
ratio, and the median sets aside a round that a burst of other work hit.
"""

import glob
import json
import re
import statistics
import sys


class Rounds:
    """For each command, the times of each round."""

    def __init__(self, prefix):
        def number(path):
            return int(re.search(r"-r(\d+)\.json$", path).group(1))

        paths = [p for p in glob.glob(glob.escape(prefix) + "-r*.json") if re.search(r"-r\d+\.json$", p)]
        self.rounds = []
        for path in sorted(paths, key=number):
            with open(path) as f:
                self.rounds.append({r["command"]: r for r in json.load(f)["results"]})

    def has(self, command):
        return bool(self.rounds) and all(command in r for r in self.rounds)

    def times(self, command):
        return [t for r in self.rounds for t in r[command]["times"]]

    def median(self, command):
        return statistics.median(self.times(command))

    def fastest(self, command):
        return min(self.times(command))

    def runs(self, command):
        return len(self.times(command))

    def cpu(self, command):
        """User + system time, the median of the rounds' means."""
        return statistics.median(r[command]["user"] + r[command]["system"] for r in self.rounds)

    def round_ratios(self, a, b):
        return [statistics.median(r[a]["times"]) / statistics.median(r[b]["times"]) for r in self.rounds]

    def ratio(self, a, b):
        """The median of the rounds' ratios a ÷ b: the verdict."""
        return statistics.median(self.round_ratios(a, b))

    def spread(self, a, b):
        """The verdict with the lowest and highest round, as the tables show it."""
        ratios = self.round_ratios(a, b)
        return f"{statistics.median(ratios):.2f} ({min(ratios):.2f}–{max(ratios):.2f})"


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def print_targets(verdicts):
    """The targets, as (text, met) pairs, one line each under "Targets:"."""
    print("Targets:")
    for text, ok in verdicts:
        print(f"- {'met   ' if ok else 'MISSED'} {text}")


def print_round(path):
    with open(path) as f:
        results = json.load(f)["results"]
    number = re.search(r"-r(\d+)\.json$", path)
    print(f"  round {number.group(1) if number else '?'}: "
          + ", ".join(f"{r['command']} {ms(statistics.median(r['times']))}" for r in sorted(results, key=lambda r: r["command"])))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--round":
        print_round(sys.argv[2])
    else:
        sys.exit(__doc__.split("\n\n")[1])
