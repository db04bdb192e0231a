"""Every failure is a lumquist.Error of its code's class, with the program's
message for it: the hostile inputs, missing files and folders, closed
photos, refused and failed saves."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

import lumquist
from conftest import run_program

# Hostile file, the part asked for, the class raised.
HOSTILE = [
    ("app1_length_0", "load", lumquist.App1MarkerNull),
    ("app1_length_ffff", "load", lumquist.NoAppMarkers),
    ("ifd0_count_ffff", "load", lumquist.NotDigitaImage),
    ("empty", "load", lumquist.NoAppMarkers),
    ("soi_only", "load", lumquist.NoAppMarkers),
    ("makernote_8", "record", lumquist.BadDataFormat),
    ("ifd1_offset_ffff", "thumbnail", lumquist.AppMarkersCorrupt),
    ("strip_offset_ffff", "thumbnail", lumquist.NoThumbnail),
    ("contents_name_unterminated", "screen_nail", lumquist.NoScreenNailEntry),
    ("contents_name_unterminated", "sound", lumquist.NoAudioStreamEntry),
    ("screen_nail_stream_far", "screen_nail", lumquist.AppMarkersCorrupt),
    ("sound_entity_huge", "sound", lumquist.BadDataFormat),
    ("sound_run_broken", "sound", lumquist.AppMarkersCorrupt),
]

SUFFIX = {"record": ".txt", "thumbnail": "_t.rgb", "screen_nail": "_s.jpg", "sound": ".wav"}


@pytest.mark.parametrize("name,part,error", HOSTILE, ids=[f"{n}-{p}" for n, p, _ in HOSTILE])
def test_hostile_input_raises_its_class_with_the_programs_message(name, part, error, hostile, tmp_path):
    path = hostile / f"{name}.jpg"
    before = path.read_bytes()
    with pytest.raises(error) as raised:
        photo = lumquist.open(path)
        getattr(photo, part)
    e = raised.value
    assert isinstance(e, lumquist.Error) and type(e) is error
    assert e.code == error.code and e.message == lumquist.MESSAGES[e.code] and e.path == str(path)
    out = tmp_path / "program"
    out.mkdir()
    printed = run_program(["-q", "-o", str(out), str(path)], tmp_path).stdout.decode()
    if part == "load":
        assert printed == f"{e.message}\nError parsing file, skipping: {path}\n"
        return
    # The program's line for the part, and the same failure from the save.
    output = out / f"{name}{SUFFIX[part]}"
    assert f"Error while saving {output}\n{e.message}\n" in printed
    saves = {"record": "save_report", "thumbnail": "save_thumbnail", "screen_nail": "save_screen_nail", "sound": "save_sound"}
    mine = tmp_path / "mine"
    mine.mkdir()
    with pytest.raises(error) as saved:
        getattr(photo, saves[part])(mine)
    assert saved.value.message == e.message and saved.value.path == str(mine / output.name)
    assert sorted(p.name for p in mine.iterdir()) == []
    assert path.read_bytes() == before


def test_save_all_tries_every_output_and_raises_the_first_failure(hostile, tmp_path):
    photo = lumquist.open(hostile / "contents_name_unterminated.jpg")
    with pytest.raises(lumquist.NoScreenNail) as raised:
        photo.save_all(tmp_path)
    e = raised.value
    assert [type(f) for f in e.failures] == [lumquist.NoScreenNailEntry, lumquist.NoAudioStreamEntry]
    assert sorted(Path(p).name for p in e.saved) == sorted(
        ["contents_name_unterminated_p.jpg", "contents_name_unterminated.txt", "contents_name_unterminated_t.rgb"]
    )
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(Path(p).name for p in e.saved)


def test_missing_file_and_folders(tmp_path):
    with pytest.raises(lumquist.CantOpen) as raised:
        lumquist.open(tmp_path / "missing.jpg")
    assert str(raised.value) == f"{tmp_path}/missing.jpg: Can't open the file."
    with pytest.raises(lumquist.FolderError) as raised:
        lumquist.open(tmp_path)
    assert raised.value.message == "Is a folder (use -r to walk it)"
    with pytest.raises(lumquist.NoAppMarkers):
        lumquist.from_bytes(b"")


def test_save_into_a_missing_folder(corpus, tmp_path):
    photo = lumquist.open(corpus / "cam_1.jpg")
    with pytest.raises(lumquist.CantOpen) as raised:
        photo.save_screen_nail(tmp_path / "nowhere")
    assert raised.value.message == "Can't open the file."


def test_a_save_never_replaces_the_input(corpus, tmp_path):
    # A photo named like its own report: -w would replace it, and refuses.
    path = tmp_path / "pic.txt"
    path.write_bytes((corpus / "cam_1.jpg").read_bytes())
    photo = lumquist.open(path)
    with pytest.raises(lumquist.OutputRefused) as raised:
        photo.save_report(tmp_path, overwrite=True)
    assert raised.value.message == "The output would replace an input file."
    assert path.read_bytes() == (corpus / "cam_1.jpg").read_bytes()


def test_closed_photo(corpus):
    with lumquist.open(corpus / "cam_1.jpg") as photo:
        assert not photo.closed
    assert photo.closed
    for part in ["screen_nail", "thumbnail", "primary_image", "sound"]:
        with pytest.raises(lumquist.NotLoaded) as raised:
            getattr(photo, part)
        assert raised.value.message == "The photo is closed."
    with pytest.raises(lumquist.NotLoaded):
        photo.save_all(corpus)


def test_full_disk_is_a_bad_write(corpus, tmp_path):
    # Under a file-size limit of one byte every write fails; the program says
    # "Bad write to the file." for each.
    script = (
        "import resource, signal, sys, lumquist\n"
        "signal.signal(signal.SIGXFSZ, signal.SIG_IGN)\n"
        "resource.setrlimit(resource.RLIMIT_FSIZE, (1, 1))\n"
        "try:\n"
        "    lumquist.open(sys.argv[1]).save_all(sys.argv[2])\n"
        "except lumquist.BadWrite as e:\n"
        "    print(len(e.failures), type(e).__name__, e.message)\n"
    )
    result = subprocess.run([sys.executable, "-c", script, str(corpus / "cam_1.jpg"), str(tmp_path)],
                            capture_output=True, text=True, check=True)
    assert result.stdout == "5 BadWrite Bad write to the file.\n"
    assert list(tmp_path.iterdir()) == []
