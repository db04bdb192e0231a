#!/usr/bin/env python3
"""Checks a folder's gallery page (FOLDER/index.html) in headless Chromium.

    check_gallery.py FOLDER [--expect-text TEXT]... [--screenshots DIR [--height PX]]

Over the DevTools protocol (on a pipe, python3's standard library only):
every picture decodes (naturalWidth > 0), every audio element reports a
finite duration, every link reaches a file, no script runs (no script
element, no event-handler attribute, no dialog, no exception), each TEXT is
shown as text, and at 1280 and 390 pixels wide the page fits the width, its
screenshot is not blank, and the large view opens from a card, steps to the
next and previous photo, is closed by Back and by its close link, and shows
its picture whole. check_pages and open_pages check a folder of many pages. --screenshots saves them as DIR/gallery-WIDTH.png,
each the first PX pixels of the page (900 unless --height), or all of a
shorter page.

Chromium is found as $CHROMIUM or on PATH (chromium, chromium-browser);
without one the check is skipped: exit status 77. Exit status 1 on a failed
check.
"""

import argparse
import base64
import html.parser
import json
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zlib
from pathlib import Path

SKIP = 77
WIDTHS = (1280, 390)
SCREEN_HEIGHT = 900
TIMEOUT = 30.0

# Runs in the page once it has loaded; resolves to the facts the checks need.
PAGE_FACTS = r"""
(async () => {
  if (document.readyState !== 'complete') await new Promise(r => addEventListener('load', r, {once: true}));
  const settle = (el, ok, bad, done) => new Promise(resolve => {
    if (done()) return resolve();
    el.addEventListener(ok, resolve, {once: true});
    el.addEventListener(bad, resolve, {once: true});
  });
  const images = [...document.images];
  // The page loads its pictures lazily; the check wants every one of them.
  for (const img of images) img.loading = 'eager';
  const audios = [...document.querySelectorAll('audio')];
  for (const a of audios) if (a.readyState < 1 && !a.error) a.load();
  await Promise.all([
    ...images.map(img => settle(img, 'load', 'error', () => img.complete)),
    ...audios.map(a => settle(a, 'loadedmetadata', 'error', () => a.readyState >= 1 || a.error)),
  ]);
  const handlers = [...document.querySelectorAll('*')].flatMap(el =>
      [...el.attributes].filter(at => at.name.startsWith('on')).map(at => el.tagName + ' ' + at.name));
  return {
    images: images.map(img => ({src: img.src, naturalWidth: img.naturalWidth})),
    audios: audios.map(a => ({src: a.currentSrc || a.src, duration: a.duration, error: a.error && a.error.code})),
    links: [...document.querySelectorAll('a[href]')].map(a => a.href),
    scripts: document.scripts.length,
    handlers,
    text: document.body.innerText,
  };
})()
"""

FITS = "document.documentElement.scrollWidth"

LOADED = r"""
(async () => {
  if (document.readyState !== 'complete') await new Promise(r => addEventListener('load', r, {once: true}));
  return true;
})()
"""

# The large view, opened, stepped and closed by links only, as a reader does;
# each step gives the address's fragment, the views shown, and whether the
# shown view's picture decoded.
LARGE_VIEW = r"""
(async () => {
  const settle = () => new Promise(r => setTimeout(r, 150));
  const shown = () => [...document.querySelectorAll('.view')].filter(v => getComputedStyle(v).display !== 'none');
  const state = async () => {
    const views = shown();
    const img = views.length === 1 ? views[0].querySelector('img') : null;
    if (img && !img.complete) await new Promise(r => { img.onload = img.onerror = r; });
    return {hash: location.hash, shown: views.map(v => v.id), decoded: img ? img.naturalWidth > 0 : null,
            fits: img ? img.getBoundingClientRect().right <= innerWidth && img.getBoundingClientRect().bottom <= innerHeight : null};
  };
  const steps = [];
  const act = async (what, how) => { how(); await settle(); steps.push({what, ...(await state())}); };
  await act('open the first card', () => document.querySelector('a.frame').click());
  await act('next', () => document.querySelector('.view:target .next').click());
  await act('previous', () => document.querySelector('.view:target .prev').click());
  await act('back', () => history.back());
  await act('back again', () => history.back());
  await act('back past the first', () => history.back());
  await act('open it again', () => document.querySelector('a.frame').click());
  await act('close', () => document.querySelector('.view:target .shut').click());
  return steps;
})()
"""


def expected_view_steps():
    """What LARGE_VIEW must see: (fragment, the views shown)."""
    return [("open the first card", "#v1", ["v1"]), ("next", "#v2", ["v2"]), ("previous", "#v1", ["v1"]),
            ("back", "#v2", ["v2"]), ("back again", "#v1", ["v1"]), ("back past the first", "", []),
            ("open it again", "#v1", ["v1"]), ("close", "#c1", [])]


