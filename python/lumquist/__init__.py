"""Take apart the EXIF JPEG files of Digita cameras, from Python.

    import lumquist

    photo = lumquist.open("DCP_0001.JPG")
    photo.record["fNumber"]        # Decimal('5.60'), the report's digits
    photo.captured                 # datetime.datetime(1999, 1, 27, 12, 13, 14)
    photo.screen_nail.data         # the bytes of the program's _s.jpg
    photo.save_all("out")          # the program's outputs, published as it does

    for photo in lumquist.walk("/media/card"):   # the program's -r order
        ...

The library is the one behind the ``lumquist`` program: every part is the
bytes the program writes, every save publishes its file as the program does
(whole or not at all; without ``overwrite`` an existing file is left alone)
and every failure is a :class:`lumquist.Error` with the program's message.
See docs/python.md.
"""

from __future__ import annotations

import os
from collections.abc import Callable, Iterator

from . import _errors
from ._errors import *  # noqa: F403 - the error classes
from ._errors import Error, FolderError
from ._lumquist import MESSAGES, Photo, ScreenNail, Thumbnail, _from_bytes, _open, _Walk

__version__ = "1.03"

__all__ = ["open", "from_bytes", "walk", "Photo", "ScreenNail", "Thumbnail", "MESSAGES", *_errors.__all__]



def _path(path: str | bytes | os.PathLike) -> bytes:
    return os.fsencode(os.fspath(path))


def open(path: str | bytes | os.PathLike) -> Photo:  # noqa: A001 - the module's verb
    """Loads the photo at ``path`` (read whole, once; the GIL is released).

    Raises a :class:`lumquist.Error`: ``CantOpen``, ``NoAppMarkers``,
    ``NotDigitaImage``, ... with the program's message.
    """
    return _open(_path(path))


def from_bytes(data: bytes | bytearray | memoryview, name: str | bytes | os.PathLike = "photo.jpg") -> Photo:
    """Loads a photo from its file's bytes; ``name`` is its file name, which
    names its outputs and its listing."""
    return _from_bytes(data, _path(name))


def walk(
    folder: str | bytes | os.PathLike,
    *,
    on_error: Callable[[Error], object] | None = None,
) -> Iterator[Photo]:
    """Yields the photos of ``folder`` and its sub-folders in the program's
    order (``lumquist -r``): names in byte order, each sub-folder at its
    place, files named ``*.jpg`` or ``*.jpeg`` in any case.

    The tree is read whole before the first photo. A file that cannot be
    loaded, or a folder that cannot be read (:class:`FolderError`),
    raises its error, which ends the walk; with ``on_error`` it is passed
    to ``on_error`` instead and the walk goes on. A photo's ``sub_folder``
    is where below a save's folder its outputs go, as with ``-r -o``.
    """
    expansion = _Walk(_path(folder), True)
    for index in range(len(expansion)):
        try:
            photo = expansion.open(index)
        except Error as error:
            if on_error is None:
                raise
            on_error(error)
            continue
        yield photo
