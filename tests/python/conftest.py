"""Fixtures of the Python module's tests: the program, the sample generator
and the hostile files, from the build (CTest passes their paths), and a
corpus of samples with the program's outputs for each of its option sets."""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

import pytest

PROGRAM = os.environ.get("LUMQUIST_PROGRAM", "")
MAKE_SAMPLE = os.environ.get("LUMQUIST_MAKE_SAMPLE", "")
HOSTILE_FILES = os.environ.get("LUMQUIST_HOSTILE_FILES", "")
SOURCE_DIR = Path(os.environ.get("LUMQUIST_SOURCE_DIR", Path(__file__).resolve().parents[2]))

# The sample generator's photos: sound or none, both byte orders, RGB and
# YCbCr thumbnails, a large one and names that are not ASCII (the kinds the
# other bindings' tests take too), the shape of a real camera's file, a photo
# without a capture time.
def sample_kinds(path: Path) -> dict[str, list[str]]:
    rows = (line.split("\t") for line in path.read_text(encoding="utf-8").splitlines() if line and line[0] != "#")
    return {name: options.split() for name, options in rows}


CAMERA = {
    **sample_kinds(SOURCE_DIR / "tests" / "fixtures" / "samples.tsv"),
    "real_7.jpg": ["--seed", "7", "--camera-file"],
    "undated_8.jpg": ["--seed", "8", "--no-captured", "--record-date-form", "month-first"],
}

# Files the program refuses at load, and the message it prints for each.
BROKEN = {
    "cut_in_exif.jpg": "No App Markers found in the JPEG image.",
    "not_a_jpeg.jpg": "No App Markers found in the JPEG image.",
    "empty.jpg": "No App Markers found in the JPEG image.",
}

# The program's option sets; each run writes into a folder of its own.
RUNS = {
    "default": [],
    "properties": ["-j"],
    "json": ["--json"],
    "png": ["--thumbnail-png"],
    "exif": ["--exif"],
}


def need(path: str, what: str) -> str:
    if not path or not os.access(path, os.X_OK):
        pytest.skip(f"no {what} (CTest passes its path)")
    return path


def make_sample(path: Path, options: list[str]) -> None:
    subprocess.run([need(MAKE_SAMPLE, "sample generator"), str(path), *options], check=True, capture_output=True)


def run_program(args: list[str], cwd: Path) -> subprocess.CompletedProcess[bytes]:
    return subprocess.run([need(PROGRAM, "program"), *args], cwd=cwd, capture_output=True)


@pytest.fixture(scope="session")
def corpus(tmp_path_factory: pytest.TempPathFactory) -> Path:
    folder = tmp_path_factory.mktemp("corpus")
    for name, options in CAMERA.items():
        make_sample(folder / name, options)
    whole = (folder / "cam_1.jpg").read_bytes()
    (folder / "cut_in_exif.jpg").write_bytes(whole[:300])
    (folder / "not_a_jpeg.jpg").write_bytes(b"These are holiday notes, not a photo.\n")
    (folder / "empty.jpg").write_bytes(b"")
    return folder


@pytest.fixture(scope="session")
def program_outputs(corpus: Path, tmp_path_factory: pytest.TempPathFactory) -> dict[str, Path]:
    """The program's outputs of the whole corpus, a folder for each run."""
    folders = {}
    names = sorted(CAMERA) + sorted(BROKEN)
    for run, options in RUNS.items():
        out = tmp_path_factory.mktemp(f"program_{run}")
        result = run_program(["-q", *options, "-o", str(out), *names], corpus)
        assert result.returncode == 1, result  # the broken files
        folders[run] = out
    return folders


@pytest.fixture(scope="session")
def hostile(tmp_path_factory: pytest.TempPathFactory) -> Path:
    folder = tmp_path_factory.mktemp("hostile")
    subprocess.run([need(HOSTILE_FILES, "hostile file writer"), str(folder)], check=True)
    return folder


@pytest.fixture
def copy_of():
    """A copy of a file in a fresh folder, so that saves beside it touch nothing shared."""

    def copy(source: Path, folder: Path) -> Path:
        folder.mkdir(parents=True, exist_ok=True)
        return Path(shutil.copy2(source, folder / source.name))

    return copy
