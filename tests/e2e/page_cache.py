"""The page cache as the tests see it: files of a test's own taken out of it, the pages it
holds of each, and whether anyone dropped it whole meanwhile."""

import os
import shutil
import subprocess

FINCORE = shutil.which("fincore")
BLOCK = 4096


def cache_drops():
    """How often anyone dropped the whole page cache (drop_caches) since the system
    started; None where the kernel does not say."""
    with open("/proc/vmstat") as counts:
        for line in counts:
            name, value = line.split()
            if name == "drop_pagecache":
                return int(value)
    return None


def drop_from_cache(paths):
    for path in paths:
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def pages_of(paths):
    """The pages the page cache holds of each file."""
    done = subprocess.run([FINCORE, "--noheadings", "--raw", "--output", "PAGES", *paths],
                          stdout=subprocess.PIPE, check=True, text=True)
    return [int(pages) for pages in done.stdout.split()]


def cached_pages(paths):
    return sum(pages_of(paths))


def cache_every_other_page(paths):
    """Of each file taken out of the cache, its second, fourth, ... pages read back in, and
    no others: a read across pages then finds a part of what it asks in memory."""
    for path in paths:
        fd = os.open(path, os.O_RDONLY)
        try:
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_RANDOM)  # no read-ahead of ours
            for page in range(1, -(-os.fstat(fd).st_size // BLOCK), 2):
                os.pread(fd, 1, page * BLOCK)
        finally:
            os.close(fd)