class PageParser(html.parser.HTMLParser):
    """The facts of one gallery page the checks need, from its HTML."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.title = ""
        self.cards = []     # {"id", "name", "time"}, in the page's order
        self.pager = set()  # (rel, href) of the page links
        self.views = []     # ids
        self.steps = []     # (view id, class, href)
        self._text = None
        self._card = None
        self._pager = False
        self._view = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        classes = (a.get("class") or "").split()
        if tag == "title":
            self._text = "title"
        elif tag == "li" and "card" in classes:
            self._card = {"id": a.get("id"), "name": "", "time": None}
            self.cards.append(self._card)
        elif tag == "h2" and "name" in classes and self._card is not None:
            self._text = "name"
        elif tag == "time" and self._card is not None:
            self._card["time"] = a.get("datetime")
        elif tag == "nav" and "pager" in classes:
            self._pager = True
        elif tag == "a" and self._pager:
            self.pager.add((a.get("rel"), a.get("href")))
        elif tag == "div" and "view" in classes:
            self._view = a.get("id")
            self.views.append(self._view)
        elif tag == "a" and self._view is not None and ("step" in classes or "shut" in classes):
            self.steps.append((self._view, classes[-1], a.get("href")))

    def handle_endtag(self, tag):
        if tag in ("title", "h2"):
            self._text = None
        elif tag == "nav":
            self._pager = False
        elif tag == "li":
            self._card = None
        elif tag == "div":
            self._view = None

    def handle_data(self, data):
        if self._text == "title":
            self.title += data
        elif self._text == "name":
            self._card["name"] += data


def page_name(number):
    return "index.html" if number == 1 else f"index-{number}.html"


def parse_pages(folder):
    """The folder's pages, parsed, from index.html on while they go."""
    pages = []
    while (Path(folder) / page_name(len(pages) + 1)).is_file():
        parser = PageParser()
        parser.feed((Path(folder) / page_name(len(pages) + 1)).read_text(encoding="utf-8"))
        pages.append(parser)
    return pages


