#!/usr/bin/env python3
"""The browser page (web/) in headless Chromium, against the program.

    browser_test.py --lumquist BIN --make-sample BIN --page DIR [--photos N] [--screenshots DIR]

A card of generated photos (with and without a sound note, both byte
orders, YCbCr, large, the same names in two folders, non-ASCII names) and
broken files, with a file that is no photo beside them, is dropped onto the
served page (DIR/index.html over 127.0.0.1) and onto the self-contained one
(DIR/lumquist.html from file://), through the folder input and by drag and
drop; the grid must
show a card of each photo with the program's own failure messages, and the
"download all" zip must hold exactly the files `lumquist -r` writes for the
card, byte for byte, under the same paths; "write into a folder" (into the
page's private file system, standing in for the folder a user picks) must
write the same files and leave a file already there alone, and say so. No request may leave the page
(Network events of the page and its Workers), nothing may throw or be
refused by the page's policy, and the screenshots at 1280 and 390 pixels
wide must not be blank. Then a folder of N photos (1,000 unless --photos)
is dropped onto the page from disk and no task on the page's thread may take longer than 200 ms.

Skipped (exit status 77) without Chromium or without the built page.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, str(SOURCE / "tests" / "gallery"))

import check_gallery  # noqa: E402

SKIP = 77
LONG_TASK_MS = 200
SCREENS = ((1280, 800), (390, 844))

# The photos of the card: (folder, name, generator options).
PHOTOS = [
    ("DCIM/100DIGIT", "cam_1.jpg", ["--seed", "1"]),
    ("DCIM/100DIGIT", "cam_2_mm.jpg", ["--seed", "2", "--big-endian"]),
    ("DCIM/100DIGIT", "cam_3_ycbcr.jpg", ["--seed", "3", "--ycbcr"]),
    ("DCIM/100DIGIT", "cam_4_mm_ycbcr_silent.JPG", ["--seed", "4", "--big-endian", "--ycbcr", "--no-sound"]),
    ("DCIM/100DIGIT", "cam_5_silent.jpeg", ["--seed", "5", "--no-sound"]),
    ("DCIM/100DIGIT", "large_6.jpg", ["--seed", "6", "--large"]),
    # Named as cam_1.jpg's outputs, and taken first: those of cam_1.jpg are
    # skipped as existing, but for the sound note this one lacks.
    ("DCIM/100DIGIT", "cam_1.jpeg", ["--seed", "11", "--no-sound"]),
    ("DCIM/101DIGIT", "cam_1.jpg", ["--seed", "7"]),
    ("DCIM/101DIGIT", "café.jpg", ["--seed", "9", "--ycbcr"]),
    ("DCIM/101DIGIT/東京", "東京.jpg", ["--seed", "10", "--big-endian"]),
]


def broken(whole):
    return {
        "cut_in_exif.jpg": whole[:300],
        "not_a_jpeg.jpg": b"These are holiday notes, not a photo.\n",
        "empty.jpg": b"",
        "no_primary.jpg": whole[:whole.index(b"\xff\xdb", 2)],
    }


def run(*args, ok=(0,)):
    done = subprocess.run([str(a) for a in args], capture_output=True)
    if done.returncode not in ok:
        sys.exit(f"{' '.join(map(str, args))} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return done


def make_card(work, make_sample):
    card = work / "card"
    for folder, name, options in PHOTOS:
        (card / folder).mkdir(parents=True, exist_ok=True)
        run(make_sample, card / folder / name, *options)
    whole = (card / PHOTOS[0][0] / PHOTOS[0][1]).read_bytes()
    bad = card / "DCIM/102BROKE"
    bad.mkdir(parents=True)
    for name, data in broken(whole).items():
        (bad / name).write_bytes(data)
    (bad / "notes.txt").write_text("not a photo: passed over\n")
    return card


def make_many(work, make_sample, count):
    """`count` photos in folders of 200, hard links to seven generated ones."""
    samples = work / "samples"
    samples.mkdir()
    kinds = []
    for k in range(7):
        kinds.append(samples / f"kind{k}.jpg")
        run(make_sample, kinds[-1], "--seed", 100 + k, *(["--no-sound"] if k % 2 else []))
    card = work / "many"
    for i in range(count):
        folder = card / "DCIM" / f"{100 + i // 200}DIGIT"
        folder.mkdir(parents=True, exist_ok=True)
        try:
            os.link(kinds[i % 7], folder / f"DCP_{i:05d}.JPG")
        except OSError:
            shutil.copyfile(kinds[i % 7], folder / f"DCP_{i:05d}.JPG")
    return card


class Page(check_gallery.Browser):
    """The browser with the page's Network events, and its Workers'."""

    def on_event(self, message):
        super().on_event(message)
        if message.get("method") == "Target.attachedToTarget":
            # A Worker, held until its requests are watched too.
            worker = message["params"]["sessionId"]
            for method in ("Network.enable", "Runtime.enable", "Runtime.runIfWaitingForDebugger"):
                self.next_id += 1
                os.write(self.to_browser, json.dumps({"id": self.next_id, "method": method, "params": {},
                                                      "sessionId": worker}).encode() + b"\0")

    def open(self, url):
        self.target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": self.target, "flatten": True},
                                 session=False)["sessionId"]
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.call(f"{domain}.enable")
        self.call("Target.setAutoAttach", {"autoAttach": True, "waitForDebuggerOnStart": True, "flatten": True})
        self.screen(*SCREENS[0])
        navigated = self.call("Page.navigate", {"url": url})
        if navigated.get("errorText"):
            raise RuntimeError(f"cannot open {url}: {navigated['errorText']}")
        self.evaluate(check_gallery.LOADED)

    def screen(self, width, height):
        self.call("Emulation.setDeviceMetricsOverride", {"width": width, "height": height,
                                                         "deviceScaleFactor": 1, "mobile": width < 600})

    def drop_folder(self, folder, drag):
        """The folder dragged onto the page and dropped, or chosen in the folder input."""
        if drag:
            data = {"items": [], "files": [str(folder)], "dragOperationsMask": 1}
            for kind in ("dragEnter", "dragOver", "drop"):
                self.call("Input.dispatchDragEvent", {"type": kind, "x": 300, "y": 300, "data": data})
            return
        root = self.call("DOM.getDocument")["root"]["nodeId"]
        node = self.call("DOM.querySelector", {"nodeId": root, "selector": "#pick-folder-input"})["nodeId"]
        self.call("DOM.setFileInputFiles", {"nodeId": node, "files": [str(folder)]})

    def wait_for(self, expression, timeout):
        deadline = time.monotonic() + timeout
        while not self.evaluate(expression):
            if time.monotonic() > deadline:
                raise TimeoutError(f"the page did not get to {expression}")
            time.sleep(0.2)

    def wait_event(self, test, timeout):
        deadline = time.monotonic() + timeout
        seen = 0
        while True:
            for event in self.events[seen:]:
                if test(event):
                    return event
            seen = len(self.events)
            self.on_event(self.receive(deadline))


DONE = """(() => { const z = document.getElementById('save-zip');
  return !z.disabled && !document.querySelector('#grid .waiting') && document.querySelectorAll('#grid .card').length; })()"""

CARDS = r"""(async () => {
  // Each card seen, as a reader scrolls: its picture and sound load as it nears the screen.
  for (const card of document.querySelectorAll('#grid .card')) {
    card.scrollIntoView();
    await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
  }
  scrollTo(0, 0);
  const images = [...document.querySelectorAll('#grid img')];
  for (const img of images) img.loading = 'eager';
  await Promise.all(images.map(img => img.complete ? 0 : new Promise(r => { img.onload = img.onerror = r; })));
  const audios = [...document.querySelectorAll('#grid audio')];
  await Promise.all(audios.map(a => a.readyState >= 1 || a.error ? 0 :
      new Promise(r => { a.onloadedmetadata = a.onerror = r; })));
  return [...document.querySelectorAll('#grid .card')].map(c => ({
    name: (c.querySelector('.folder')?.textContent || '') + c.querySelector('.name').textContent,
    failed: c.classList.contains('failed'),
    reason: c.querySelector('.reason')?.textContent || null,
    picture: c.querySelector('.frame img')?.naturalWidth || 0,
    sound: c.querySelector('audio') ? c.querySelector('audio').duration : null,
    downloads: [...c.querySelectorAll('.links a[download]')].map(a => a.download),
    unloaded: [...c.querySelectorAll('img, audio')].filter(m => !m.src).length,
  }));
})()"""


def check_requests(page, allowed, label):
    failures = []
    policy = page.evaluate("document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]')?.content || ''")
    for directive in ("default-src 'none'", "connect-src 'none'", "form-action 'none'"):
        if directive not in policy.split("; "):
            failures.append(f"{label}: the page's policy {policy!r} lacks {directive}")
    for event in page.events:
        if event.get("method") != "Network.requestWillBeSent":
            continue
        url = event["params"]["request"]["url"]
        if not (url.startswith(allowed) or url.startswith("blob:") or url.startswith("data:")):
            failures.append(f"{label}: a request left the page: {url}")
    for event in page.events:
        method = event.get("method")
        if method == "Runtime.exceptionThrown":
            failures.append(f"{label}: a script threw: " + json.dumps(event["params"]["exceptionDetails"])[:300])
        elif method == "Log.entryAdded" and event["params"]["entry"]["level"] in ("error", "warning"):
            failures.append(f"{label}: the browser logged: " + event["params"]["entry"]["text"][:300])
        elif method == "Runtime.consoleAPICalled":
            failures.append(f"{label}: a script wrote to the console")
    return failures


def expected_outputs(native):
    return {p.relative_to(native).as_posix(): p.read_bytes() for p in sorted(native.rglob("*")) if p.is_file()}


def check_card(page, card, native, printed, downloads, label, drag):
    """Drops `card`, checks its grid against the program's run and the zip
    against its files; returns the failures."""
    failures = []
    page.drop_folder(card, drag)
    page.wait_for(DONE, 120)
    cards = page.evaluate(CARDS)
    expected = native
    top = card.name
    photos = [f"{top}/{f}/{n}" for f, n, _ in PHOTOS]
    bad = [f"{top}/DCIM/102BROKE/{n}" for n in broken(b"\xff\xdb\xff\xdb")]
    names = [c["name"] for c in cards]
    if sorted(names) != sorted(photos + bad):
        failures.append(f"{label}: the cards are {names}, not of {sorted(photos + bad)}")
    for c in cards:
        stem = c["name"].rsplit("/", 1)[-1].rsplit(".", 1)[0]
        folder = c["name"].rsplit("/", 1)[0]
        if c["failed"] != (c["name"] in bad):
            failures.append(f"{label}: {c['name']} {'failed' if c['failed'] else 'did not fail'}")
        if c["failed"]:
            # The program's own message, the line it prints before "Error parsing file".
            if f"{c['reason']}\nError parsing file, skipping: {c['name']}\n" not in printed:
                failures.append(f"{label}: {c['name']} gives {c['reason']!r}, which the program does not print")
            continue
        if c["picture"] <= 0 or c["unloaded"]:
            failures.append(f"{label}: {c['name']} shows no picture, or {c['unloaded']} of its media never loaded")
        if sum(1 for n in names if n.rsplit(".", 1)[0] == c["name"].rsplit(".", 1)[0]) > 1:
            continue  # its outputs are partly another photo's
        wav = f"{folder}/{stem}.wav" in expected
        if wav != (c["sound"] is not None) or (wav and not c["sound"] > 0):
            failures.append(f"{label}: {c['name']} sound player {c['sound']}, the program wrote {'a' if wav else 'no'} .wav")
        own = sorted(k.rsplit("/", 1)[-1] for k in expected if k.rsplit("/", 1)[0] == folder
                     and k.rsplit("/", 1)[-1][:len(stem)] == stem and k.rsplit("/", 1)[-1][len(stem):] in
                     ("_p.jpg", ".txt", "_s.jpg", "_t.rgb", ".wav"))
        if sorted(c["downloads"]) != own:
            failures.append(f"{label}: {c['name']} offers {c['downloads']}, the program wrote {own}")

    page.call("Browser.setDownloadBehavior", {"behavior": "allowAndName", "downloadPath": str(downloads),
                                              "eventsEnabled": True}, session=False)
    page.evaluate("document.getElementById('save-zip').click(), true")
    begun = page.wait_event(lambda e: e.get("method") == "Browser.downloadWillBegin", 30)["params"]
    page.wait_event(lambda e: e.get("method") == "Browser.downloadProgress"
                    and e["params"]["guid"] == begun["guid"] and e["params"]["state"] != "inProgress", 60)
    if begun["suggestedFilename"] != f"{top}-lumquist.zip":
        failures.append(f"{label}: the zip is called {begun['suggestedFilename']}")
    with zipfile.ZipFile(downloads / begun["guid"]) as z:
        bad_entry = z.testzip()
        if bad_entry:
            failures.append(f"{label}: {bad_entry}'s CRC in the zip is wrong")
        got = {i.filename: z.read(i) for i in z.infolist()}
    if sorted(got) != sorted(expected):
        failures.append(f"{label}: the zip holds {sorted(set(got) - set(expected))} besides and lacks "
                        f"{sorted(set(expected) - set(got))}")
    for name in sorted(set(got) & set(expected)):
        if got[name] != expected[name]:
            failures.append(f"{label}: {name} in the zip ({len(got[name])} bytes) differs from the program's "
                            f"({len(expected[name])} bytes)")
    if not failures:
        print(f"{label}: {len(cards)} cards, the zip's {len(got)} files the program's, byte for byte")
    return failures


# The folder the user would choose, a folder of the page's private file
# system instead (no picker opens in a test): the same handles.
FAKE_PICKER = """window.showDirectoryPicker = async () =>
  (await navigator.storage.getDirectory()).getDirectoryHandle('chosen', {create: true}); true"""

WRITTEN = r"""(async () => {
  const hex = b => [...new Uint8Array(b)].map(x => x.toString(16).padStart(2, '0')).join('');
  const out = {};
  const walk = async (dir, path) => {
    for await (const h of dir.values()) {
      if (h.kind === 'directory') await walk(h, path + h.name + '/');
      else out[path + h.name] = hex(await crypto.subtle.digest('SHA-256', await (await h.getFile()).arrayBuffer()));
    }
  };
  await walk(await (await navigator.storage.getDirectory()).getDirectoryHandle('chosen'), '');
  return out;
})()"""


def check_folder_writing(page, expected, label):
    """'Write into a folder': every file the program's, then a second time
    nothing overwritten and the user told so."""
    import hashlib
    failures = []
    page.evaluate(FAKE_PICKER)
    wanted = {name: hashlib.sha256(data).hexdigest() for name, data in expected.items()}
    # One file there already, with other bytes: it must stay as it is.
    kept = sorted(expected)[0]
    page.evaluate("""(async () => { let d = (await navigator.storage.getDirectory()).getDirectoryHandle('chosen', {create: true});
      d = await d; for (const s of %s) d = await d.getDirectoryHandle(s, {create: true});
      const w = await (await d.getFileHandle(%s, {create: true})).createWritable(); await w.write('mine'); await w.close(); return true; })()"""
                  % (json.dumps(kept.split("/")[:-1]), json.dumps(kept.split("/")[-1])))
    wanted[kept] = hashlib.sha256(b"mine").hexdigest()
    for attempt, left_alone in ((1, 1), (2, len(expected))):
        page.evaluate("document.getElementById('save-folder').click(), true")
        page.wait_for("/ written into /.test(document.getElementById('saved').textContent)", 60)
        said = page.evaluate("document.getElementById('saved').textContent")
        if f"{left_alone:,} file{' was' if left_alone == 1 else 's were'} there already and left alone" not in said:
            failures.append(f"{label}: writing into a folder, time {attempt}, says {said!r}")
        got = page.evaluate(WRITTEN)
        if got != wanted:
            wrong = sorted(n for n in set(got) | set(wanted) if got.get(n) != wanted.get(n))
            failures.append(f"{label}: writing into a folder, time {attempt}: {wrong[:5]} not as they should be")
        page.evaluate("document.getElementById('saved').textContent = '', true")
    if not failures:
        print(f"{label}: written into a folder, the program's {len(expected)} files; again, none overwritten")
    return failures


def check_screens(page, shots, label):
    failures = []
    for width, height in SCREENS:
        page.screen(width, height)
        page.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
        wide = page.evaluate("document.documentElement.scrollWidth")
        if wide > width:
            failures.append(f"{label}: at {width} px the page is {wide} px wide")
        png = page.screenshot(width, height, scale=0.25)
        colours, marked = check_gallery.blankness(png)
        if colours < 2 or marked < 0.05:
            failures.append(f"{label}: the screenshot at {width} px is blank ({colours} colours, {marked:.1%} marked)")
        if shots:
            Path(shots).mkdir(parents=True, exist_ok=True)
            (Path(shots) / f"web-{width}.png").write_bytes(page.screenshot(width, height))
    page.screen(*SCREENS[0])
    return failures


LONG_TASKS = """window.__longTasks = [];
new PerformanceObserver(list => { for (const e of list.getEntries()) __longTasks.push(Math.round(e.duration)); })
  .observe({type: 'longtask', buffered: true}); true"""


def check_many(page, many, count, label):
    page.evaluate(LONG_TASKS)
    start = time.monotonic()
    page.drop_folder(many, drag=True)
    page.wait_for(DONE, 600)
    seconds = time.monotonic() - start
    facts = page.evaluate("""({cards: document.querySelectorAll('#grid .card').length,
      failed: document.querySelectorAll('#grid .failed').length, long: __longTasks})""")
    failures = []
    if facts["cards"] != count or facts["failed"]:
        failures.append(f"{label}: {facts['cards']} cards, {facts['failed']} failed, of {count} photos")
    over = [t for t in facts["long"] if t > LONG_TASK_MS]
    if over:
        failures.append(f"{label}: tasks of {over} ms on the page's thread during the drop")
    print(f"{label}: {count} photos in {seconds:.1f} s; longest task on the page's thread "
          f"{max(facts['long'], default=0)} ms ({len(facts['long'])} over 50 ms)")
    return failures


def serve(page_dir):
    server = subprocess.Popen([sys.executable, str(SOURCE / "web" / "serve.py"), str(page_dir), "0"],
                              stdout=subprocess.PIPE, text=True)
    return server, server.stdout.readline().strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lumquist", required=True)
    parser.add_argument("--make-sample", required=True)
    parser.add_argument("--page", required=True)
    parser.add_argument("--photos", type=int, default=1000)
    parser.add_argument("--screenshots")
    a = parser.parse_args()
    page_dir = Path(a.page).resolve()
    if not (page_dir / "lumquist.html").is_file():
        print(f"skipped: no page built at {page_dir} (scripts/web.sh --build-only builds it)")
        sys.exit(SKIP)
    chromium = check_gallery.find_chromium()
    if chromium is None:
        print("skipped: no Chromium found (scripts/install-deps.sh wasm installs Debian's chromium)")
        sys.exit(SKIP)

    failures = []
    with tempfile.TemporaryDirectory(prefix="web-test-") as scratch:
        work = Path(scratch)
        card = make_card(work, a.make_sample)
        native = work / "native"
        (native / card.name).mkdir(parents=True)
        # The broken files make the status 1.
        printed = run(a.lumquist, "-q", "-r", "-o", native / card.name, card, ok=(1,)).stdout.decode()
        expected = expected_outputs(native)
        # The program names its inputs as found; the page as dropped, from the card's own name on.
        printed = printed.replace(str(card), card.name)

        server, base = serve(page_dir)
        try:
            # The served page takes the card through the folder input, the one
            # opened from disk as dragged and dropped.
            for label, url, allowed, drag in (
                    ("served", base + "index.html", base, False),
                    ("from disk", (page_dir / "lumquist.html").as_uri(), (page_dir / "lumquist.html").as_uri(), True)):
                page = Page(chromium)
                try:
                    downloads = work / f"downloads-{len(failures)}-{label.replace(' ', '')}"
                    downloads.mkdir()
                    page.open(url)
                    failures += check_card(page, card, expected, printed, downloads, label, drag)
                    failures += check_screens(page, a.screenshots if label == "served" else None, label)
                    if label == "served":
                        failures += check_folder_writing(page, expected, label)
                    if label == "from disk":
                        page.evaluate("document.getElementById('clear').click(), true")
                        many = make_many(work, a.make_sample, a.photos)
                        failures += check_many(page, many, a.photos, label)
                    failures += check_requests(page, allowed, label)
                finally:
                    page.close()
        finally:
            server.terminate()
            server.wait()
    for failure in failures:
        print("FAILED:", failure)
    if failures:
        sys.exit(1)
    print("the page passed in Chromium")


if __name__ == "__main__":
    main()
