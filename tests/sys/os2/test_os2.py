#!/usr/bin/env python3
"""TOLVANE.EXE, run by our LX loader over the emulation of the OS/2 calls.

    test_os2.py LOADER TOLVANE.EXE DOSBOX [TestCase ...]

Each run gets a fresh folder of drives (its subfolders C and D are the drives C: and D:),
starts in C:'s root and hands the program its words as bytes, so that code page 850 bytes
arrive as they are typed on OS/2.
"""

import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

TESTS = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(TESTS / "scenarios"))
sys.path.insert(0, str(TESTS / "sys" / "dos"))
import dos_cases  # noqa: E402  (DOSBox, for the program's DOS stub)
import faults  # noqa: E402
import names  # noqa: E402
import scenarios  # noqa: E402

LOADER = PROGRAM = DOSBOX = None  # set from the command line
# What the loader ends with when it refuses a program.
REFUSED = 127
GENERATOR = b"Tolvane v1.0 (OS/2)"
CRLF = b"\r\n"
MARK = b"\xfa"
BANNER, TOO_FEW, USAGE, WAIT = scenarios.console_texts("OS/2")


class Drives:
    """A folder of drives for one run of the program."""

    def __init__(self):
        self._folder = tempfile.TemporaryDirectory(prefix="os2-drives-", dir=os.getcwd())
        self.root = pathlib.Path(self._folder.name)
        for letter in "CD":
            (self.root / letter).mkdir()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        for path in self.root.rglob("*"):
            if not path.is_symlink():
                path.chmod(0o755 if path.is_dir() else 0o644)
        self._folder.cleanup()

    def host(self, os2_path):
        """The host path of an absolute OS/2 path with a drive."""
        drive, rest = os2_path[0:1].upper(), os2_path[3:]
        return self.root / drive.decode() / os.fsdecode(rest.replace(b"\\", b"/"))

    def run(self, *words, loader_options=()):
        """Status and console of TOLVANE.EXE started with `words`; `loader_options` go to
        the loader (--elsewhere, --hold PATH)."""
        words = [os.fsencode(word) if isinstance(word, str) else word for word in words]
        env = dict(os.environ, TOLVANE_OS2_DRIVES=str(self.root))
        done = subprocess.run([LOADER, *loader_options, PROGRAM, *words], cwd=self.root / "C",
                              env=env, capture_output=True, timeout=120)
        assert done.stderr == b"", done.stderr.decode(errors="replace")
        return done.returncode, done.stdout

    def files(self):
        return sorted(str(p.relative_to(self.root)) for p in self.root.rglob("*") if p.is_file())


def empty_document(title=b""):
    return scenarios.header(GENERATOR, title) + scenarios.FOOTER


class Reports:
    """The exception report that ends a failed run, then the failure number as the status:
    never 0."""

    REPORT = re.compile(rb"Exception occured: (.*) at \$[0-9A-F]{8}\r\n"
                        rb"Program is terminated\.\r\n", re.S)
    # The exception the report names, by failure number.
    EXCEPTIONS = {3: b"File not found (EFileNotFound)", 5: b"File not found (EFileNotFound)",
                  15: b"File not found (EFileNotFound)", 206: b"File not found (EFileNotFound)",
                  101: b"Input/Output error (EInOutError)"}

    def check_report(self, status, console, number, before=BANNER + WAIT, exception=None):
        self.assertTrue(console.startswith(before), console)
        match = self.REPORT.fullmatch(console[len(before):])
        self.assertIsNotNone(match, console)
        self.assertEqual((match.group(1), status), (exception or self.EXCEPTIONS[number], number))

    def check_source_report(self, status, console, source, number):
        self.check_report( status, console, number, BANNER,
                              b"Source directory cannot be listed: %s (EInOutError)" % source)


