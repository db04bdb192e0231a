"""Photos opened and taken apart on many threads at once give what one
thread gives, and 10,000 opens leave no memory behind. (The speed-up of
threads is measured in bench/python_bench.py, not here.)"""

from __future__ import annotations

import gc
import hashlib
import os
import sys
import threading
import tracemalloc
from concurrent.futures import ThreadPoolExecutor

import pytest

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


@pytest.mark.parametrize("load", ["open", "from_bytes"])
def test_the_gil_is_released_while_a_file_is_read_and_parsed(corpus, load):
    # With a switch interval longer than the test, the interpreter never takes
    # the GIL from a thread: another thread runs only where the running one
    # lets go of it. The counter is let go before each open(); it can count
    # during the call only if open() releases the GIL, and a call that held
    # it throughout would leave it no turn at all, however busy the machine.
    # from_bytes does no more than parse, open reads and walks too.
    path = corpus / "large_6.jpg"
    data = path.read_bytes()
    call = (lambda: lumquist.open(path)) if load == "open" else (lambda: lumquist.from_bytes(data))
    go = threading.Semaphore(0)
    stop = threading.Event()
    ticks = [0]

    def count() -> None:
        while True:
            go.acquire()
            if stop.is_set():
                return
            ticks[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e6)
    try:
        counted = 0
        for _ in range(100):
            before = ticks[0]
            go.release()
            call()
            counted += ticks[0] > before
    finally:
        sys.setswitchinterval(interval)
        stop.set()
        go.release()
        counter.join()
    assert counted > 0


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
