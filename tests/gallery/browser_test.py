#!/usr/bin/env python3
"""The gallery pages of generated folders, checked in headless Chromium: a
folder of a few photos of every kind, and one of 5,000 split into pages.

    browser_test.py --lumquist BIN --make-sample BIN --variant BIN

Skipped (exit status 77) when no Chromium is installed.
"""

import argparse
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import check_gallery  # noqa: E402

BIG_FOLDER = 5000
import make_folder  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for tool in ("lumquist", "make-sample", "variant"):
        parser.add_argument(f"--{tool}", required=True)
    a = parser.parse_args()
    chromium = check_gallery.find_chromium() is not None

    with tempfile.TemporaryDirectory(prefix="gallery-test-") as work:
        # A folder of many photos, split into pages (their HTML checked with
        # or without a browser), each opened in Chromium.
        big, times = make_folder.make_big_folder(work, a.lumquist, a.make_sample, a.variant, BIG_FOLDER)
        failures, pages = check_gallery.check_pages(big, times)
        if not chromium:
            for failure in failures:
                print("FAILED:", failure)
            if failures:
                sys.exit(1)
            print(f"{BIG_FOLDER} photos on {len(pages)} pages, as they should be; "
                  "SKIP: no Chromium found (scripts/install-deps.sh test installs Debian's chromium)")
            sys.exit(check_gallery.SKIP)
        if not failures:
            more, first_load = check_gallery.open_pages(big, pages)
            failures += more
            print(f"{BIG_FOLDER} photos on {len(pages)} pages; Chromium loaded the first page "
                  f"({(big / 'index.html').stat().st_size} bytes) in {first_load:.0f} ms")
        for failure in failures:
            print("FAILED:", failure)
        if failures:
            sys.exit(1)

        folder = make_folder.make_folder(work, a.lumquist, a.make_sample, a.variant)
        # The hostile photo's outputs and its texts must all have arrived.
        for suffix in ("_p.jpg", "_s.jpg", ".txt", ".wav"):
            stem = Path(make_folder.HOSTILE_NAME).stem
            if not (folder / (stem + suffix)).is_file():
                sys.exit(f"lumquist wrote no {stem + suffix}")
        failures = check_gallery.check(folder, expect_text=[
            make_folder.HOSTILE_NAME, make_folder.HOSTILE_VENDOR, make_folder.HOSTILE_MODEL,
            "DCP_0003.JPG", "1 file could not be taken apart",  # the broken file
        ])
    for failure in failures:
        print("FAILED:", failure)
    if failures:
        sys.exit(1)
    print("the gallery page passed in Chromium")


if __name__ == "__main__":
    main()