def check_pages(folder, times, per_page=500):
    """The failures of a folder's pages against `times`, {input name:
    capture time}: every photo on exactly one page, full pages but the last,
    previous and next links and a page count, the cards in capture-time
    order, and the large views stepping from one to the next over the pages."""
    failures = []
    pages = parse_pages(folder)
    count = len(pages)
    expected_count = max(1, -(-len(times) // per_page))
    if count != expected_count:
        failures.append(f"{count} pages for {len(times)} photos, not {expected_count}")
    extra = sorted(p.name for p in Path(folder).glob("index-*.html") if p.name not in map(page_name, range(1, count + 1)))
    if extra:
        failures.append(f"pages past the last: {extra}")
    seen = {}
    order = []
    for number, page in enumerate(pages, 1):
        where = page_name(number)
        if count > 1 and not page.title.endswith(f"page {number} of {count}"):
            failures.append(f"{where}: title {page.title!r} gives no page count")
        links = set()
        if number > 1:
            links.add(("prev", page_name(number - 1)))
        if number < count:
            links.add(("next", page_name(number + 1)))
        if page.pager != links:
            failures.append(f"{where}: page links {sorted(page.pager, key=str)}, not {sorted(links)}")
        if len(page.cards) > per_page or (number < count and len(page.cards) != per_page):
            failures.append(f"{where}: {len(page.cards)} cards")
        ids = {card["id"] for card in page.cards}
        for view in page.views:
            if "c" + view[1:] not in ids:
                failures.append(f"{where}: view {view} of no card on the page")
        for card in page.cards:
            seen.setdefault(card["name"], []).append(where)
            order.append((card["time"] is None, card["time"] or "", card["name"]))
            if card["name"] in times and card["time"] != times[card["name"]]:
                failures.append(f"{where}: {card['name']} shows {card['time']}, not {times[card['name']]}")
        # The last view of a page steps onto the next page's first, and back.
        if number < count and page.views:
            last = page.views[-1]
            following = f"{page_name(number + 1)}#v{int(last[1:]) + 1}"
            if (last, "next", following) not in page.steps:
                failures.append(f"{where}: view {last} does not step to {following}")
        if number > 1 and page.views:
            first = page.views[0]
            before = f"{page_name(number - 1)}#v{int(first[1:]) - 1}"
            if (first, "prev", before) not in page.steps:
                failures.append(f"{where}: view {first} does not step back to {before}")
    for name, where in seen.items():
        if len(where) != 1:
            failures.append(f"{name} is on {len(where)} pages: {where}")
    missing = sorted(set(times) - set(seen))
    if missing:
        failures.append(f"{len(missing)} photos on no page, {missing[:3]} among them")
    unexpected = sorted(set(seen) - set(times))
    if unexpected:
        failures.append(f"cards of no photo: {unexpected[:3]}")
    if order != sorted(order):
        failures.append("the cards are not in capture-time order")
    return failures, pages


def open_pages(folder, pages):
    """Opens each page in Chromium: the failures, and the milliseconds the
    first took to load (its navigation's loadEventEnd)."""
    chromium = find_chromium()
    if chromium is None:
        print("SKIP: no Chromium found (install Debian's chromium, or set CHROMIUM)")
        sys.exit(SKIP)
    failures = []
    first_load = None
    browser = Browser(chromium)
    try:
        for number, page in enumerate(pages, 1):
            url = (Path(folder).resolve() / page_name(number)).as_uri()
            browser.open(url)
            facts = browser.evaluate(r"""
(async () => {
  if (document.readyState !== 'complete') await new Promise(r => addEventListener('load', r, {once: true}));
  await new Promise(r => setTimeout(r, 0));
  const nav = performance.getEntriesByType('navigation')[0];
  return {cards: document.querySelectorAll('li.card').length, load: nav.loadEventEnd,
          decoded: [...document.images].filter(i => i.complete && i.naturalWidth > 0).length};
})()""")
            if facts["cards"] != len(page.cards):
                failures.append(f"{page_name(number)}: Chromium shows {facts['cards']} cards of {len(page.cards)}")
            if facts["decoded"] == 0:
                failures.append(f"{page_name(number)}: no picture shown once loaded")
            if number == 1:
                first_load = facts["load"]
            browser.close_target()
    finally:
        browser.close()
    return failures, first_load


def find_chromium():
    named = os.environ.get("CHROMIUM")
    if named:
        return shutil.which(named) or (named if os.access(named, os.X_OK) else None)
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    return None


class Browser:
    """Headless Chromium driven over --remote-debugging-pipe (fds 3 and 4)."""

    def __init__(self, executable):
        self.profile = tempfile.TemporaryDirectory(prefix="gallery-chromium-")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def wire_pipes():
            # dup first: a pipe may already sit on fd 3 or 4, and dup2 onto
            # itself would leave it close-on-exec.
            r, w = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(r, 3)
            os.dup2(w, 4)

        args = [executable, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-extensions", "--mute-audio", "--hide-scrollbars",
                f"--user-data-dir={self.profile.name}", "--remote-debugging-pipe"]
        # Chromium's sandbox refuses to start as root; ordinary users keep it.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.append("--no-sandbox")
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(args + ["about:blank"], preexec_fn=wire_pipes, close_fds=False,
                                        stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        return self.next_id

    def receive(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.from_browser], [], [], max(0.0, left))
            if not ready:
                raise TimeoutError("Chromium did not answer in time")
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise EOFError("Chromium closed the pipe: " + self.output())
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=TIMEOUT):
        wanted = self.send(method, params, session)
        deadline = time.monotonic() + timeout
        while True:
            message = self.receive(deadline)
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError(f"{method}: {message['error']}")
                return message["result"]
            self.on_event(message)

    def on_event(self, message):
        self.events.append(message)
        # A dialog would block the page; answer it so that the check can report it.
        if message.get("method") == "Page.javascriptDialogOpening":
            self.send("Page.handleJavaScriptDialog", {"accept": False})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError("the check's own script failed: " + json.dumps(result["exceptionDetails"]))
        return result["result"]["value"]

    def open(self, url):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.target = target
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                 session=False)["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.call(f"{domain}.enable")
        self.resize(WIDTHS[0])
        navigated = self.call("Page.navigate", {"url": url})
        if navigated.get("errorText"):
            raise RuntimeError(f"cannot open {url}: {navigated['errorText']}")

    def close_target(self):
        self.call("Target.closeTarget", {"targetId": self.target}, session=False)
        self.session = None

    def resize(self, width):
        self.call("Emulation.setDeviceMetricsOverride", {"width": width, "height": SCREEN_HEIGHT,
                                                         "deviceScaleFactor": 1, "mobile": width < 600})

    def screenshot(self, width, height=SCREEN_HEIGHT, scale=1.0):
        height = min(height, self.call("Page.getLayoutMetrics")["cssContentSize"]["height"])
        params = {"format": "png", "captureBeyondViewport": height > SCREEN_HEIGHT,
                  "clip": {"x": 0, "y": 0, "width": width, "height": height, "scale": scale}}
        return base64.b64decode(self.call("Page.captureScreenshot", params)["data"])

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")[-2000:]

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=5)
        except (OSError, TimeoutError, EOFError, RuntimeError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        self.log.close()
        self.profile.cleanup()


def png_pixels(png):
    """(width, height, rows of bytes, bytes per pixel) of an 8-bit RGB or RGBA PNG, not interlaced."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, data, header = 8, b"", None
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        body = png[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            data += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"unexpected PNG form {header}")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(data)
    stride = width * bpp
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - bpp] if i >= bpp else 0
            up = previous[i]
            corner = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(bytes(row))
        previous = row
    return width, height, rows, bpp


def blankness(png):
    """The number of colours in the screenshot and the share of pixels unlike the commonest one."""
    width, height, rows, bpp = png_pixels(png)
    counts = {}
    for row in rows:
        for x in range(0, width * bpp, bpp):
            pixel = row[x:x + 3]
            counts[pixel] = counts.get(pixel, 0) + 1
    commonest = max(counts.values())
    return len(counts), 1 - commonest / (width * height)


def check(folder, expect_text=(), screenshots=None, height=SCREEN_HEIGHT):
    """A list of the checks that failed; empty when the page passed."""
    chromium = find_chromium()
    if chromium is None:
        print("SKIP: no Chromium found (install Debian's chromium, or set CHROMIUM)")
        sys.exit(SKIP)
    page = Path(folder).resolve() / "index.html"
    if not page.is_file():
        return [f"{page} does not exist"]

    failures = []
    browser = Browser(chromium)
    try:
        browser.open(page.as_uri())
        facts = browser.evaluate(PAGE_FACTS)

        if not facts["images"]:
            failures.append("the page shows no picture")
        for img in facts["images"]:
            if img["naturalWidth"] <= 0:
                failures.append(f"picture does not decode: {img['src']}")
        if not facts["audios"]:
            failures.append("the page has no audio element")
        for audio in facts["audios"]:
            duration = audio["duration"]
            if not isinstance(duration, (int, float)) or not duration > 0:
                failures.append(f"audio reports no finite duration ({duration}, error {audio['error']}): "
                                f"{audio['src']}")
        for link in facts["links"]:
            parts = urllib.parse.urlsplit(link)
            if parts.scheme != "file" or not Path(urllib.parse.unquote(parts.path)).is_file():
                failures.append(f"link reaches no file: {link}")
        if facts["scripts"]:
            failures.append(f"the page holds {facts['scripts']} script elements")
        for handler in facts["handlers"]:
            failures.append(f"event-handler attribute: {handler}")
        for text in expect_text:
            if text not in facts["text"]:
                failures.append(f"not shown as text: {text!r}")

        for width in WIDTHS:
            browser.resize(width)
            # Compared with the width asked for: a phone widens its viewport
            # to fit a page that overflows.
            wide = browser.evaluate(FITS)
            if wide > width:
                failures.append(f"at {width} px the page is {wide} px wide")
            # A quarter-size shot keeps the pixel count small enough for
            # Python to decode in a moment; a blank page stays one colour.
            colours, marked = blankness(browser.screenshot(width, scale=0.25))
            if colours < 2 or marked < 0.05:
                failures.append(f"the screenshot at {width} px is blank ({colours} colours, "
                                f"{marked:.1%} not background)")
            if screenshots:
                Path(screenshots).mkdir(parents=True, exist_ok=True)
                (Path(screenshots) / f"gallery-{width}.png").write_bytes(browser.screenshot(width, height))

            steps = browser.evaluate(LARGE_VIEW)
            seen = [(step["what"], step["hash"], step["shown"]) for step in steps]
            if seen != expected_view_steps():
                failures.append(f"at {width} px the large view went {seen}")
            for step in steps:
                if step["shown"] and not (step["decoded"] and step["fits"]):
                    failures.append(f"at {width} px, {step['what']}: the large picture does not show whole: {step}")
            # The page afresh, without a fragment, for the next width.
            browser.close_target()
            browser.open(page.as_uri())
            browser.evaluate(LOADED)

        for event in browser.events:
            method = event.get("method")
            if method == "Page.javascriptDialogOpening":
                failures.append(f"a dialog opened: {event['params'].get('message')!r}")
            elif method == "Runtime.exceptionThrown":
                failures.append("a script threw: " + json.dumps(event["params"]["exceptionDetails"])[:300])
            elif method == "Runtime.consoleAPICalled":
                failures.append("a script wrote to the console")
            elif method == "Log.entryAdded" and event["params"]["entry"]["level"] == "error":
                failures.append("the browser logged: " + event["params"]["entry"]["text"])
    finally:
        browser.close()
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--expect-text", action="append", default=[])
    parser.add_argument("--screenshots")
    parser.add_argument("--height", type=int, default=SCREEN_HEIGHT)
    a = parser.parse_args()
    failures = check(a.folder, a.expect_text, a.screenshots, a.height)
    for failure in failures:
        print("FAILED:", failure)
    if failures:
        sys.exit(1)
    print(f"gallery page passed in the browser: {a.folder}")


if __name__ == "__main__":
    main()
