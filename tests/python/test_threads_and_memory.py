"""Photos opened and taken apart on many threads at once give what one
thread gives, and 10,000 opens leave no memory behind. (The speed-up of
threads is measured in bench/python_bench.py, not here.)"""

from __future__ import annotations

import gc
import hashlib
import os
import threading
import tracemalloc
from concurrent.futures import ThreadPoolExecutor

import lumquist
from conftest import CAMERA


def digest(photo: lumquist.Photo) -> str:
    h = hashlib.sha256()
    for part in (photo.primary_image, photo.screen_nail.data, photo.thumbnail.data, photo.thumbnail.to_png(),
                 photo.sound or b"", photo.report("json").encode(), repr(dict(photo.record)).encode()):
        h.update(part)
    return h.hexdigest()


def test_eight_threads_give_what_one_gives(corpus, tmp_path):
    names = sorted(CAMERA)
    paths = []
    for i in range(200):
        path = tmp_path / f"{i:04}.jpg"
        os.link(corpus / names[i % len(names)], path)
        paths.append(path)
    serial = [digest(lumquist.open(p)) for p in paths]
    with ThreadPoolExecutor(8) as pool:
        assert list(pool.map(lambda p: digest(lumquist.open(p)), paths)) == serial

    # One photo shared by threads that ask for its parts and save them.
    shared = lumquist.open(corpus / "cam_1.jpg")
    expected = digest(shared)
    with ThreadPoolExecutor(8) as pool:
        assert set(pool.map(lambda _: digest(shared), range(64))) == {expected}
        outs = [tmp_path / f"out{i}" for i in range(8)]
        for out in outs:
            out.mkdir()
        list(pool.map(lambda out: shared.save_all(out), outs))
    assert len({tuple((p.name, p.read_bytes()) for p in sorted(out.iterdir())) for out in outs}) == 1


def test_the_gil_is_released_while_a_file_is_read(corpus):
    # Another thread counts while open() reads and parses a large file. Held
    # through the call, the GIL would let it count during a call only when
    # the interpreter's switch interval (5 ms) ends inside the call's few
    # Python steps (2 to 7 calls of 30 here); released, during nearly every
    # call, and during most on a machine busy with other work.
    stop = threading.Event()
    ticks = [0]

    def count() -> None:
        while not stop.is_set():
            ticks[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    try:
        counted = 0
        for _ in range(40):
            before = ticks[0]
            lumquist.open(corpus / "large_6.jpg")
            counted += ticks[0] > before
        assert counted >= 24, counted
    finally:
        stop.set()
        counter.join()


def rss_bytes() -> int:
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_ten_thousand_opens_leave_no_memory_behind(corpus):
    path = corpus / "cam_1.jpg"
    data = path.read_bytes()

    def work(i: int) -> None:
        photo = lumquist.open(path) if i % 2 else lumquist.from_bytes(data, "x.jpg")
        photo.record, photo.listing, photo.captured
        photo.screen_nail, photo.thumbnail, photo.sound, photo.primary_image
        if i % 100 == 0:  # libpng's encoding costs a hundred opens
            photo.thumbnail.to_png()
            try:
                lumquist.open(path.parent / "empty.jpg")
            except lumquist.NoAppMarkers:
                pass

    for i in range(1000):  # warm: caches, the allocator's pools
        work(i)
    gc.collect()
    tracemalloc.start()
    rss = rss_bytes()
    traced, _ = tracemalloc.get_traced_memory()
    for i in range(10_000):
        work(i)
    gc.collect()
    traced_after, _ = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    grown = rss_bytes() - rss
    # A leak of one part per open would be 10,000 x 7 kB and more.
    assert traced_after - traced < 256 * 1024
    assert grown < 16 * 1024 * 1024, grown
