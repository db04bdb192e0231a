"""docs/python.md's worked example, taken from the page and run on a card."""

from __future__ import annotations

import os
import re
import subprocess
import sys

import lumquist
from conftest import SOURCE_DIR, make_sample, run_program


def worked_example() -> str:
    page = (SOURCE_DIR / "docs" / "python.md").read_text()
    section = page.split("## A worked example", 1)[1]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def test_the_worked_example_runs_as_the_page_says(tmp_path):
    folder = tmp_path / "card" / "DCIM" / "100DIGIT"
    folder.mkdir(parents=True)
    make_sample(folder / "DCP_0001.JPG", ["--seed", "1", "--no-sound", "--captured", "1999:01:27 12:13:14"])
    make_sample(folder / "DCP_0002.JPG", ["--seed", "2", "--captured", "1999:12:31 23:59:59"])
    make_sample(folder / "DCP_0003.JPG", ["--seed", "3", "--no-sound", "--captured", "2003:05:06 07:08:09"])
    make_sample(folder / "DCP_0004.JPG", ["--seed", "4", "--no-sound", "--no-captured"])
    (folder / "NOTES.JPG").write_bytes(b"not a photo")
    script = tmp_path / "card.py"
    script.write_text(worked_example())
    env = dict(os.environ)
    result = subprocess.run([sys.executable, str(script), "card", "nails"], cwd=tmp_path, capture_output=True,
                            text=True, env=env)
    assert result.returncode == 0, result.stderr
    base = "card/DCIM/100DIGIT"
    assert result.stdout.splitlines() == [f"{base}/DCP_0001.JPG: no sound note", f"{base}/DCP_0003.JPG: no sound note",
                                          f"{base}/DCP_0004.JPG: no sound note"]
    assert result.stderr == f"passed over: {base}/NOTES.JPG: No App Markers found in the JPEG image.\n"
    nails = tmp_path / "nails" / "DCIM" / "100DIGIT"
    assert sorted(os.listdir(nails)) == ["DCP_0001_s.jpg", "DCP_0002_s.jpg"]
    # The program's screen nails, written the same way.
    (tmp_path / "program").mkdir()
    run_program(["-q", "-r", "-S", "-o", "program", "card"], tmp_path)
    for name in os.listdir(nails):
        assert (nails / name).read_bytes() == (tmp_path / "program" / "DCIM" / "100DIGIT" / name).read_bytes()
    # Run again: the screen nails are there, and left alone.
    again = subprocess.run([sys.executable, str(script), "card", "nails"], cwd=tmp_path, capture_output=True,
                           text=True, env=env)
    assert again.stderr.count("is in nails already") == 2
    assert lumquist.open(folder / "DCP_0002.JPG").screen_nail.data == (nails / "DCP_0002_s.jpg").read_bytes()