class Texts(Reports, unittest.TestCase):
    """Banner, error and usage texts byte for byte, and the statuses that go with them."""

    def test_usage_ends_the_run_before_any_file(self):
        cases = [
            ([], TOO_FEW + USAGE),
            (["-?"], USAGE),
            (["/?"], USAGE),
            (["?"], USAGE),
            (["/H"], USAGE),
            (["/h", "D:\\I.HTM", "Titel"], USAGE),
        ]
        for words, after_banner in cases:
            with self.subTest(words=words), Drives() as drives:
                status, console = drives.run(*words)
                self.assertEqual(console, BANNER + after_banner)
                self.assertEqual(status, 1)
                self.assertEqual(drives.files(), [])

    def test_a_word_that_only_resembles_a_switch_is_the_source(self):
        # OS/2 has no version switch and no -h: the word names a source that does not
        # exist, and the run ends before any index file is made.
        for word in ["-h", "/help", "h", "??", "--version", "-H", "-v"]:
            with self.subTest(word=word), Drives() as drives:
                status, console = drives.run(word)
                self.check_source_report(status, console, word.encode(), 3)
                self.assertEqual(drives.files(), [])


class Arguments(unittest.TestCase):
    """The argument string as OS/2 passes it: blanks alone separate, 255 words count."""

    def title_of(self, *words):
        with Drives() as drives:
            drives.host(b"C:\\EMPTY").mkdir()
            status, console = drives.run(*words)
            self.assertEqual((status, console), (0, BANNER + WAIT))
            document = (drives.root / "D" / "T.HTM").read_bytes()
        match = re.search(rb'<H2 ALIGN="center"> (.*) </H2>\r\n', document, re.S)
        self.assertIsNotNone(match, document)
        self.assertEqual(document, empty_document(match.group(1)))
        return match.group(1)

    def test_words_of_the_title(self):
        many = ["w%d" % i for i in range(1, 301)]
        cases = [
            ("one blank each", ["Eins", "Zwei"], b"Eins Zwei "),
            ("several blanks", ["   Eins  ", "  ", "Zwei   "], b"Eins Zwei "),
            ("a tab is part of a word", ["Eins\tZwei", "Drei"], b"Eins\tZwei Drei "),
            ("no quoting", ['"Zwei Worte"'], b"&quot;Zwei Worte&quot; "),
            ("code page 850 letters", [b"Sch\x94ne", b"Gr\x81\xe1e"],
             b"Sch&ouml;ne Gr&uuml;&szlig;e "),
            ("markup stays text", ["<b>&amp;"], b"&lt;b&gt;&amp;amp; "),
            ("255 words count", many, b"".join(w.encode() + b" " for w in many[:253])),
            ("a long word is whole", ["x" * 300], b"x" * 300 + b" "),
            ("a long title is whole", ["T" * 200, "U" * 200], b"T" * 200 + b" " + b"U" * 200 + b" "),
        ]
        for name, title_words, title in cases:
            with self.subTest(name):
                self.assertEqual(self.title_of("C:\\EMPTY", "D:\\T.HTM", *title_words), title)

    def test_source_and_index_among_blanks(self):
        self.assertEqual(self.title_of("  C:\\EMPTY ", "  D:\\T.HTM   "), b"")

    def test_blanks_alone_are_no_words(self):
        with Drives() as drives:
            self.assertEqual(drives.run("   ", ""), (1, BANNER + TOO_FEW + USAGE))


