"""The exceptions of lumquist: one class for each result code of the library.

Every failure is a :class:`Error` carrying the code (``code``, a negative
integer as the library's ``ResultCode``), the program's message for it
(``message``, the line ``lumquist`` prints) and the path involved
(``path``, or None).
"""

from __future__ import annotations


class Error(Exception):
    """A failure of lumquist: ``code``, ``message`` and ``path``."""

    code: int = 0

    def __init__(self, code: int, message: str, path: str | None = None) -> None:
        super().__init__(code, message, path)
        self.code = code
        self.message = message
        self.path = path

    def __str__(self) -> str:
        return f"{self.path}: {self.message}" if self.path else self.message


# The classes by code. A code's class may stand below a broader one, so
# that `except NoScreenNail` takes every screen nail that is not there.
_CLASSES: dict[int, type[Error]] = {}


def _define(name: str, code: int, base: type[Error] = Error, doc: str = "") -> type[Error]:
    cls = type(name, (base,), {"__doc__": doc or f"Result code {code}.", "code": code, "__module__": "lumquist"})
    _CLASSES[code] = cls
    globals()[name] = cls
    return cls


NotLoaded = _define("NotLoaded", -20001, doc="The photo was closed.")
App1MarkerNull = _define("App1MarkerNull", -30001, doc="No APP1 segment in the marker block.")
CantStat = _define("CantStat", -30002)
CantOpen = _define("CantOpen", -30003, doc="The file cannot be opened, or an output cannot be made.")
BadRead = _define("BadRead", -30004)
BadWrite = _define("BadWrite", -30005)
BadSeek = _define("BadSeek", -30006)
NoAppMarkers = _define("NoAppMarkers", -30007, doc="Not a JPEG with APP segments.")
NoScreenNail = _define("NoScreenNail", -30008, doc="The photo has no screen nail (every code of one missing).")
NoScreenNailEntry = _define("NoScreenNailEntry", -30009, NoScreenNail)
NoScreenNailApp2 = _define("NoScreenNailApp2", -30010, NoScreenNail)
AppMarkersCorrupt = _define("AppMarkersCorrupt", -30011)
ScreenNailCorrupt = _define("ScreenNailCorrupt", -30012)
BadDataFormat = _define("BadDataFormat", -30013)
JpegInvalid = _define("JpegInvalid", -30014)
NotDigitaImage = _define("NotDigitaImage", -30015, doc="A JPEG, but not a Digita camera's.")
NotApp1Marker = _define("NotApp1Marker", -30016)
NoAudio = _define("NoAudio", -30017, doc="The photo has no sound note (every code of one missing).")
NoAudioStreamEntry = _define("NoAudioStreamEntry", -30018, NoAudio)
NoAudioInfo = _define("NoAudioInfo", -30019, NoAudio)
NoAudioInfoEntry = _define("NoAudioInfoEntry", -30020, NoAudio)
NoThumbnail = _define("NoThumbnail", -30021)
ImageInfoSize = _define("ImageInfoSize", -30022)
ImageInfoFieldOrder = _define("ImageInfoFieldOrder", -30023)
ImageInfoFileType = _define("ImageInfoFileType", -30024)
InternalError = _define("InternalError", -30025)
OutputRefused = _define("OutputRefused", -30027, doc="The output would replace an input file.")


class FolderError(CantOpen):  # type: ignore[misc, valid-type]
    """A folder where a photo was to be: one given to ``open``, or one a walk
    cannot read. ``message`` is the program's words for it."""


def error_for(code: int, message: str, path: str | None, kind: str = "") -> Error:
    """The exception of ``code`` (called by the extension module)."""
    if kind == "folder":
        return FolderError(code, message, path)
    return _CLASSES.get(code, Error)(code, message, path)


__all__ = ["Error", "FolderError", *(cls.__name__ for cls in _CLASSES.values())]
