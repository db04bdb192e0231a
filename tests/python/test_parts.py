"""Every part of every sample is the bytes the program writes, and every save
publishes the program's files under the program's names."""

from __future__ import annotations

import json
import os
from pathlib import Path

import pytest

import lumquist
from conftest import BROKEN, CAMERA, run_program

STEMS = {name: name.rsplit(".", 1)[0] for name in CAMERA}


def files_of(folder: Path) -> dict[str, bytes]:
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())}


@pytest.mark.parametrize("name", sorted(CAMERA))
def test_parts_are_the_programs_outputs(name, corpus, program_outputs):
    photo = lumquist.open(corpus / name)
    stem = STEMS[name]
    out = program_outputs["default"]
    assert photo.primary_image == (out / f"{stem}_p.jpg").read_bytes()
    assert photo.screen_nail.data == (out / f"{stem}_s.jpg").read_bytes()
    assert photo.thumbnail.data == (out / f"{stem}_t.rgb").read_bytes()
    assert photo.report() == (out / f"{stem}.txt").read_text(encoding="utf-8", errors="surrogateescape")
    assert photo.report("properties").encode() == (program_outputs["properties"] / f"{stem}.properties").read_bytes()
    assert photo.report("json").encode() == (program_outputs["json"] / f"{stem}.json").read_bytes()
    assert photo.thumbnail.to_png() == (program_outputs["png"] / f"{stem}_t.png").read_bytes()
    wav = out / f"{stem}.wav"
    if wav.exists():
        assert photo.has_sound and photo.sound == wav.read_bytes()
    else:
        assert not photo.has_sound and photo.sound is None
    # The same bytes through from_bytes.
    again = lumquist.from_bytes((corpus / name).read_bytes(), name)
    assert (again.primary_image, again.screen_nail.data, again.sound) == (
        photo.primary_image,
        photo.screen_nail.data,
        photo.sound,
    )


@pytest.mark.parametrize("run", ["default", "properties", "json", "png", "exif"])
def test_save_all_writes_the_programs_files(run, corpus, program_outputs, tmp_path):
    options = {
        "default": {},
        "properties": {"report": "properties"},
        "json": {"report": "json"},
        "png": {"thumbnail_png": True},
        "exif": {"exif": True},
    }[run]
    for name in sorted(CAMERA):
        saved = lumquist.open(corpus / name).save_all(tmp_path, **options)
        assert set(saved.values()) == {"written"}
        assert all(Path(path).parent == tmp_path for path in saved)
    expected = files_of(program_outputs[run])
    assert files_of(tmp_path) == expected


def test_each_save_writes_one_of_the_programs_files(corpus, program_outputs, tmp_path):
    photo = lumquist.open(corpus / "cam_1.jpg")
    saves = {
        "cam_1_p.jpg": ("default", photo.save_primary_image),
        "cam_1.txt": ("default", photo.save_report),
        "cam_1_s.jpg": ("default", photo.save_screen_nail),
        "cam_1_t.rgb": ("default", photo.save_thumbnail),
        "cam_1_t.png": ("png", photo.save_thumbnail_png),
        "cam_1.wav": ("default", photo.save_sound),
    }
    for file, (run, save) in saves.items():
        assert save(str(tmp_path)) == str(tmp_path / file)
        assert (tmp_path / file).read_bytes() == (program_outputs[run] / file).read_bytes(), file
    for form, suffix, run in [("properties", ".properties", "properties"), ("json", ".json", "json")]:
        assert photo.save_report(tmp_path, form=form) == str(tmp_path / f"cam_1{suffix}")
        assert (tmp_path / f"cam_1{suffix}").read_bytes() == (program_outputs[run] / f"cam_1{suffix}").read_bytes()
    for exif_save, file in [(photo.save_primary_image, "cam_1_p.jpg"), (photo.save_screen_nail, "cam_1_s.jpg")]:
        assert exif_save(tmp_path, overwrite=True, exif=True) == str(tmp_path / file)
        assert (tmp_path / file).read_bytes() == (program_outputs["exif"] / file).read_bytes()


