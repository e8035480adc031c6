"""MP3 files read through the ring, in the ways of walking that have one: through the page
cache without read-ahead, so that a run over a cold collection leaves no more of a file
cached than the pages it read, and the next run finds those there; a tag that runs past the
file's first bytes is read on through the ring too, so the walk itself reads no file. Either
way the page is the one the walk writes when it reads every file itself."""

import os
import re
import subprocess
import unittest

import fuse_tree
from native import PROGRAM, TreeTest, scenarios, unmount
from page_cache import (BLOCK, FINCORE, cache_drops, cache_every_other_page, cached_pages,
                        drop_from_cache, pages_of)
from strace_runs import STRACE
from walk_modes import MODES, one_by_one, without_leak_checks

# The tags' bytes, beside the scenarios on the path native.py sets.
from id3_tags import frame, latin1, picture, tag  # noqa: E402

RING_MODES = [(name, options) for name, options in MODES if name != "one by one"]
# Of a file, the pages its reads touch at most: its first, a later one its tag runs on to,
# and the trailer's, which may lie across two.
PAGES_READ = 4
# Tries at a pair of runs that no drop of the whole page cache comes between.
TRIES_UNDROPPED = 5


def trailer(title):
    return scenarios.tag(title, b"Kalt", b"Platte")


# (name, content, a text the page shows of it): the trailer inside one block, across the
# end of a block, in the file's only block; a tag that runs past its first block, with and
# without a trailer.
FILES = [
    ("inside.mp3", scenarios.mp3(5000, trailer(b"Innen")), b"Innen"),
    ("across.mp3", scenarios.mp3(2 * BLOCK + 64, trailer(b"Quer")), b"Quer"),
    ("small.mp3", scenarios.mp3(300, trailer(b"Klein")), b"Klein"),
    ("cover first.mp3", tag(3, frame(3, b"APIC", picture(70000)) +
                            frame(3, b"TIT2", latin1("Hinter dem Bild"))) + b"\xff" * 9000 +
     trailer(b"Alt"), b"Hinter dem Bild"),
    ("v2 only.mp3", tag(4, frame(4, b"TPE1", latin1("Nur oben"))) + b"\xff" * 20000,
     b"Nur oben"),
]


def reads_around_cache(log):
    """The calls that would turn a file to reads around the cache."""
    return re.findall(r"O_DIRECT", log)


