#!/usr/bin/env python3
"""Builds the page from web/ and the wasm preset's module.

    build.py MODULE_JS OUT

OUT/ gets the served page (index.html, style.css, app.js, zip.js,
binding.js, worker.js, lumquist.js and lumquist-wasm.js, the module's bytes in base64
for the Worker, which may fetch nothing) and lumquist.html, the same page
in one file that works opened from disk: its style and script inline,
allowed by their hashes, and the Worker's script (the module's glue, its
bytes, the zip's CRC, binding.js and worker.js) in a script element the page turns
into a Blob URL.
"""

import base64
import hashlib
import sys
from pathlib import Path

WEB = Path(__file__).resolve().parent
CARDS = WEB.parent / "src" / "driver" / "gallery" / "cards.css"

# What both pages may do: run their own scripts and compile the module, show
# pictures and sound of their own making (blob:); no connection of any kind.
COMMON = ("default-src 'none'; img-src blob:; media-src blob:; connect-src 'none'; "
          "base-uri 'none'; form-action 'none'")
SERVED_CSP = f"{COMMON}; script-src 'self' 'wasm-unsafe-eval'; worker-src 'self'; style-src 'self'"


def csp_meta(policy):
    return f'<meta http-equiv="Content-Security-Policy" content="{policy}">'


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def inline_safe(text, what):
    # Script data ends at "</script"; "<!--" could open an escaped state.
    lowered = text.lower()
    if "</script" in lowered or "<!--" in lowered:
        sys.exit(f"build.py: {what} cannot go inline")
    return text


def with_cards(style):
    # The photo cards look as the gallery's: its style is one file, which the
    # program's pages carry too; what the page adds follows it.
    marker = "/* cards */\n"
    if style.count(marker) != 1:
        sys.exit("build.py: style.css needs one line /* cards */")
    return style.replace(marker, CARDS.read_text(encoding="utf-8"))


def main():
    module_js, out = Path(sys.argv[1]), Path(sys.argv[2])
    wasm = module_js.with_suffix(".wasm").read_bytes()
    out.mkdir(parents=True, exist_ok=True)
    read = lambda name: (WEB / name).read_text(encoding="utf-8")
    page, style, app, zipjs, binding, worker = (
        read(n) for n in ("index.html", "style.css", "app.js", "zip.js", "binding.js", "worker.js"))
    style = with_cards(style)
    glue = module_js.read_text(encoding="utf-8")
    wasm_js = f'var LUMQUIST_WASM = "{base64.b64encode(wasm).decode()}";\n'

    files = {
        "index.html": page.replace("<!--csp-->", csp_meta(SERVED_CSP)),
        "style.css": style, "app.js": app, "zip.js": zipjs, "binding.js": binding, "worker.js": worker,
        "lumquist.js": glue, "lumquist-wasm.js": wasm_js,
    }
    for name, text in files.items():
        (out / name).write_text(text, encoding="utf-8")

    script = inline_safe(zipjs + "\n" + app, "the page's script")
    worker_text = inline_safe(glue + "\n" + wasm_js + zipjs + "\n" + binding + "\n" + worker, "the Worker's script")
    single_csp = (f"{COMMON}; script-src {digest(script)} 'wasm-unsafe-eval'; worker-src blob:; "
                  f"style-src {digest(style)}")
    single = page.replace("<!--csp-->", csp_meta(single_csp))
    single = single.replace('<link rel="stylesheet" href="style.css">', f"<style>{style}</style>")
    scripts = '<script src="zip.js"></script>\n<script src="app.js"></script>\n'
    if scripts not in single:
        sys.exit("build.py: index.html's script elements are not as expected")
    single = single.replace(scripts, f'<script type="text/plain" id="lumquist-worker">{worker_text}</script>\n'
                                     f"<script>{script}</script>\n")
    (out / "lumquist.html").write_text(single, encoding="utf-8")


if __name__ == "__main__":
    main()
