#!/usr/bin/env python3
"""How large a drop the page takes: N generated photos (hard links to seven)
dropped onto the self-contained page in headless Chromium, then the zip of
all their outputs saved. Prints the time to the full grid, the zip's size
and time, and the peak memory of Chromium's processes (the sum of their
resident sets, sampled every 0.2 s; blob data the browser keeps on disk is
not in it).

    bench/web_drop.py --make-sample BIN --page DIR [--folder] N...

With --folder the outputs are written into a folder through the page
("Write into a folder", into the page's private file system in place of a
folder the user picks) instead of saved as zips; the page is then the
served one, a page from disk having no such file system.
"""

import argparse
import os
import sys
import tempfile
import threading
import time
import zipfile
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "web"))

import browser_test  # noqa: E402


def tree_rss(root):
    """The resident bytes of `root` and every process below it."""
    children = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(pid))
        except OSError:
            pass
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        todo += children.get(pid, [])
        try:
            for line in Path(f"/proc/{pid}/status").read_text().splitlines():
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1]) * 1024
        except OSError:
            pass
    return total


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--make-sample", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--folder", action="store_true")
    parser.add_argument("counts", type=int, nargs="+")
    a = parser.parse_args()
    chromium = browser_test.check_gallery.find_chromium()
    for count in a.counts:
        with tempfile.TemporaryDirectory(prefix="web-drop-") as scratch:
            work = Path(scratch)
            many = browser_test.make_many(work, a.make_sample, count)
            page = browser_test.Page(chromium)
            peak = [0]
            stop = threading.Event()

            def sample():
                while not stop.is_set():
                    peak[0] = max(peak[0], tree_rss(page.process.pid))
                    time.sleep(0.2)

            watcher = threading.Thread(target=sample)
            watcher.start()
            try:
                if a.folder:
                    server, base = browser_test.serve(Path(a.page).resolve())
                    page.open(base + "index.html")
                else:
                    page.open((Path(a.page).resolve() / "lumquist.html").as_uri())
                start = time.monotonic()
                page.drop_folder(many, drag=True)
                page.wait_for(browser_test.DONE, 3600)
                grid = time.monotonic() - start
                failed = page.evaluate("document.querySelectorAll('#grid .failed').length")
                if a.folder:
                    start = time.monotonic()
                    page.evaluate(browser_test.FAKE_PICKER)
                    page.evaluate("document.getElementById('save-folder').click(), true")
                    page.wait_for("/ written into /.test(document.getElementById('saved').textContent)", 3600)
                    said = page.evaluate("document.getElementById('saved').textContent")
                    print(f"{count} photos: grid in {grid:.1f} s ({failed} failed); {said} in "
                          f"{time.monotonic() - start:.1f} s; Chromium's peak resident memory {peak[0] / 2**30:.2f} GiB",
                          flush=True)
                    server.terminate()
                    server.wait()
                    continue
                downloads = work / "downloads"
                downloads.mkdir()
                page.call("Browser.setDownloadBehavior", {"behavior": "allowAndName", "downloadPath": str(downloads),
                                                          "eventsEnabled": True}, session=False)
                start = time.monotonic()
                page.evaluate("document.getElementById('save-zip').click(), true")
                links = page.evaluate("document.querySelectorAll('#saved .parts a').length")
                states, entries, size = [], 0, 0
                for k in range(max(1, links)):
                    if links:
                        page.evaluate(f"document.querySelectorAll('#saved .parts a')[{k}].click(), true")
                    begun = page.wait_event(lambda e: e.get("method") == "Browser.downloadWillBegin"
                                            and e["params"]["guid"] not in states, 600)["params"]
                    end = page.wait_event(lambda e: e.get("method") == "Browser.downloadProgress"
                                          and e["params"]["guid"] == begun["guid"]
                                          and e["params"]["state"] != "inProgress", 3600)["params"]
                    states.append(begun["guid"])
                    path = downloads / begun["guid"]
                    if end["state"] == "completed":
                        with zipfile.ZipFile(path) as z:
                            entries += len(z.infolist())
                        size += path.stat().st_size
                        path.unlink()
                    else:
                        print(f"{begun['suggestedFilename']}: {end['state']}")
                saved = time.monotonic() - start
                end = {"state": f"{max(1, links)} part(s)"}
                print(f"{count} photos: grid in {grid:.1f} s ({failed} failed); zip {end['state']}, "
                      f"{size / 2**30:.2f} GiB, {entries} files, in {saved:.1f} s; "
                      f"Chromium's peak resident memory {peak[0] / 2**30:.2f} GiB", flush=True)
            finally:
                stop.set()
                watcher.join()
                page.close()


if __name__ == "__main__":
    main()
