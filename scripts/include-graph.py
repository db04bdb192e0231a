#!/usr/bin/env python3
"""The include graph between the folders of src/ and include/lumquist/.

    scripts/include-graph.py            writes docs/architecture.dot, and
                                        docs/architecture.svg when Graphviz's
                                        dot is installed
    scripts/include-graph.py --check    writes nothing; fails when either file
                                        is not what the tree gives

Every #include of every source and header under src/ and include/ is read.
A node is a folder: src/X and include/lumquist/X are both the node X (a
layer's sources and its public headers), src/driver/plan is driver/plan,
src/main.cpp is main; the files directly in include/lumquist are lumquist.h
(which brings in every layer) and lumquist (the rest: cxx20.h, version.h).
An edge A -> B carries the number of #include lines in files of A that name a
file of B; a folder's includes of itself are not drawn.

Both modes also fail when an include points the wrong way: a library layer
may include only the layers it links (src/CMakeLists.txt), so never one above
it or beside it and never the driver; only a platform implementation
(platform/posix) includes its own headers. The driver's rooms may include
each other and every library layer.

--root DIR reads another tree than the one this script lies in.
"""

import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
from collections import Counter

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# What each library layer may include besides itself: the layers below it
# that it links. media and imageinfo stand side by side; "lumquist" is
# cxx20.h and version.h, which include no layer.
LIBRARY = {
    "lumquist": set(),
    "platform": set(),
    "container": {"lumquist", "platform"},
    "media": {"lumquist", "platform", "container"},
    "imageinfo": {"lumquist", "platform", "container"},
    "image": {"lumquist", "platform", "container", "media", "imageinfo"},
    "lumquist.h": {"lumquist", "container", "media", "imageinfo", "image"},
}
# The program: the driver's rooms and main.cpp, on top of the library.
PROGRAM = {
    "driver": set(LIBRARY) | {"driver"},
    "main": set(LIBRARY) | {"driver"},
}


def node_of(relative):
    """The node of a file given relative to the root, or None outside src/ and include/."""
    parts = relative.split("/")
    if parts[0] == "src":
        return "/".join(parts[1:-1]) or "main"
    if parts[0] != "include":
        return None
    if len(parts) == 3 and parts[1] == "lumquist":
        return "lumquist.h" if parts[2] == "lumquist.h" else "lumquist"
    if len(parts) > 3 and parts[1] == "lumquist":
        return "/".join(parts[2:-1])
    # Beside include/lumquist: a folder of no layer, named as such.
    return "/".join(parts[:-1])


def layer_of(node):
    """The layer whose rules hold for the node: its first folder, or the node
    itself for a platform implementation (platform/posix)."""
    top = node.split("/")[0]
    if top == "platform" and node != "platform":
        return node
    return top


def known(node):
    layer = layer_of(node)
    return layer in LIBRARY or layer in PROGRAM or layer.startswith("platform/")


def may_include(node, other):
    a, b = layer_of(node), layer_of(other)
    if a == b:
        return True
    if a.startswith("platform/"):
        return b == "platform"
    return b in LIBRARY.get(a, PROGRAM.get(a, set()))


def source_files(root):
    for top in ("src", "include"):
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def resolve(root, includer, quoted, name):
    """The file an include names, relative to the root, or None for a file
    outside the tree (the system's, a library's)."""
    if name.startswith("lumquist/"):
        # By name: version.h is made by the build from cmake/version.h.in.
        return "include/" + name
    candidates = [os.path.dirname(includer), "src", "include"] if quoted else ["include", "src"]
    for folder in candidates:
        path = os.path.normpath(os.path.join(folder, name)).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, path)):
            return path
    return None


def read_graph(root):
    """(nodes, edges, includes): every node, the count of each edge (a, b),
    and per edge the (file, included name) pairs behind it."""
    nodes = set()
    edges = Counter()
    includes = {}
    for relative in source_files(root):
        node = node_of(relative)
        nodes.add(node)
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
            for line in source:
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, relative, match.group(1) == '"', match.group(2))
                other = node_of(target) if target else None
                if other is None or other == node:
                    continue
                nodes.add(other)
                edges[(node, other)] += 1
                includes.setdefault((node, other), []).append((relative, match.group(2)))
    return nodes, edges, includes


