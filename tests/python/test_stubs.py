"""The type stubs name what the module has: every class, function, method
and property of the stubs exists, and every public one of the module is
in the stubs."""

from __future__ import annotations

import ast
from pathlib import Path

import lumquist
from lumquist import _errors, _lumquist

PACKAGE = Path(lumquist.__file__).parent


def stub_names(name: str) -> dict[str, set[str]]:
    """Top-level names of a stub, and each class's members."""
    tree = ast.parse((PACKAGE / name).read_text())
    names: dict[str, set[str]] = {"": set()}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names[""].add(node.name)
        if isinstance(node, ast.ClassDef):
            names[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)} | {
                n.target.id for n in node.body if isinstance(n, ast.AnnAssign) and isinstance(n.target, ast.Name)
            }
    return names


def public(names) -> set[str]:
    return {n for n in names if not n.startswith("_")}


def test_the_extension_stubs_match_it():
    stubs = stub_names("_lumquist.pyi")
    assert stubs[""] == {n for n in dir(_lumquist) if not n.startswith("__") and n != "MESSAGES"}
    for cls in ("Photo", "Thumbnail", "ScreenNail"):
        runtime = public(dir(getattr(_lumquist, cls)))
        assert public(stubs[cls]) == runtime, cls


def test_the_package_and_error_stubs_match_them():
    package = stub_names("__init__.pyi")
    assert package[""] == {"open", "from_bytes", "walk"}
    tree = ast.parse((PACKAGE / "_errors.pyi").read_text())
    bases = {n.name: n.bases[0].id for n in tree.body if isinstance(n, ast.ClassDef)}
    assert set(bases) == set(_errors.__all__)
    for name, base in bases.items():
        assert getattr(lumquist, name).__bases__[0].__name__ == base, name