class WorkedExample(unittest.TestCase):
    """The example of the document's format, which is this build's own, byte for byte."""

    def test_one_tagged_song(self):
        with Drives() as drives:
            scenarios.build_tree(scenarios.WORKED_EXAMPLE, drives.host(b"C:\\"))
            status, console = drives.run("C:\\MP3", "D:\\Index.htm", b"Sch\x94ne", "Lieder")
            document = drives.host(b"D:\\Index.htm").read_bytes()
        self.assertEqual(document, scenarios.worked_example(GENERATOR, b"MP3\\Alte%20Lieder.mp3"))
        self.assertEqual((status, console), (0, BANNER + WAIT))

    def test_loaded_elsewhere_the_same_runs(self):
        # Every object away from its base, each by another distance, the bases unmapped:
        # only a complete table of internal fixups gives the same document, texts and reports.
        scenario = scenarios.SCENARIOS[sorted(scenarios.SCENARIOS)[0]]
        runs = [("C:\\MP3", "D:\\Index.htm", b"Sch\x94ne", "Lieder"), ("C:\\TREE", "D:\\T.HTM"),
                ("/?",), ("C:\\TREE", "D:\\NOWHERE\\I.HTM")]
        outcomes = []
        for options in ((), ("--elsewhere",)):
            with Drives() as drives:
                scenarios.build_tree(scenarios.WORKED_EXAMPLE, drives.host(b"C:\\"))
                scenarios.build_tree(scenario, drives.host(b"C:\\TREE"))
                consoles = [drives.run(*words, loader_options=options) for words in runs]
                documents = [drives.host(path).read_bytes()
                             for path in (b"D:\\Index.htm", b"D:\\T.HTM")]
            # The report names the code's address, which moves with it.
            consoles = [(status, re.sub(rb"\$[0-9A-F]{8}", b"$", console))
                        for status, console in consoles]
            outcomes.append((consoles, documents))
        self.assertEqual(outcomes[1], outcomes[0])
        self.assertEqual(outcomes[0][0][3][0], 3)


class Scenarios(unittest.TestCase):
    """The trees every build shares, from a folder and from a bare drive."""

    def check(self, scenario, source, tree, index=b"D:\\INDEX.HTM", extra_entries=()):
        with Drives() as drives:
            scenarios.build_tree(scenario, drives.root / "C" / tree)
            status, console = drives.run(source, index, "Alle", "Dateien")
            document = drives.host(index).read_bytes()
        self.assertEqual(status, 0)
        self.assertEqual(console, BANNER + WAIT + MARK * len(scenarios.folders_of(scenario)))
        entries = scenarios.expected_entries(scenario, source, b"\\",
                                             scenarios.link_without_drive)
        scenarios.check_document(document, scenarios.header(GENERATOR, b"Alle Dateien "),
                                 entries + list(extra_entries))

    def test_from_a_folder(self):
        for name, scenario in sorted(scenarios.SCENARIOS.items()):
            with self.subTest(name):
                self.check(scenario, b"C:\\TREE", "TREE")

    def test_from_a_bare_drive(self):
        for name, scenario in sorted(scenarios.SCENARIOS.items()):
            with self.subTest(name):
                self.check(scenario, b"C:", "")


class Names(unittest.TestCase):
    """The hostile names every build shares, as far as OS/2 holds them."""

    def test_every_link_leads_to_its_file_and_shows_its_name(self):
        with Drives() as drives:
            placed = names.place_names(names.OS2, drives.host(b"C:\\HN"), b"C:\\HN", b"\\")
            # A read-only file is listed as any other.
            drives.host(placed[1].path).chmod(0o444)
            status, console = drives.run("C:\\HN", "C:\\HN.HTM")
            document = drives.host(b"C:\\HN.HTM").read_bytes()
        self.assertEqual((status, console), (0, BANNER + WAIT + MARK))
        scenarios.check_document(document, scenarios.header(GENERATOR, b""),
                                 names.drive_entries(names.OS2, placed))
        names.check_links(names.OS2, document, "C:\\HN.HTM", placed)


class Failures(Reports, unittest.TestCase):
    """The shared fault cases: the document, or the exception report, then the failure
    number as the status: never 0."""

    def test_shared_fault_cases(self):
        for name, fault in faults.cases_for("os2"):
            with self.subTest(name), Drives() as drives:
                folder = faults.LIMITED_WORK.encode()
                work = drives.host(folder)
                faults.build_case(fault, work)
                source, index = (folder + b"\\" + path.replace("/", "\\").encode()
                                 for path in (fault.source, fault.index))
                if fault.source == faults.EMPTY_DRIVE:
                    source = b"D:"  # its folder holds nothing
                status, console = drives.run(source, index)
                outcome = fault.outcomes["os2"]
                if outcome == faults.DOCUMENT:
                    self.assertEqual((status, console), (0, BANNER + WAIT + MARK * fault.marks))
                    entries = scenarios.expected_entries(faults.listed_scenario(fault), folder,
                                                         b"\\", scenarios.link_without_drive)
                    scenarios.check_document((work / fault.index).read_bytes(),
                                             scenarios.header(GENERATOR, b""), entries)
                elif fault.at == faults.SOURCE:
                    self.check_source_report(status, console, source, outcome)
                else:
                    self.check_report(status, console, outcome)
                if faults.keeps_page(fault, "os2"):
                    self.assertEqual((work / fault.index).read_bytes(), faults.OLD_CONTENT)
                self.assertEqual(faults.made_in(work), faults.made_for(fault, "os2"))

    def test_no_such_drive(self):
        with Drives() as drives:
            self.check_report(*drives.run(b"C:\\", b"Q:\\I.HTM"), 15)


