"""What a run cannot read or hold is named on standard error, and its status says that the
page lacks it: tags that could not be read, an entry whose path the walk cannot hold, a
report that reaches no one. A source is listed as its check before the page found it."""

import os
import re
import resource
import shutil
import subprocess
import sys
import termios
import unittest

import fuse_tree
from native import (BANNER, INCOMPLETE, PAGE_FAILED, PROGRAM, SOURCE_FAILED, WAIT, TreeTest,
                    as_nobody, entries_of, link_for, program_for_anyone, run, scenarios,
                    summed_up, tags_not_read)
from reports import report, source_report_of
from strace_runs import STRACE
from walk_checks import (EXCHANGER, ONE_BY_ONE, file_entry, header, index_in_mode,
                         one_by_one_page, page_in_mode, without_tags)
from walk_modes import MODES, with_workers, without_leak_checks

# The tags' bytes, beside the scenarios on the path native.py sets.
from id3_tags import frame, latin1, tag  # noqa: E402

PLAIN = os.environ.get("TOLVANE_PLAIN")
CHROOT = shutil.which("chroot", path="/usr/sbin:/usr/bin")


def tagged(title):
    return scenarios.mp3(5000, scenarios.tag(title, b"Chor", b"Album"))


def entry_of(document, name):
    return [e for e in entries_of(document) if b"/" + name + b'"' in e]


class TagsNotReadTest(TreeTest):
    @unittest.skipIf(STRACE is None, "strace is not installed")
    def test_file_that_never_gets_a_descriptor_is_named(self):
        """Every open of one MP3 file fails for want of descriptors, however many the walk
        gives up: the file is listed without its tags, named with the reason, and the run
        says the page lacks them. The other files keep theirs."""
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[
            ("a.mp3", tagged(b"Erstes")), ("b.mp3", tagged(b"Zweites")),
            ("c.txt", b"c" * 3000)], dirs=[]), source)
        victim = source / "a.mp3"
        whole = one_by_one_page(self, source, self.root / "whole.html")
        for n, (mode, options) in enumerate(MODES):
            with self.subTest(mode):
                index = self.root / ("%d.html" % n)
                done = subprocess.run(
                    [STRACE, "-f", "-qq", "-o", self.root / "log", "-P", "a.mp3", "-P", victim,
                     "-e", "trace=openat,openat2", "-e", "inject=openat:error=EMFILE",
                     "-e", "inject=openat2:error=EMFILE", PROGRAM, source, index],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300,
                    **without_leak_checks(options))
                self.assertEqual(tags_not_read(done.stderr),
                                 [(os.fsencode(victim), "Zu viele offene Dateien")])
                self.assertEqual(done.returncode, INCOMPLETE)
                document = index.read_bytes()
                self.assertEqual(entry_of(document, b"a.mp3"),
                                 [without_tags(e) for e in entry_of(whole, b"a.mp3")])
                self.assertEqual(entry_of(document, b"b.mp3"), entry_of(whole, b"b.mp3"))
                self.assertIn(b"Zweites", document)

    @unittest.skipIf(STRACE is None, "strace is not installed")
    def test_file_opened_in_one_step_when_no_level_can_give_up_its_descriptor(self):
        """One by one, a file of the source itself: the walk holds no other level whose
        descriptor it could give up, so after a first open fails for want of descriptors
        the file, which needs only one, is tried once more, and keeps its tags."""
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[("a.mp3", tagged(b"Erstes"))], dirs=[]),
                             source)
        whole = one_by_one_page(self, source, self.root / "whole.html")
        index = self.root / "index.html"
        done = subprocess.run(
            [STRACE, "-f", "-qq", "-o", self.root / "log", "-P", "a.mp3", "-P", source / "a.mp3",
             "-e", "trace=openat", "-e", "inject=openat:error=EMFILE:when=1", PROGRAM, source,
             index], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300,
            **without_leak_checks(ONE_BY_ONE))
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertIn("EMFILE", (self.root / "log").read_text())
        self.assertEqual(index.read_bytes(), whole)

    def test_id3v2_tag_of_a_file_shorter_than_a_trailer(self):
        """A file too short for an ID3 version 1 trailer may still begin with an ID3v2
        tag."""
        source = self.root / "src"
        head = tag(3, frame(3, b"TIT2", latin1("Kurz")) + frame(3, b"TPE1", latin1("Wer")))
        self.assertLess(len(head), 128)
        scenarios.build_tree(scenarios.Scenario(files=[("short.mp3", head)], dirs=[]), source)
        for n, (mode, options) in enumerate(MODES):
            with self.subTest(mode):
                document = page_in_mode(self, source, self.root / ("%d.html" % n), options)
                self.assertIn(b"\r\n<BR>\r\nWer - Kurz<BR>\r\n", document)