@unittest.skipIf(FINCORE is None, "fincore is not installed")
class ColdReadsTest(TreeTest):
    def make_source(self):
        """The folder the tree is built in."""
        return self.root / "src"

    def setUp(self):
        super().setUp()
        source = self.make_source()
        # And a folder of more files than a gatherer reads at once: some wait for a slot.
        many = [("viele/%02d.mp3" % n, scenarios.mp3(3000 + n, trailer(b"Viele %d" % n)))
                for n in range(40)]
        scenarios.build_tree(scenarios.Scenario(
            files=[("%d/%s" % (folder, name), content) for folder in range(3)
                   for name, content, _ in FILES] + many, dirs=[]), source)
        self.files = sorted(str(path) for path in source.rglob("*.mp3"))
        self.plain, _ = self.index(source, preexec_fn=one_by_one)
        for shown in [shown for _, _, shown in FILES] + [b"Viele 39"]:
            self.assertIn(shown, self.plain)
        drop_from_cache(self.files)
        if cached_pages(self.files) > 0:
            self.skipTest("this file system keeps its files in memory")

    def test_cold_files_leave_only_the_pages_read_in_the_cache_for_the_next_run(self):
        for mode, options in RING_MODES:
            with self.subTest(mode):
                for _ in range(TRIES_UNDROPPED):
                    drops = cache_drops()
                    seen = self.two_cold_runs(options)
                    # Pages counted across a drop of the whole cache (another process's
                    # drop_caches) may be fewer than the run left: only the bounds above
                    # hold then.
                    if cache_drops() == drops:
                        self.check_pages_kept(*seen)
                        break
                else:
                    self.skipTest("the page cache was dropped whole during every try")

    def two_cold_runs(self, options):
        """The pages cached of each file after a run over the cold files, and after the
        next run; the bounds that hold whatever else drops pages checked."""
        drop_from_cache(self.files)
        document, _ = self.index(self.root / "src", **options)
        self.assertEqual(document, self.plain)
        pages = pages_of(self.files)
        self.assertLessEqual(max(pages), PAGES_READ)
        # The cover of 70 000 bytes lies between the pages read.
        covers = [n for n, path in enumerate(self.files) if "cover first" in path]
        self.assertEqual(len(covers), 3)
        self.assertLess(sum(pages[n] for n in covers),
                        sum(-(-os.path.getsize(self.files[n]) // BLOCK) for n in covers))
        document, _ = self.index(self.root / "src", **options)
        self.assertEqual(document, self.plain)
        again = pages_of(self.files)
        self.assertLessEqual(max(again), PAGES_READ)
        return pages, again

    def check_pages_kept(self, pages, again):
        # Read through the cache. (The kernel may drop a page again at any time: on a
        # loaded machine one file of 55 was seen with none, its tag read.)
        self.assertGreater(sum(1 for count in pages if count > 0), len(pages) * 9 // 10)
        # The next run finds what it reads there, and reads nothing new into it, but
        # where the kernel dropped a file's pages meanwhile.
        self.assertEqual([(count, before) for count, before in zip(again, pages)
                          if 0 < before < count], [])

    def test_files_cached_in_part_are_read_whole(self):
        """The ring reads first what memory holds, and waits only for the rest: a read
        that finds a part of its bytes there still gives them all."""
        for mode, options in RING_MODES:
            with self.subTest(mode):
                drop_from_cache(self.files)
                cache_every_other_page(self.files)
                self.assertEqual(self.index(self.root / "src", **options)[0], self.plain)

    @unittest.skipIf(STRACE is None, "strace is not installed")
    def test_cached_files_are_read_from_the_cache_by_the_ring(self):
        for mode, options in RING_MODES:
            with self.subTest(mode):
                for path in self.files:
                    with open(path, "rb") as file:
                        file.read()
                log = self.root / "calls.log"
                paths = [option for path in self.files for option in ("-P", path)]
                subprocess.run([STRACE, "-f", "-qq", "-o", log, "-e", "trace=fcntl,pread64",
                                *paths, PROGRAM, self.root / "src", self.root / "index.html"],
                               stdout=subprocess.DEVNULL, check=True, timeout=300,
                               **without_leak_checks(options))
                self.assertEqual((self.root / "index.html").read_bytes(), self.plain)
                calls = log.read_text()
                self.assertEqual(reads_around_cache(calls), [])
                self.assertNotIn("pread64(", calls)  # the walk read none itself


    def test_more_tags_running_on_than_readers_at_once(self):
        # A folder of files whose tags all run past their first KiB, more than a gatherer
        # reads on at once: the probe reads the others' tags itself, cold or cached.
        source = self.root / "covers"
        scenarios.build_tree(scenarios.Scenario(files=[
            ("%02d.mp3" % n, tag(3, frame(3, b"APIC", picture(5000)) +
                                 frame(3, b"TIT2", latin1("Bild %d" % n))) + b"\xff" * 500)
            for n in range(40)], dirs=[]), source)
        files = sorted(str(path) for path in source.iterdir())
        plain, _ = self.index(source, preexec_fn=one_by_one)
        self.assertIn(b"Bild 39", plain)
        for mode, options in RING_MODES:
            for cold in [False, True]:
                with self.subTest(mode, cold=cold):
                    if cold:
                        drop_from_cache(files)
                    self.assertEqual(self.index(source, **options)[0], plain)


@unittest.skipIf(STRACE is None, "strace is not installed")
class WorkersReadTagsTest(TreeTest):
    def test_walk_reads_no_tag_that_runs_on(self):
        """Many folders of a few files whose tags run past their first KiB, never more at
        once than a worker reads on: each reader of a tag is free again once its file is
        done, so the workers read every tag, and the walk's thread no MP3 file at all."""
        self.check_read_by_workers([(folder, n) for folder in range(20) for n in range(3)])

    def test_tags_that_run_on_in_a_crowd_wait_for_a_reader(self):
        """A folder of more such files than a worker has readers: the others wait for one,
        and none is left to the walk, which would have to open the folder again."""
        self.check_read_by_workers([(0, n) for n in range(60)])

    def check_read_by_workers(self, places):
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[
            ("%02d/%d.mp3" % (folder, n), tag(3, frame(3, b"APIC", picture(5000)) + frame(
                3, b"TIT2", latin1("Bild %d %d" % (folder, n)))) + b"\xff" * 500)
            for folder, n in places], dirs=[]), source)
        plain, _ = self.index(source, preexec_fn=one_by_one)
        self.assertIn(b"Bild %d %d" % places[-1], plain)
        for mode, options in [(name, options) for name, options in RING_MODES
                              if "workers" in name]:
            with self.subTest(mode):
                log = self.root / "calls.log"
                subprocess.run([STRACE, "-f", "-qq", "--seccomp-bpf", "-y", "-o", log, "-e",
                                "trace=getdents64,pread64", PROGRAM, source,
                                self.root / "index.html"], stdout=subprocess.DEVNULL,
                               check=True, timeout=300, **without_leak_checks(options))
                self.assertEqual((self.root / "index.html").read_bytes(), plain)
                calls = log.read_text()
                # The walk's thread is the one that lists the source.
                walk = re.findall(r"^(\d+) +getdents64\(\d+<%s>" % re.escape(str(source)),
                                  calls, re.MULTILINE)
                self.assertEqual(len(set(walk)), 1)
                self.assertEqual(re.findall(r"^%s +pread64\(\d+<[^>]*\.mp3>.*$" % walk[0],
                                            calls, re.MULTILINE), [])


@unittest.skipIf(STRACE is None, "strace is not installed")
class OtherInodesTest(TreeTest):
    def test_files_whose_listing_gives_other_inodes_are_read_by_the_ring(self):
        """On FUSE the listing's inodes need not be the files' own (sshfs makes them up):
        each file is still taken as the one its name leads to, and read through the ring,
        none by the walk itself."""
        files = {b"d/%02d.mp3" % n: scenarios.mp3(3000, trailer(b"Fern %d" % n))
                 for n in range(10)}
        root = fuse_tree.mount(self, self.root / "fs", files)
        for mode, options in RING_MODES:
            with self.subTest(mode):
                log = self.root / "calls.log"
                paths = [option for path in files for option in ("-P", root + b"/" + path)]
                subprocess.run([STRACE, "-f", "-qq", "-o", log, "-e", "trace=pread64", *paths,
                                PROGRAM, root, self.root / "index.html"],
                               stdout=subprocess.DEVNULL, check=True, timeout=300,
                               **without_leak_checks(options))
                self.assertIn(b"Fern 9", (self.root / "index.html").read_bytes())
                self.assertNotIn("pread64(", log.read_text())


class LargeBlocksTest(ColdReadsTest):
    """The same on a disk of 4 KiB logical blocks, the largest in use."""

    def make_source(self):
        if os.geteuid() != 0:
            self.skipTest("a loop device needs root")
        image = self.root / "disk.img"
        with open(image, "wb") as file:
            file.truncate(32 << 20)
        done = subprocess.run(["losetup", "--sector-size", str(BLOCK), "--find", "--show", image],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            self.skipTest("this machine has no loop device: %s" % done.stdout.strip())
        device = done.stdout.strip()
        self.addCleanup(subprocess.run, ["losetup", "--detach", device], check=True)
        subprocess.run(["mkfs.ext4", "-q", "-b", str(BLOCK), device], check=True)
        source = self.root / "src"
        source.mkdir()
        subprocess.run(["mount", device, source], check=True)
        self.addCleanup(unmount, source)
        return source


if __name__ == "__main__":
    unittest.main()