class LargeFiles(unittest.TestCase):
    """Sizes past 2 GiB, which a signed 32-bit move cannot reach in one step."""

    def test_sizes_beyond_two_gigabytes(self):
        trailer = scenarios.tag(b"Gross", b"Weit", b"Hinten")
        fields = (scenarios.field(b"Weit"), scenarios.field(b"Gross"), scenarios.field(b"Hinten"))
        cases = [
            (b"BIG.MP3", 3 * 2**30, fields),
            (b"EDGE.MP3", 2**32 - 1, fields),
            # Past what 32-bit positions hold the size is unknown: 0, rather than a wrong one.
            (b"HUGE.MP3", 2**32 + 1024, None),
        ]
        with Drives() as drives:
            for name, size, _ in cases:
                with open(drives.root / "C" / os.fsdecode(name), "wb") as sparse:
                    sparse.truncate(size - len(trailer))
                    sparse.seek(size - len(trailer))
                    sparse.write(trailer)
            status, console = drives.run("C:", "D:\\I.HTM")
            document = drives.host(b"D:\\I.HTM").read_bytes()
        self.assertEqual((status, console), (0, BANNER + WAIT))
        entries = [scenarios.entry(name, name, size if tag_fields else 0, tag_fields)
                   for name, size, tag_fields in cases]
        scenarios.check_document(document, scenarios.header(GENERATOR, b""), entries)


