import os
from collections.abc import Callable, Iterator

from ._errors import *  # noqa: F403 - the error classes, one for each result code
from ._errors import Error as Error, FolderError as FolderError
from ._lumquist import MESSAGES as MESSAGES, Photo as Photo, ScreenNail as ScreenNail, Thumbnail as Thumbnail

__version__: str

_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]

def open(path: _Path) -> Photo: ...
def from_bytes(data: bytes | bytearray | memoryview, name: _Path = "photo.jpg") -> Photo: ...
def walk(folder: _Path, *, on_error: Callable[[Error], object] | None = None) -> Iterator[Photo]: ...
