#!/usr/bin/env python3
"""scripts/include-graph.py --check on a small tree of its own: it passes on
the tree its files were drawn from, and fails, naming the fault, on a graph
or a picture left from before a change and on every kind of include that
points the wrong way.

    include_graph_test.py SCRIPT
"""

import os
import re
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

# The layers' shape in a few files: a platform with an implementation, a
# container, imageinfo and image beside public headers, two driver rooms.
TREE = {
    "include/lumquist/cxx20.h": "",
    "include/lumquist/container/read.h": "#include <lumquist/cxx20.h>\n",
    "include/lumquist/imageinfo/info.h": "#include <lumquist/container/read.h>\n",
    "include/lumquist/media/note.h": "#include <lumquist/container/read.h>\n",
    "include/lumquist/image/image.h": "#include <lumquist/imageinfo/info.h>\n#include <lumquist/media/note.h>\n",
    "src/platform/file.h": "#include <string>\n",
    "src/platform/posix/descriptor.h": "",
    "src/platform/posix/file.cpp": '#include "platform/file.h"\n#include "platform/posix/descriptor.h"\n',
    "src/container/read.cpp": '#include <lumquist/container/read.h>\n#include "platform/file.h"\n',
    "src/driver/plan/plan.h": '#include "platform/file.h"\n',
    "src/driver/run/run.cpp": '#include "driver/plan/plan.h"\n#include <lumquist/image/image.h>\n',
}

# (what the case shows, files added or changed, whether the graph is drawn
# again after the change, what --check must say; None: nothing, status 0).
CASES = [
    ("the tree the graph was drawn from", {}, True, None),
    ("an include added after the graph was drawn", {"src/container/read.cpp": "#include <lumquist/cxx20.h>\n"},
     False, "docs/architecture.dot is stale"),
    ("the dot text drawn again, the picture not", {"src/container/read.cpp": "#include <lumquist/cxx20.h>\n"},
     "dot only", "docs/architecture.svg is not drawn from the tree's include graph"),
    ("a layer including one above it", {"src/container/read.cpp": "#include <lumquist/image/image.h>\n"},
     True, "src/container/read.cpp includes lumquist/image/image.h: container may not include image"),
    ("a layer including the one beside it", {"include/lumquist/media/note.h": "#include <lumquist/imageinfo/info.h>\n"},
     True, "include/lumquist/media/note.h includes lumquist/imageinfo/info.h: media may not include imageinfo"),
    ("a layer including a driver room", {"include/lumquist/image/image.h": '#include "driver/plan/plan.h"\n'},
     True, "include/lumquist/image/image.h includes driver/plan/plan.h: image may not include driver/plan"),
    ("the platform's implementation included from above",
     {"src/driver/plan/plan.h": '#include "platform/posix/descriptor.h"\n'},
     True, "src/driver/plan/plan.h includes platform/posix/descriptor.h: driver/plan may not include platform/posix"),
    ("a folder of no layer", {"src/extra/extra.cpp": '#include "platform/file.h"\n'},
     True, "unknown folder extra"),
]


def write(root, files, append):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "a" if append else "w", encoding="utf-8") as out:
            out.write(text)


def run(root, *arguments):
    # No PATH: the script cannot find Graphviz, so the picture is the test's.
    return subprocess.run([sys.executable, SCRIPT, "--root", root, *arguments], env={"PATH": ""},
                          capture_output=True, text=True)


def draw(root, picture):
    run(root)
    if not picture:
        return
    # The nodes and edges as Graphviz's SVG names them, from the dot text.
    with open(os.path.join(root, "docs", "architecture.dot"), encoding="utf-8") as dot:
        text = dot.read()
    groups = [f'<g class="node"><title>{n}</title></g>' for n in re.findall(r'^    "([^"]+)" \[', text, re.M)]
    groups += [f'<g class="edge"><title>{a}-&gt;{b}</title><text>{n}</text></g>'
               for a, b, n in re.findall(r'^  "([^"]+)" -> "([^"]+)" \[label="(\d+)"', text, re.M)]
    with open(os.path.join(root, "docs", "architecture.svg"), "w", encoding="utf-8") as svg:
        svg.write('<svg xmlns="http://www.w3.org/2000/svg">' + "".join(groups) + "</svg>\n")


def main():
    failed = 0
    for name, change, redraw, expected in CASES:
        with tempfile.TemporaryDirectory() as root:
            write(root, TREE, False)
            draw(root, True)
            write(root, change, True)
            if redraw:
                draw(root, redraw is True)
            checked = run(root, "--check")
            said = checked.stderr
            if expected is None:
                good = checked.returncode == 0 and said == ""
            else:
                good = checked.returncode == 1 and expected in said
            if not good:
                failed += 1
                print(f"FAIL: {name}: status {checked.returncode}, said:\n{said}wanted: {expected}")
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
