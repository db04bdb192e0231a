"""The build backend of `pip install .` (PEP 517): the project's CMake builds
the extension module, and the wheel is written here, with the standard
library alone, so that no build requirement is fetched.

The CMake build goes to build/python-wheel in the source tree, kept between
installs so that a second install compiles nothing new. Settings (pip's
--config-settings, or the environment):
  build-dir / LUMQUIST_WHEEL_BUILD_DIR   another build folder
  jobs      / LUMQUIST_WHEEL_JOBS        compile jobs (default: processors, at most 6)
"""

from __future__ import annotations

import base64
import hashlib
import os
import shutil
import subprocess
import sys
import sysconfig
import zipfile
from pathlib import Path

NAME = "lumquist"
VERSION = "1.03"
SOURCE = Path(__file__).resolve().parents[2]

METADATA = f"""Metadata-Version: 2.1
Name: {NAME}
Version: {VERSION}
Summary: Take apart the EXIF JPEG files of Digita cameras
Requires-Python: >=3.9
License: MIT

The Python module of lumquist: each photo's image-info record, capture time,
screen nail, thumbnail, sound note and primary image, and its outputs
published as the lumquist program publishes them. See docs/python.md.
"""


def _setting(settings: dict | None, key: str, variable: str, default: str) -> str:
    if settings and settings.get(key):
        return str(settings[key])
    return os.environ.get(variable) or default


def _tag() -> str:
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{interpreter}-{interpreter}-{platform}"


def _build(settings: dict | None) -> Path:
    """Builds the module; the package folder in the build tree (python/CMakeLists.txt)."""
    build = Path(_setting(settings, "build-dir", "LUMQUIST_WHEEL_BUILD_DIR", str(SOURCE / "build" / "python-wheel")))
    jobs = _setting(settings, "jobs", "LUMQUIST_WHEEL_JOBS", str(min(6, os.cpu_count() or 1)))
    configure = [
        "cmake", "-S", str(SOURCE), "-B", str(build),
        "-DCMAKE_BUILD_TYPE=Release",
        "-DLUMQUIST_BUILD_TESTS=OFF", "-DLUMQUIST_BUILD_TOOLS=OFF", "-DLUMQUIST_BUILD_BENCH=OFF",
        f"-DPython_EXECUTABLE={sys.executable}",
        "-DLUMQUIST_BUILD_PYTHON=ON",
    ]
    if not (build / "CMakeCache.txt").exists() and shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    # pip shows this only with -v, or when the build fails.
    run = lambda *command: subprocess.run(command, check=True, stdout=sys.stderr)  # noqa: E731
    run(*configure)
    run("cmake", "--build", str(build), "--target", "lumquist_python", "--parallel", jobs)
    return build / "python" / "site" / NAME


def _record_line(path: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    info = Path(metadata_directory) / f"{NAME}-{VERSION}.dist-info"
    info.mkdir(parents=True, exist_ok=True)
    (info / "METADATA").write_text(METADATA)
    return info.name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    tag = _tag()
    wheel = Path(wheel_directory) / f"{NAME}-{VERSION}-{tag}.whl"
    info = f"{NAME}-{VERSION}.dist-info"
    package = _build(config_settings)
    files = {
        f"{NAME}/{path.relative_to(package).as_posix()}": path.read_bytes()
        for path in sorted(package.rglob("*"))
        if path.is_file() and "__pycache__" not in path.parts
    }
    files[f"{info}/METADATA"] = METADATA.encode()
    files[f"{info}/WHEEL"] = (
        f"Wheel-Version: 1.0\nGenerator: {NAME}_build\nRoot-Is-Purelib: false\nTag: {tag}\n"
    ).encode()
    files[f"{info}/top_level.txt"] = f"{NAME}\n".encode()
    files[f"{info}/LICENSE"] = (SOURCE / "LICENSE").read_bytes()
    record = [_record_line(path, data) for path, data in files.items()] + [f"{info}/RECORD,,"]
    files[f"{info}/RECORD"] = ("\n".join(record) + "\n").encode()
    with zipfile.ZipFile(wheel, "w", zipfile.ZIP_DEFLATED) as archive:
        for path, data in files.items():
            archive.writestr(zipfile.ZipInfo(path, (1980, 1, 1, 0, 0, 0)), data, zipfile.ZIP_DEFLATED)
    return wheel.name


def build_sdist(sdist_directory, config_settings=None):
    # The tracked files of the source tree, as git lists them.
    listed = subprocess.run(["git", "-C", str(SOURCE), "ls-files", "-z"], check=True, capture_output=True).stdout
    name = f"{NAME}-{VERSION}"
    sdist = Path(sdist_directory) / f"{name}.tar.gz"
    import tarfile

    with tarfile.open(sdist, "w:gz") as archive:
        for path in filter(None, listed.decode().split("\0")):
            archive.add(SOURCE / path, f"{name}/{path}", recursive=False)
    return sdist.name