class StatusTest(TreeTest):
    def test_report_that_reaches_no_one_still_turns_the_status(self):
        """A folder left out while standard error is closed, full or a pipe no one reads:
        the page is written, and the status says it lacks that folder."""
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[
            ("closed/hidden.txt", b"h"), ("open.txt", b"o")], dirs=[]), source)
        os.chmod(source / "closed", 0)
        out = self.root / "out"
        out.mkdir(mode=0o777)
        os.chmod(out, 0o777)
        program = program_for_anyone(self.root)
        reader, broken = os.pipe()
        os.close(reader)
        self.addCleanup(os.close, broken)

        def closed():
            as_nobody()
            os.close(2)

        full = open("/dev/full", "wb")
        self.addCleanup(full.close)
        cases = [("closed", {"stderr": subprocess.DEVNULL, "preexec_fn": closed}),
                 ("full", {"stderr": full, "preexec_fn": as_nobody}),
                 ("a broken pipe", {"stderr": broken, "preexec_fn": as_nobody})]
        for what, options in cases:
            with self.subTest(what):
                index = out / (what + ".html")
                done = subprocess.run([program, source, index], stdout=subprocess.PIPE,
                                      timeout=300, **options)
                self.assertEqual(done.returncode, INCOMPLETE)
                document = index.read_bytes()
                self.assertIn(b"open.txt", document)
                self.assertNotIn(b"hidden.txt", document)

    def test_each_warning_begins_a_line_where_it_meets_the_marks(self):
        """On a terminal, or in one file for both, a warning begins a line of its own, never
        behind the row of progress marks, and the marks go on below it; where standard error
        goes elsewhere, the row is the run's own. The closing line counts what is missing."""
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[
            ("a/1.txt", b"1"), ("b/2.txt", b"2"), ("c/3.txt", b"3")], dirs=[]), source)
        os.chmod(source / "b", 0)
        out = self.root / "out"
        out.mkdir()
        os.chmod(out, 0o777)
        index = out / "index.html"
        program = program_for_anyone(self.root)
        warning = ("WARNUNG: Das Verzeichnis \u201e%s/b\u201c wird ausgelassen: Zugriff "
                   "verweigert\n" % source).encode()
        closing = ("WARNUNG: Die Indexdatei \u201e%s\u201c ist unvollst\u00e4ndig: 1 Ordner "
                   "fehlt ganz oder teilweise\n" % index).encode()
        mark = "\u00b7".encode()
        joined = BANNER + WAIT + mark + b"\n" + warning + mark * 2 + b"\n" + closing
        for where, output in [("terminal", self.through_terminal), ("file", self.through_file)]:
            with self.subTest(where):
                status, shown = output([program, source, index], out)
                self.assertEqual(status, INCOMPLETE)
                self.assertEqual(shown, joined)
        done = run(source, index, program=program, preexec_fn=as_nobody)
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (INCOMPLETE, BANNER + WAIT + mark * 3 + b"\n", warning + closing))

    def through_terminal(self, command, cwd):
        """Runs `command` as nobody with standard output and error on one terminal; gives
        its status and what the terminal showed, with the line ends it was given."""
        leader, follower = os.openpty()
        attributes = termios.tcgetattr(follower)
        attributes[1] &= ~termios.ONLCR  # the program's own line ends
        termios.tcsetattr(follower, termios.TCSANOW, attributes)
        process = subprocess.Popen(command, stdout=follower, stderr=follower, cwd=cwd,
                                   preexec_fn=as_nobody)
        os.close(follower)
        shown = b""
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:  # every writer is gone
                break
            if not chunk:
                break
            shown += chunk
        os.close(leader)
        return process.wait(timeout=300), shown

    def through_file(self, command, cwd):
        """Runs `command` as nobody with standard output and error in one file."""
        with open(self.root / "both", "w+b") as both:
            status = subprocess.run(command, stdout=both, stderr=both, cwd=cwd,
                                    preexec_fn=as_nobody, timeout=300).returncode
            both.seek(0)
            return status, both.read()

    def test_entry_past_the_longest_path_the_walk_holds(self):
        """A row of folders with names of 255 bytes, deeper than the walk's path of 1 MiB
        holds: the folder whose path would not fit is named and left out, never cut into
        another path; everything above it is listed."""
        name = "d" * 255
        levels = (1 << 20) // (len(name) + 1) + 2
        source = self.root / "src"
        source.mkdir()
        (source / "oben.txt").write_bytes(b"o")
        fd = os.open(source, os.O_RDONLY | os.O_DIRECTORY)
        for level in range(levels):
            os.mkdir(name, dir_fd=fd)
            below = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = below
        os.close(os.open("unten.txt", os.O_WRONLY | os.O_CREAT, dir_fd=fd))
        os.close(fd)
        for mode, options in [MODES[0], MODES[4]]:
            with self.subTest(mode):
                index = self.root / "index.html"
                done = index_in_mode(source, index, options)
                self.assertEqual(done.returncode, INCOMPLETE)
                reports, page = summed_up(done.stderr)
                self.assertEqual(page, os.fsencode(index))
                self.assertTrue(done.stderr.endswith(
                    "unvollst\u00e4ndig: 1 Ordner fehlt ganz oder teilweise\n".encode()))
                lines = reports.splitlines()
                self.assertEqual(len(lines), 1, done.stderr[:300])
                prefix = "WARNUNG: Der Eintrag \u201e%s/" % source
                self.assertTrue(lines[0].startswith(prefix.encode()), lines[0][:300])
                self.assertTrue(lines[0].endswith(
                    ("/%s\u201c wird ausgelassen: Dateiname zu lang" % name).encode()))
                shown = lines[0][len(prefix.encode()):-len(
                    "\u201c wird ausgelassen: Dateiname zu lang".encode())]
                self.assertGreater(len(shown) + len(str(source)), 1 << 20)
                self.assertEqual(shown, b"/".join([name.encode()] * (shown.count(b"/") + 1)))
                document = index.read_bytes()
                self.assertIn(b"oben.txt", document)
                self.assertNotIn(b"unten.txt", document)