def faults(nodes, includes):
    """Lines naming every folder the rules do not know and every include that
    points the wrong way."""
    lines = []
    for node in sorted(nodes):
        if not known(node):
            lines.append(f"unknown folder {node}: give it a layer in scripts/include-graph.py")
    for (node, other), found in sorted(includes.items()):
        # A folder without a layer has no rules to break; it is named above.
        if may_include(node, other) or not known(node):
            continue
        for relative, name in found:
            lines.append(f"{relative} includes {name}: {node} may not include {other}")
    return lines


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def dot_text(nodes, edges):
    program = sorted(n for n in nodes if layer_of(n) in PROGRAM)
    library = sorted(n for n in nodes if n not in program)
    out = [
        "// The include graph between the folders of src/ and include/lumquist/,",
        "// made by scripts/include-graph.py from the tree: do not edit it by hand.",
        "// An edge A -> B: that many #include lines in files of A name files of B.",
        "digraph includes {",
        '  graph [fontname="Helvetica", fontsize=11, newrank=true, nodesep=0.25, ranksep=0.45];',
        '  node [shape=box, style="rounded,filled", fillcolor="#ffffff", fontname="Helvetica", fontsize=11];',
        '  edge [fontname="Helvetica", fontsize=9, color="#666666", fontcolor="#333333"];',
        "  subgraph cluster_program {",
        '    label="the program: src/main.cpp, src/driver/"; style="rounded"; color="#999999";',
    ]
    out += [f'    {quoted(n)} [fillcolor="#fff4d6"];' for n in program]
    out += [
        "  }",
        "  subgraph cluster_library {",
        '    label="the library: src/ and include/lumquist/"; style="rounded"; color="#999999";',
    ]
    out += [f'    {quoted(n)} [fillcolor="#e3eefc"];' for n in library]
    out.append("  }")
    # The layers that stand side by side on one rank.
    beside = [n for n in library if layer_of(n) in ("media", "imageinfo")]
    if len(beside) > 1:
        out.append("  { rank=same; " + " ".join(quoted(n) + ";" for n in beside) + " }")
    # The program stands above the library: every room above the library's
    # top folders (those no library folder includes).
    included = {other for (node, other) in edges if node in library}
    tops = [n for n in library if n not in included]
    for room in (n for n in program if "/" in n):
        out += [f"  {quoted(room)} -> {quoted(top)} [style=invis];" for top in tops]
    for (node, other), count in sorted(edges.items()):
        attributes = [f'label="{count}"']
        if not may_include(node, other):
            attributes.append('color="#cc0000", fontcolor="#cc0000", penwidth=2')
        elif node in program and other in library:
            attributes.append('color="#aaaaaa"')
        elif node in library:
            attributes.append('color="#2b5797", penwidth=1.5')
        out.append(f"  {quoted(node)} -> {quoted(other)} [{', '.join(attributes)}];")
    out.append("}")
    return "\n".join(out) + "\n"


def svg_graph(path):
    """The node names and the labelled edges a rendered picture shows, or None
    when it cannot be read."""
    try:
        tree = ElementTree.parse(path)
    except (OSError, ElementTree.ParseError):
        return None
    space = "{http://www.w3.org/2000/svg}"
    nodes, edges = set(), set()
    for group in tree.iter(space + "g"):
        title = group.findtext(space + "title")
        kind = group.get("class")
        if kind == "node":
            nodes.add(title)
        elif kind == "edge":
            label = group.findtext(space + "text")
            edges.add((title, label))
    return nodes, edges


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--check", action="store_true", help="write nothing; fail when the files are stale")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    arguments = parser.parse_args()
    root = arguments.root
    dot_path = os.path.join(root, "docs", "architecture.dot")
    svg_path = os.path.join(root, "docs", "architecture.svg")

    nodes, edges, includes = read_graph(root)
    text = dot_text(nodes, edges)
    problems = faults(nodes, includes)

    if arguments.check:
        try:
            with open(dot_path, encoding="utf-8") as committed_file:
                committed = committed_file.read()
        except OSError:
            committed = ""
        if committed != text:
            sys.stdout.writelines(difflib.unified_diff(committed.splitlines(True), text.splitlines(True),
                                                       "docs/architecture.dot", "the tree's include graph"))
            problems.append("docs/architecture.dot is stale: run scripts/include-graph.py and commit what it writes")
        shown = svg_graph(svg_path)
        wanted = (nodes, {(f"{a}->{b}", str(n)) for (a, b), n in edges.items()})
        if shown != wanted:
            problems.append("docs/architecture.svg is not drawn from the tree's include graph: "
                            "run scripts/include-graph.py with Graphviz installed and commit it")
    else:
        os.makedirs(os.path.dirname(dot_path), exist_ok=True)
        with open(dot_path, "w", encoding="utf-8") as out:
            out.write(text)
        dot = shutil.which("dot")
        if dot:
            subprocess.run([dot, "-Tsvg", "-o", svg_path, dot_path], check=True)
        else:
            print("include-graph: dot is not installed (Debian: graphviz); docs/architecture.svg is not drawn",
                  file=sys.stderr)

    for line in problems:
        print(f"include-graph: {line}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