class Sharing(unittest.TestCase):
    """The sharing modes of DosOpen, which the emulation holds as OS/2 does: the probe
    denies no one, so a file another program writes, and the index file itself, are
    listed with the bytes they hold."""

    def test_a_file_another_program_writes(self):
        with Drives() as drives:
            tree = drives.host(b"C:\\TREE")
            scenarios.build_tree(scenarios.Scenario(
                files=[("LOG.TXT", b"l" * 5000), ("A.TXT", b"a" * 2048)], dirs=[]), tree)
            status, console = drives.run("C:\\TREE", "D:\\I.HTM",
                                         loader_options=("--hold", "C:\\TREE\\LOG.TXT"))
            document = drives.host(b"D:\\I.HTM").read_bytes()
        self.assertEqual((status, console), (0, BANNER + WAIT))
        scenarios.check_document(document, scenarios.header(GENERATOR, b""), [
            scenarios.entry(b"TREE\\LOG.TXT", b"LOG.TXT", 5000),
            scenarios.entry(b"TREE\\A.TXT", b"A.TXT", 2048)])

    def test_the_index_file_inside_the_tree(self):
        # The index file is listed with what it holds when the walk meets it: every full
        # buffer written so far. So that the walk meets it late, the test picks, of several
        # names, the one this folder lists last, among enough files to fill buffers first.
        files = [("F%03d.TXT" % n, b"f") for n in range(400)]
        candidates = ["I%02d.HTM" % n for n in range(40)]
        with Drives() as drives:
            tree = drives.host(b"C:\\TREE")
            scenarios.build_tree(scenarios.Scenario(
                files=files + [(name, b"") for name in candidates], dirs=[]), tree)
            listed = os.listdir(tree)
            index = max(candidates, key=listed.index)
            self.assertGreater(listed.index(index), 300, "too few files before the index file")
            status, console = drives.run("C:\\TREE", "C:\\TREE\\" + index)
            document = (tree / index).read_bytes()
        self.assertEqual((status, console), (0, BANNER + WAIT))
        shown = re.search(rb'<A HREF="TREE\\' + index.encode() + rb'">.*?\((\d+) kB\)', document,
                          re.S)
        self.assertIsNotNone(shown, document)
        entry_start = document.index(b'<LI><A HREF="TREE\\' + index.encode())
        probed = document.index(b'<FONT SIZE="1">(', entry_start)
        # The probe follows the entry's link line: by then every buffer of 16 KB that was
        # full when more bytes came has been written.
        self.assertEqual(int(shown.group(1)), 16 * ((probed - 1) // 16384))
        self.assertGreater(int(shown.group(1)), 0)


class Imports(unittest.TestCase):
    """TOLVANE.EXE as OS/2 sees it: its imports, its size, and its DOS stub; and the
    loader, which refuses a program that wants more than this system gives."""

    DOS_CALLS = {"DosExit": 234, "DosSetFilePtr": 256, "DosClose": 257, "DosFindClose": 263,
                 "DosFindFirst": 264, "DosFindNext": 265, "DosOpen": 273, "DosRead": 281,
                 "DosWrite": 282}

    def test_doscalls_alone_the_nine_ordinals(self):
        listing = subprocess.run([LOADER, "--imports", PROGRAM], capture_output=True, check=True,
                                 timeout=60).stdout.decode().split()
        expected = ["module", "DOSCALLS"] + sorted("DOSCALLS.%d" % n
                                                   for n in self.DOS_CALLS.values())
        self.assertEqual(listing, expected)

    def test_small(self):
        self.assertLessEqual(os.path.getsize(PROGRAM), 16 * 1024)

    def test_the_stub_under_dos(self):
        if shutil.which(DOSBOX) is None:
            self.fail("DOSBox (%s) is not installed: see scripts/packages/dos.txt" % DOSBOX)
        with tempfile.TemporaryDirectory(prefix="os2-stub-", dir=os.getcwd()) as work:
            shutil.copy(PROGRAM, pathlib.Path(work) / "TOLVANE.EXE")
            run = dos_cases.Run(b" C:\\ D:\\I.HTM", program=b"TOLVANE.EXE")
            dos_cases.run_in_dosbox(argparse.Namespace(work=work, dosbox=DOSBOX), [run])
            made = sorted(os.listdir(work))
        self.assertEqual((run.output, run.status), (b"Dieses Programm ben\x94tigt OS/2.\r\n", "1"))
        # It ran nothing of the program: no index file.
        self.assertEqual([name for name in made if name.endswith(".HTM")], [])

    def test_the_loader_refuses_what_this_system_does_not_give(self):
        exe = pathlib.Path(PROGRAM).read_bytes()
        module = b"\x08DOSCALLS"
        self.assertEqual(exe.count(module), 1)
        # The call to DosExit: a 32-bit self-relative import by ordinal from module 1.
        call = re.compile(rb"\x08\x01(..)\x01\xea\x00", re.S)
        self.assertIsNotNone(call.search(exe))
        cases = [
            ("another module", exe.replace(module, b"\x08DOSCALLX"), b"imports DOSCALLX.2"),
            ("another ordinal",
             call.sub(lambda m: b"\x08\x01" + m.group(1) + b"\x01\xff\x00", exe, 1),
             b"imports DOSCALLS.255"),
            ("no LX header", exe.replace(b"LX\0\0", b"LE\0\0", 1), b"no LX signature"),
        ]
        for name, changed, reason in cases:
            with self.subTest(name), Drives() as drives:
                copy = drives.root / "CHANGED.EXE"
                copy.write_bytes(changed)
                done = subprocess.run([LOADER, copy, "C:", "D:\\I.HTM"], cwd=drives.root / "C",
                                      env=dict(os.environ, TOLVANE_OS2_DRIVES=str(drives.root)),
                                      capture_output=True, timeout=60)
                self.assertEqual((done.returncode, done.stdout), (REFUSED, b""))
                self.assertIn(reason, done.stderr)
                self.assertEqual(drives.files(), ["CHANGED.EXE"])


if __name__ == "__main__":
    LOADER, PROGRAM = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    DOSBOX = sys.argv[3]
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