@unittest.skipIf(PLAIN is None or CHROOT is None, "needs the unsanitized program and chroot")
class RootSourceTest(TreeTest):
    def test_paths_below_a_source_of_the_root_are_named_with_one_slash(self):
        """A source of "/" (a container or a chroot; here a chroot holding the program, its
        loader and libc, run as another user): each folder, entry and file it names is shown
        as "/closed", never "//closed", in every way of walking."""
        if os.geteuid() != 0:
            self.skipTest("chroot needs root")
        root = self.root / "root"
        scenarios.build_tree(scenarios.Scenario(files=[
            ("closed/hidden.txt", b"h"), ("shut.mp3", tagged(b"Zu")), ("music/a.txt", b"a")],
            dirs=["out"]), root)
        os.chmod(root / "closed", 0o700)
        os.chmod(root / "shut.mp3", 0)
        os.chmod(root / "out", 0o777)
        os.symlink("/closed/hidden.txt", root / "into-closed.txt")
        for library in [PLAIN] + libraries_of(PLAIN):
            inside = root / ("tolvane" if library == PLAIN else library.lstrip("/"))
            inside.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(library, inside)
        expected = ("WARNUNG: Das Verzeichnis \u201e/closed\u201c wird ausgelassen: Zugriff "
                    "verweigert\nWARNUNG: Der Eintrag \u201e/into-closed.txt\u201c wird ohne "
                    "Gr\u00f6\u00dfe gezeigt: Zugriff verweigert\nWARNUNG: Die Tags der Datei "
                    "\u201e/shut.mp3\u201c fehlen: Zugriff verweigert\n").encode()
        for mode, options in MODES:
            with self.subTest(mode):
                done = subprocess.run(
                    [CHROOT, "--userspec=65534:65534", root, "/tolvane", "/", "/out/index.html"],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, **options)
                self.assertEqual((done.returncode, summed_up(done.stderr)),
                                 (INCOMPLETE, (expected, b"/out/index.html")))
                self.assertIn(b'<A HREF="../music/a.txt">',
                              (root / "out" / "index.html").read_bytes())