def test_an_existing_output_is_left_alone_without_overwrite(corpus, tmp_path):
    photo = lumquist.open(corpus / "cam_1.jpg")
    (tmp_path / "cam_1_s.jpg").write_bytes(b"mine")
    assert photo.save_screen_nail(tmp_path) is None
    saved = photo.save_all(tmp_path, sync=True)
    assert saved[str(tmp_path / "cam_1_s.jpg")] == "existing"
    assert (tmp_path / "cam_1_s.jpg").read_bytes() == b"mine"
    assert photo.save_screen_nail(tmp_path, overwrite=True) == str(tmp_path / "cam_1_s.jpg")
    assert (tmp_path / "cam_1_s.jpg").read_bytes() == photo.screen_nail.data
    # Nothing but the outputs: no temporary left behind.
    assert sorted(os.listdir(tmp_path)) == ["cam_1.txt", "cam_1.wav", "cam_1_p.jpg", "cam_1_s.jpg", "cam_1_t.rgb"]


def test_listing_is_the_programs_json_line(corpus):
    names = sorted(CAMERA)
    result = run_program(["-l", "--json", *names], corpus)
    assert result.returncode == 0
    lines = [json.loads(line) for line in result.stdout.decode().splitlines()]
    assert [lumquist.open(corpus / n).listing | {"file": n} for n in names] == lines
    assert lumquist.open(corpus / "cam_1.jpg").listing["file"] == str(corpus / "cam_1.jpg")


def test_thumbnail_and_screen_nail_sizes(corpus):
    rgb = lumquist.open(corpus / "cam_1.jpg")
    ycbcr = lumquist.open(corpus / "cam_3_ycbcr.jpg")
    assert (rgb.thumbnail.width, rgb.thumbnail.height, rgb.thumbnail.colour_model) == (80, 60, "RGB")
    assert ycbcr.thumbnail.colour_model == "YCbCr"
    assert (rgb.screen_nail.width, rgb.screen_nail.height) == (320, 240)
    assert bytes(rgb.thumbnail) == rgb.thumbnail.data and bytes(rgb.screen_nail) == rgb.screen_nail.data


@pytest.mark.parametrize("name", sorted(BROKEN))
def test_a_broken_file_raises_the_programs_message(name, corpus, tmp_path):
    result = run_program(["-q", "-o", str(tmp_path), name], corpus)
    with pytest.raises(lumquist.NoAppMarkers) as raised:
        lumquist.open(corpus / name)
    assert result.stdout.decode() == f"{raised.value.message}\nError parsing file, skipping: {name}\n"
    assert raised.value.message == BROKEN[name]
    assert raised.value.path == str(corpus / name)


def test_walk_yields_the_programs_order(corpus, tmp_path):
    tree = tmp_path / "card"
    (tree / "DCIM" / "sub").mkdir(parents=True)
    (tree / "a").mkdir()
    for place in ["DCIM/B.JPG", "DCIM/a.jpeg", "DCIM/sub/x.jpg", "a/x.jpg", "a.jpg", "notes.txt"]:
        os.link(corpus / "cam_5_silent.jpg", tree / place)
    (tree / "z.jpg").write_bytes(b"")
    # "a/x.jpg" before "a.jpg": "a" sorts before "a.jpg".
    expected = ["DCIM/B.JPG", "DCIM/a.jpeg", "DCIM/sub/x.jpg", "a/x.jpg", "a.jpg", "z.jpg"]
    result = run_program(["-l", "-r", "card"], tmp_path)
    assert [line.split("\t")[0] for line in result.stdout.decode().splitlines()] == [f"card/{p}" for p in expected]

    errors = []
    photos = list(lumquist.walk(tree, on_error=errors.append))
    assert [p.path for p in photos] == [f"{tree}/{p}" for p in expected[:-1]]
    assert [p.sub_folder for p in photos] == ["DCIM", "DCIM", "DCIM/sub", "a", ""]
    assert [(type(e), e.path) for e in errors] == [(lumquist.NoAppMarkers, f"{tree}/z.jpg")]
    with pytest.raises(lumquist.NoAppMarkers):
        list(lumquist.walk(tree))

    # Saved as -r -o does: each into its sub-folder, made when first written.
    out = tmp_path / "out"
    out.mkdir()
    for photo in photos:
        photo.save_screen_nail(out)
    assert sorted(str(p.relative_to(out)) for p in out.rglob("*.jpg")) == [
        "DCIM/B_s.jpg",
        "DCIM/a_s.jpg",
        "DCIM/sub/x_s.jpg",
        "a/x_s.jpg",
        "a_s.jpg",
    ]
