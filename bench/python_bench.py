"""Time per photo through the Python module against the program doing the
same work, and eight threads against one (not a test: figures for
docs/python.md).

    PYTHONPATH=build/ci/python/site python3 bench/python_bench.py PROGRAM GENERATOR [COPIES]

On COPIES photos of the sample generator (hard links of three kinds, sound
and none; default 1,000), each measured ROUNDS times (BENCH_ROUNDS, default
5), the median shown:
  parts    lumquist.open and every part in memory: record, captured,
           listing, screen nail, thumbnail and its PNG, sound, primary image
  save     lumquist.open and save_all(thumbnail_png=True) into a fresh folder:
           the program's work of `-q --thumbnail-png -o OUT`
  program  one `lumquist -q --thumbnail-png -o OUT` over the same photos
  threads  parts on a pool of 8 threads against 1 thread, on the same photos,
           with the PNG and without it
"""

from __future__ import annotations

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import lumquist


def all_parts(path: Path, png: bool = True) -> int:
    photo = lumquist.open(path)
    size = len(photo.record) + len(photo.listing)
    photo.captured
    size += len(photo.screen_nail.data) + len(photo.thumbnail.data) + (len(photo.thumbnail.to_png()) if png else 0)
    size += len(photo.sound or b"") + len(photo.primary_image)
    return size


def all_but_png(path: Path) -> int:
    return all_parts(path, False)


def median_seconds(work, rounds: int) -> float:
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main() -> int:
    program, generator = sys.argv[1], sys.argv[2]
    copies = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    rounds = int(os.environ.get("BENCH_ROUNDS", "5"))
    work = Path(tempfile.mkdtemp(prefix="lumquist-python-bench-"))
    try:
        kinds = [["--seed", "1"], ["--seed", "2", "--big-endian", "--ycbcr"], ["--seed", "3", "--no-sound"]]
        for i, options in enumerate(kinds):
            subprocess.run([generator, str(work / f"kind{i}.jpg"), *options], check=True, capture_output=True)
        corpus = work / "in"
        corpus.mkdir()
        paths = []
        for i in range(copies):
            path = corpus / f"p{i:05}.jpg"
            os.link(work / f"kind{i % len(kinds)}.jpg", path)
            paths.append(path)
        names = [p.name for p in paths]

        def fresh(label: str) -> Path:
            out = work / label
            shutil.rmtree(out, ignore_errors=True)
            out.mkdir()
            return out

        def parts() -> None:
            for path in paths:
                all_parts(path)

        def save() -> None:
            out = fresh("save")
            for path in paths:
                lumquist.open(path).save_all(out, thumbnail_png=True)

        def run_program() -> None:
            out = fresh("program")
            subprocess.run([program, "-q", "--thumbnail-png", "-o", str(out), *names], cwd=corpus, check=True)

        def threads(n: int, work=all_parts):
            def run() -> None:
                with ThreadPoolExecutor(n) as pool:
                    for _ in pool.map(work, paths, chunksize=16):
                        pass
            return run

        save()
        run_program()
        same = sorted(os.listdir(work / "save")) == sorted(os.listdir(work / "program")) and all(
            (work / "save" / n).read_bytes() == (work / "program" / n).read_bytes() for n in os.listdir(work / "program"))
        per_file = lambda seconds: f"{seconds / copies * 1e6:8.1f} µs"  # noqa: E731
        rows = [
            ("Photo open + all parts, in memory", median_seconds(parts, rounds)),
            ("Photo open + save_all (thumbnail_png)", median_seconds(save, rounds)),
            ("lumquist -q --thumbnail-png -o (one run)", median_seconds(run_program, rounds)),
        ]
        one = median_seconds(threads(1), rounds)
        eight = median_seconds(threads(8), rounds)
        one_cheap = median_seconds(threads(1, all_but_png), rounds)
        eight_cheap = median_seconds(threads(8, all_but_png), rounds)
        print(f"{copies} photos, median of {rounds} rounds, {os.cpu_count()} processors"
              f" ({len(os.sched_getaffinity(0))} usable)")
        print("| work | per file |")
        print("| --- | ---: |")
        for label, seconds in rows:
            print(f"| {label} | {per_file(seconds)} |")
        print(f"| all parts, 1 thread | {per_file(one)} |")
        print(f"| all parts, 8 threads | {per_file(eight)} |")
        print(f"| all parts but the PNG, 1 thread | {per_file(one_cheap)} |")
        print(f"| all parts but the PNG, 8 threads | {per_file(eight_cheap)} |")
        print(f"speed-up of 8 threads: {one / eight:.2f}x (all parts), {one_cheap / eight_cheap:.2f}x (but the PNG)")
        print(f"save_all wrote the program's files: {'yes' if same else 'NO'}")
        return 0 if same else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