def libraries_of(program):
    """The shared libraries and the loader `program` needs, by their paths."""
    listed = subprocess.run(["ldd", program], stdout=subprocess.PIPE, text=True,
                            check=True).stdout
    return re.findall(r"(/\S+) \(0x", listed)


@unittest.skipIf(PLAIN is None, "the unsanitized program is not built")
class MemoryShortTest(TreeTest):
    def test_workers_leave_out_no_more_than_the_walk_alone(self):
        """Address-space limits under which the walk alone lists every folder (the program
        without the sanitizers, whose shadow memory needs far more): with sixteen workers,
        whose stacks, rings and records ahead take room of their own, every folder is
        listed too."""
        source = self.root / "src"
        files = [("%02d/f%03d/%03d-%s.txt" % (folder % 10, folder, n, "y" * 40), b"")
                 for folder in range(200) for n in range(150)]
        scenarios.build_tree(scenarios.Scenario(files=files, dirs=[]), source)
        whole = one_by_one_page(self, source, self.root / "whole.html", program=PLAIN)
        for kilobytes in [7000, 8000, 9000, 10000, 12000]:
            limit = lambda: resource.setrlimit(resource.RLIMIT_AS, (kilobytes << 10,) * 2)
            alone = index_in_mode(source, self.root / "alone.html", dict(
                ONE_BY_ONE, preexec_fn=lambda: (ONE_BY_ONE["preexec_fn"](), limit())),
                program=PLAIN)
            if (alone.returncode, alone.stderr) != (0, b""):
                continue  # too little even for the walk alone
            with self.subTest(limit_kb=kilobytes):
                done = index_in_mode(source, self.root / "index.html",
                                     dict(with_workers(16), preexec_fn=limit), program=PLAIN)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual((self.root / "index.html").read_bytes(), whole)


class SwappedFoldersTest(TreeTest):
    def test_folders_swapped_all_the_time_lose_nothing_with_workers(self):
        """Sibling folders of the same names and files swap places all the time: the walk
        alone holds each folder it lists open, and a worker's folder is not opened again
        for the files it left to the probe (tags that run past the head, more than a
        gatherer reads on at once), so no way of walking leaves anything out."""
        head = tag(3, frame(3, b"APIC", b"\0image/jpeg\0\3\0" + b"\xaa" * 3000) +
                   frame(3, b"TIT2", latin1("Titel")) + frame(3, b"TPE1", latin1("Wer")))
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[
            ("a%02d/b%02d/%02d.mp3" % (a, b, n), head + b"\xff" * 2000) for a in range(8)
            for b in range(6) for n in range(30)], dirs=[]), source)
        whole = one_by_one_page(self, source, self.root / "whole.html")
        self.assertEqual(whole.count(b"Wer - Titel"), 8 * 6 * 30)
        pairs = [source / ("a%02d/b%02d" % (a, b + n)) for a in range(8) for b in (0, 2, 4)
                 for n in (0, 1)]
        swapper = subprocess.Popen([sys.executable, "-c", EXCHANGER, *map(str, pairs)],
                                   stdout=subprocess.PIPE)
        try:
            self.assertEqual(swapper.stdout.readline(), b"swapping\n")
            for n, (mode, options) in enumerate(MODES * 2):
                with self.subTest(mode, run=n):
                    done = index_in_mode(source, self.root / "whole.html", options)
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertEqual((self.root / "whole.html").read_bytes(), whole)
        finally:
            swapper.kill()
            swapper.wait()
            swapper.stdout.close()


