"""The record holds the report's values exactly: each is the text report's
value when written back as a string, and the JSON report's value."""

from __future__ import annotations

import datetime
import json
from decimal import Decimal

import pytest

import lumquist
from conftest import CAMERA


def text_rows(report: bytes) -> list[str]:
    return [line.split(b"\t", 1)[1].decode("utf-8", "replace") for line in report.split(b"\n")[:-1]]


def as_report_text(value: object, shown: str) -> bool:
    """Whether `value` is what the text report shows as `shown`."""
    if isinstance(value, bool):
        return False
    if isinstance(value, int):
        # Decimal rows, or hexadecimal ones ("%x", "%08x").
        return shown == str(value) or (shown.isalnum() and int(shown, 16) == value)
    if isinstance(value, tuple):
        return shown == "".join(f"{word:08x}" for word in value)
    return isinstance(value, (str, Decimal)) and str(value) == shown


@pytest.mark.parametrize("name", sorted(CAMERA))
def test_record_values_are_the_reports(name, corpus, program_outputs):
    photo = lumquist.open(corpus / name)
    record = photo.record
    stem = name.rsplit(".", 1)[0]
    shown = text_rows((program_outputs["default"] / f"{stem}.txt").read_bytes())
    assert len(record) == len(shown) == 129
    for (key, value), text in zip(record.items(), shown):
        assert as_report_text(value, text), (key, value, text)
    # The JSON report: the same keys in the same order, the scaled values with
    # the same digits.
    document = json.loads((program_outputs["json"] / f"{stem}.json").read_text(), parse_float=Decimal)
    captured = document.pop("captured")
    assert list(record) == list(document)
    for key, value in document.items():
        expected = tuple(value) if isinstance(value, list) else value
        assert record[key] == expected and type(record[key]) is type(expected), key
        if isinstance(expected, Decimal):
            assert str(record[key]) == str(expected), key
    assert photo.captured == (None if captured is None else datetime.datetime.fromisoformat(captured))


def test_record_types_and_digits(corpus):
    record = lumquist.open(corpus / "real_7.jpg").record
    assert isinstance(record["fNumber"], Decimal) and str(record["fNumber"]) == "5.60"
    assert str(record["shutterSpeed"]).count(".") == 1 and len(str(record["shutterSpeed"]).split(".")[1]) == 3
    assert len(str(record["whiteBalanceRedValue"]).split(".")[1]) == 4
    assert isinstance(record["serialNumber"], int)
    assert (record["date"], record["time"]) == ("01/27/99", "12:13:14")
    assert isinstance(record["vendorName"], str)
    assert isinstance(record["mediaReserved"], tuple) and len(record["mediaReserved"]) == 6
    with pytest.raises(TypeError):
        record["fNumber"] = Decimal(0)  # read-only


def test_undated_photo_has_no_capture_time(corpus):
    assert lumquist.open(corpus / "undated_8.jpg").captured is None
    assert lumquist.open(corpus / "cam_1.jpg").captured == datetime.datetime(1999, 4, 12, 14, 30, 5)


def test_invalid_utf8_text_is_replaced(corpus):
    data = bytearray((corpus / "cam_1.jpg").read_bytes())
    vendor = data.find(b"Acme Imaging")
    data[vendor : vendor + 4] = b"\xffcm\xe9"
    record = lumquist.from_bytes(bytes(data), "odd.jpg").record
    assert record["vendorName"] == "\ufffdcm\ufffd Imaging"
