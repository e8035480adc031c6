"""Folders are gathered whole, with their sizes and MP3 trailers, by workers ahead of the walk
and through io_uring where the system has it, and one by one where it has not: every way
must write the same document, byte for byte."""

import os
import subprocess
import unittest

from native import (GENERATOR, INCOMPLETE, TreeTest, as_nobody, link_for, program_for_anyone,
                    scenarios, tags_not_read)
from strace_runs import STRACE, TRAILER_READ
from walk_modes import MODES


def tagged(size, n):
    return scenarios.mp3(size, scenarios.tag(b"Title %d" % n, b"Artist %d" % n, b"Album"))


class WaysOfWalkingTest(TreeTest):
    def make_tree(self):
        """Gives the source and its files: (path, name, content as the probe sees it)."""
        source = self.root / "src"
        files = []

        def put(relative, content, listed_content=None):
            path = source / relative
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(content)
            files.append((path, path.name, content if listed_content is None else listed_content))

        # Thousands of long names: several listing blocks, many batches of trailers.
        for n in range(2500):
            kind = n % 5
            name = "%04d-%s" % (n, "x" * 60)
            if kind == 0:
                put(name + ".mp3", tagged(300 + n, n))
            elif kind == 1:
                put(name + ".Mp3", scenarios.mp3(200 + n))  # no tag
            else:
                put(name + ".txt", b"t" * n)
        # Trailer edge cases.
        put("short.mp3", scenarios.mp3(100, b"TAG"))
        put("exact.mp3", scenarios.tag(b"Only", b"Tag", b"Here"))
        put("lower.mp3", scenarios.mp3(500, scenarios.tag(b"a", b"b", b"c", marker=b"tag")))
        put("MP3", tagged(4000, 1))
        put("empty.mp3", b"")
        put("closed.mp3", tagged(4000, 2), listed_content=b"\0" * 4000)  # size, but no tag
        os.chmod(source / "closed.mp3", 0)
        # Links and what is not a file: listed, never opened.
        os.symlink("exact.mp3", source / "link.mp3")
        files.append((source / "link.mp3", "link.mp3", files[-5][2]))
        os.symlink("nowhere.mp3", source / "dangling.mp3")
        files.append((source / "dangling.mp3", "dangling.mp3", b""))
        os.mkfifo(source / "fifo.mp3")
        files.append((source / "fifo.mp3", "fifo.mp3", b""))
        # Deeper than the walk keeps open: shallow levels are closed and reopened, while
        # files follow the subfolder in their listing.
        deep = "."
        for level in range(12):
            deep += "/level%d" % level
            for n in range(70):
                put("%s/%02d.mp3" % (deep, n), tagged(1000 + n, level * 100 + n))
        os.symlink(source / "level0", source / "folder-link")  # neither walked nor listed
        return source, files

    def expected(self, files):
        entries = []
        for path, name, content in files:
            fields = scenarios.native_fields_of(content, os.fsencode(path))
            entries.append(scenarios.entry(link_for(path, self.root / "out"), name.encode(),
                                           len(content), fields))
        return entries

    def run_traced(self, source, name, *strace_options, env=None, preexec_fn=None):
        """The document and the traced calls of one run as an unprivileged user."""
        index = self.root / "out" / name
        log = self.root / "out" / (name + ".trace")
        folder = self.root / ("program for " + name)  # a copy of its own for each run
        folder.mkdir(mode=0o755)
        program = program_for_anyone(folder)

        def start():
            if preexec_fn is not None:
                preexec_fn()
            as_nobody()

        done = subprocess.run(
            [STRACE, "-f", "-qq", "-o", log, "-e", "trace=io_uring_setup,io_uring_enter,pread64",
             *strace_options, program, source, index],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=start, timeout=300,
            # LeakSanitizer shuns ptrace.
            env=dict(env or os.environ, ASAN_OPTIONS="detect_leaks=0"))
        # The file no one may read is named, and the status says the page lacks its tags.
        self.assertEqual(tags_not_read(done.stderr),
                         [(os.fsencode(source / "closed.mp3"), "Zugriff verweigert")])
        self.assertEqual(done.returncode, INCOMPLETE, done.stderr)
        return index.read_bytes(), log.read_text()

    @unittest.skipIf(STRACE is None, "strace is not installed")
    def test_every_way_of_walking_writes_the_same_document(self):
        source, files = self.make_tree()
        (self.root / "out").mkdir(mode=0o777)
        os.chmod(self.root / "out", 0o777)
        plain, plain_calls = self.run_traced(source, "plain.html",
                                             "-e", "inject=io_uring_setup:error=ENOSYS")
        # Without io_uring the probe reads each trailer itself.
        self.assertNotIn("io_uring_enter(", plain_calls)
        self.assertRegex(plain_calls, TRAILER_READ)
        scenarios.check_document(plain, scenarios.header(GENERATOR, b""), self.expected(files))
        for n, (mode, options) in enumerate(MODES):
            with self.subTest(mode):
                document, calls = self.run_traced(source, "%d.html" % n, **options)
                self.assertEqual(document, plain)
                if "io_uring_enter(" in calls:  # read ahead: the probe reads no trailer
                    self.assertNotRegex(calls, TRAILER_READ)
                elif "preexec_fn" not in options:
                    self.skipTest("this system offers no io_uring: only the one-by-one walk runs")


if __name__ == "__main__":
    unittest.main()