class SourceTest(TreeTest):
    def test_source_renamed_away_and_back_keeps_the_page_or_lists_it_whole(self):
        """The source comes and goes under its name all the time: a run that finds it
        lists it whole; one that does not fails before the page is touched. Never an empty
        page where a good one stood."""
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[
            ("%02d.txt" % n, b"x" * n) for n in range(20)], dirs=["leer"]), source)
        index = self.root / "index.html"
        whole = one_by_one_page(self, source, index)
        swapper = subprocess.Popen([sys.executable, "-c", SWAPPER, source, self.root / "away"],
                                   stdout=subprocess.PIPE)
        try:
            self.assertEqual(swapper.stdout.readline(), b"swapping\n")
            outcomes = set()
            for n in range(120):
                before = index.read_bytes()
                done = run(source, index, timeout=60)
                outcomes.add(done.returncode)
                if done.returncode == 0:
                    self.assertEqual(entries_of(index.read_bytes()), entries_of(whole))
                else:
                    self.assertEqual((done.returncode, done.stderr),
                                     (SOURCE_FAILED, source_report_of(os.fspath(source), 2)))
                    self.assertEqual(index.read_bytes(), before)
        finally:
            swapper.kill()
            swapper.wait()
            swapper.stdout.close()
        self.assertIn(0, outcomes)

    def test_source_on_a_share_that_lists_a_folder_once_for_each_open(self):
        """A share that lists a folder once for each open, as sshfs does: the check's
        listing, sought back to its start, would give nothing more, and the page would be
        empty. Every way of walking lists the source whole."""
        files = {b"%02d.mp3" % n: scenarios.mp3(3000, scenarios.tag(b"Titel %d" % n, b"Wer",
                                                                     b"Album"))
                 for n in range(5)}
        files[b"unten/text.txt"] = b"Text"
        root = fuse_tree.mount(self, self.root / "fs", files, listing_once=True)
        (self.root / "out").mkdir()
        expected = [file_entry(root + b"/" + path, content, self.root / "out", link_for)
                    for path, content in files.items()]
        for n, (mode, options) in enumerate(MODES):
            with self.subTest(mode):
                index = self.root / "out" / ("%d.html" % n)
                done = index_in_mode(root, index, options)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                scenarios.check_document(index.read_bytes(), header(), expected)

    @unittest.skipIf(PLAIN is None, "the unsanitized program is not built")
    def test_source_checked_with_the_last_descriptor_free(self):
        """Only one descriptor beyond the standard ones: the check keeps it for the walk,
        so the page cannot be made, and the run fails with the page that stood kept."""
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[("a.txt", b"a")], dirs=[]), source)
        index = self.root / "index.html"
        index.write_bytes(b"good page")

        def one_free():
            resource.setrlimit(resource.RLIMIT_NOFILE, (4, 4))

        done = run(source, index, program=PLAIN, preexec_fn=one_free)
        self.assertEqual((done.returncode, done.stdout), (PAGE_FAILED, BANNER + WAIT))
        self.assertEqual(done.stderr, report(os.fspath(index), "kann nicht angelegt werden",
                                             "Zu viele offene Dateien"))
        self.assertEqual(index.read_bytes(), b"good page")

    @unittest.skipIf(PLAIN is None, "the unsanitized program is not built")
    def test_source_listed_by_the_checks_descriptor_where_no_other_is_free(self):
        """Room beside the standard descriptors for the check's and the page's alone: the
        source cannot be opened afresh, and is listed through the check's own descriptor,
        sought back to its start."""
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[
            ("%d.txt" % n, b"x" * n) for n in range(3)], dirs=[]), source)
        whole = one_by_one_page(self, source, self.root / "whole.html", program=PLAIN)

        def three_free():
            resource.setrlimit(resource.RLIMIT_NOFILE, (6, 6))

        done = run(source, self.root / "index.html", program=PLAIN, preexec_fn=three_free)
        self.assertEqual((done.returncode, done.stderr), (0, b""))
        self.assertEqual(entries_of((self.root / "index.html").read_bytes()), entries_of(whole))


# Moves the folder given first to the name given second and back, until it is stopped.
SWAPPER = """import os, sys
print("swapping", flush=True)
while True:
    os.rename(sys.argv[1], sys.argv[2])
    os.rename(sys.argv[2], sys.argv[1])"""


if __name__ == "__main__":
    unittest.main()
