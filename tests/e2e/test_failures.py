"""Faults of the source, the index file and the console: the shared fault cases end in the
document or in a report on standard error; every status a run can end with, each driven by
what gives it; a console that is closed or gone ends nothing but the run's success."""

import os
import re
import resource
import signal
import subprocess
import unittest

from native import (BANNER, CONSOLE_FAILED, ERROR, GENERATOR, INCOMPLETE, MARK, PAGE_FAILED,
                    PROGRAM, SOURCE_FAILED, SYSTEM_FAILED, USAGE, WAIT, TreeTest, as_nobody,
                    link_for, program_for_anyone, row_of_marks, run, scenarios)
from reports import report, report_of, source_report_of
from strace_runs import STRACE
from walk_modes import without_leak_checks

import faults  # the shared fault cases, beside the scenarios on the path native.py sets

# The shared cases that end otherwise on Linux: the page is never written where it stands, and
# a link to /dev/full names a device, refused before anything is written (test_page_file
# fills a real file system).
LINUX_OUTCOMES = {"index file on a full disk": 6}


class FaultsTest(TreeTest):
    def check_case(self, fault, work, outcome):
        options = {}
        if fault.setup in (faults.READ_ONLY, faults.CLOSED):  # as a user the modes hold back
            options = dict(program=program_for_anyone(self.root), preexec_fn=as_nobody)
        done = run(fault.source, fault.index, cwd=work, **options)
        if outcome != faults.DOCUMENT:  # the failure number, which the report's reason tells
            reported = (source_report_of(fault.source, outcome) if fault.at == faults.SOURCE
                        else report_of(fault.index, outcome))
            self.assertEqual((done.stdout, done.stderr),
                             (faults.console_before_report(fault, BANNER, WAIT), reported))
            self.assertEqual(done.returncode,
                             SOURCE_FAILED if fault.at == faults.SOURCE else PAGE_FAILED)
            return
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (0, BANNER + WAIT + row_of_marks(fault.marks), b""))
        index = work / fault.index
        entries = scenarios.expected_entries(faults.listed_scenario(fault), os.fsencode(work),
                                             b"/", lambda path: link_for(path, index.parent),
                                             fields_of=scenarios.native_fields_of)
        scenarios.check_document(index.read_bytes(), scenarios.header(GENERATOR, b""), entries)

    def test_shared_fault_cases(self):
        for name, fault in faults.cases_for("linux"):
            with self.subTest(name):
                work = self.root / name.replace(" ", "_")
                work.mkdir()
                os.chmod(work, 0o755)
                faults.build_case(fault, work)
                kept = faults.keeps_page(fault, "linux")
                before = os.stat(work / fault.index) if kept else None
                self.check_case(fault, work, LINUX_OUTCOMES.get(name, fault.outcomes["linux"]))
                if kept:  # left exactly as it was
                    after = os.stat(work / fault.index)
                    self.assertEqual((work / fault.index).read_bytes(), faults.OLD_CONTENT)
                    self.assertEqual((after.st_mode, after.st_size, after.st_mtime_ns),
                                     (before.st_mode, before.st_size, before.st_mtime_ns))
                self.assertEqual(faults.made_in(work), faults.made_for(fault, "linux"))

    def test_index_path_beyond_the_longest_path(self):
        (self.root / "src").mkdir()
        long_name = "x/" * 3000 + "i.html"
        done = run("src", long_name, cwd=self.root)
        self.assertEqual((done.stdout, done.stderr), (BANNER + WAIT, report_of(long_name, 36)))
        self.assertEqual(done.returncode, PAGE_FAILED)

    def test_closed_or_broken_console_still_gives_the_whole_index(self):
        source = self.root / "src"
        scenarios.build_tree(scenarios.SCENARIOS["mixed"], source)
        expected = self.index(source)[0]

        def close_stdout():
            os.close(1)

        read_end, write_end = os.pipe()
        os.close(read_end)
        # A closed one stands for /dev/null, which takes every byte; a pipe no one reads
        # takes none, and the run's status says so.
        for name, options, status in [("closed", {"preexec_fn": close_stdout}, 0),
                                      ("broken pipe", {"stdout": write_end}, CONSOLE_FAILED)]:
            with self.subTest(console=name):
                os.unlink(self.root / "index.html")
                done = run(source, self.root / "index.html", **options)
                self.assertEqual(done.returncode, status)
                self.assertEqual((self.root / "index.html").read_bytes(), expected)
        os.close(write_end)
        self.assertTrue(expected.endswith(scenarios.FOOTER))
        self.assertNotIn(MARK, expected)


# The line that ends a run whose standard output failed, for the reason it gives.
def console_report(reason):
    return ("FEHLER: Die Standardausgabe kann nicht geschrieben werden: %s\n" % reason).encode()


NO_SPACE = "Kein Platz mehr auf dem Ger\u00e4t"
OLD_PAGE = b"<HTML>the page that stood there</HTML>\r\n"
OLD, WHOLE, LACKING = "the old page", "the whole page", "the page but for a folder"


def small_files():
    """No file of the run may grow beyond 100 bytes; one that would fails to be written."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))


class StatusTest(TreeTest):
    """Each status a run can end with on Linux, driven by what gives it, with what it says
    and what becomes of the page: one status for one meaning, and none of them a failure's
    error number, the usage's 1, or a signal's."""

    def setUp(self):
        super().setUp()
        self.source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(
            files=[("a.txt", b"a" * 3000), ("closed/hidden.txt", b"h")], dirs=[]), self.source)
        self.index_path = self.root / "out" / "index.html"
        self.index_path.parent.mkdir()
        os.chmod(self.index_path.parent, 0o777)
        self.whole = self.index(self.source, index_name="out/index.html")[0]
        self.page = b"index.html"  # as the runs below name it, from the page's folder

    def first_mark_write(self, strace):
        """Which of the run's writes to standard output (a file) is its first progress mark,
        counted as strace's when= counts them."""
        console, log = self.root / "console", self.root / "writes.log"
        with open(console, "wb") as out:
            subprocess.run([*strace[:3], "-o", log, "-e", "trace=write", "-P", console, PROGRAM,
                            *map(os.fspath, [self.source, self.page])], stdout=out, check=True,
                           cwd=self.index_path.parent, timeout=300,
                           **without_leak_checks({}))
        writes = [line for line in log.read_text().splitlines() if "write(1," in line]
        return next(n for n, line in enumerate(writes, 1) if r'"\302\267"' in line)

    def check_page(self, page):
        """The page is the one that stood there (OLD), the whole one, or the whole one but
        for the closed folder's file (LACKING); nothing is beside it."""
        expected = {OLD: OLD_PAGE, WHOLE: self.whole, LACKING: re.sub(
            rb'<LI><A HREF="../src/closed/hidden.txt">.*?</LI>\r\n', b"", self.whole,
            flags=re.DOTALL)}[page]
        self.assertEqual(self.index_path.read_bytes(), expected)
        self.assertEqual(os.listdir(self.index_path.parent), ["index.html"])

    def test_each_status_says_what_became_of_the_page(self):
        if STRACE is None:
            self.skipTest("strace is not installed")
        walk = [self.source, self.page]
        lacking = ("WARNUNG: Das Verzeichnis \u201e%s/closed\u201c wird ausgelassen: Zugriff "
                   "verweigert\nWARNUNG: Die Indexdatei \u201eindex.html\u201c ist "
                   "unvollst\u00e4ndig: 1 Ordner fehlt ganz oder teilweise\n" % self.source).encode()
        anyone = dict(program=program_for_anyone(self.root), preexec_fn=as_nobody)
        full = open(os.devnull.replace("null", "full"), "wb")
        self.addCleanup(full.close)
        read_end, broken = os.pipe()
        os.close(read_end)
        self.addCleanup(os.close, broken)

        def closed_stdout():
            os.close(1)

        strace = [STRACE, "-f", "-qq", "-o", os.fspath(self.root / "strace.log")]
        console = open(self.root / "console", "wb")
        self.addCleanup(console.close)
        # (case, arguments, run options, status, standard output, standard error, the page
        # after it); None where the output is lost.
        cases = [
            ("whole", walk, {}, 0, BANNER + WAIT + row_of_marks(1), b"", WHOLE),
            ("help", ["--help"], {}, 0, BANNER + USAGE, b"", OLD),
            ("no argument", [], {}, 1, BANNER, ERROR + USAGE, OLD),
            ("no source", [self.root / "nowhere", self.page], {}, SOURCE_FAILED, BANNER,
             source_report_of(os.fspath(self.root / "nowhere"), 2), OLD),
            ("no /dev/null for a closed output", walk, dict(
                preexec_fn=closed_stdout, wrapped=strace + [
                    "-e", "trace=openat", "-P", os.devnull, "-e", "inject=openat:error=EACCES"]),
             SYSTEM_FAILED, None, b"", OLD),
            ("page refused its place", walk, dict(wrapped=strace + [
                "-e", "trace=rename,renameat,renameat2", "-e",
                "inject=rename,renameat,renameat2:error=EPERM"]), PAGE_FAILED,
             BANNER + WAIT + MARK, report("index.html", "kann nicht angelegt werden",
                                         "Operation nicht erlaubt"), OLD),
            ("page too big to be written", walk, dict(preexec_fn=small_files), PAGE_FAILED,
             BANNER + WAIT + MARK, report("index.html", "kann nicht geschrieben werden",
                                         "Datei zu gro\u00df"), OLD),
            ("output on a full disk", walk, dict(stdout=full), CONSOLE_FAILED, None,
             console_report(NO_SPACE), WHOLE),
            ("output to no one", walk, dict(stdout=broken), CONSOLE_FAILED, None,
             console_report("Daten\u00fcbergabe unterbrochen (broken pipe)"), WHOLE),
            ("help to a full disk", ["--help"], dict(stdout=full), CONSOLE_FAILED, None,
             console_report(NO_SPACE), OLD),
            ("a folder closed", walk, anyone, INCOMPLETE, BANNER + WAIT + row_of_marks(1),
             lacking, LACKING),
            # The page's lack says more of it than the console's failure.
            ("a folder closed, output on a full disk", walk, dict(anyone, stdout=full),
             INCOMPLETE, None, lacking + console_report(NO_SPACE), LACKING),
            ("interrupted", walk, dict(stdout=console, wrapped=strace + [
                "-e", "trace=write", "-P", self.root / "console",
                "-e", "inject=write:signal=SIGTERM:when=%d" % self.first_mark_write(strace)]),
             128 + signal.SIGTERM, None, "FEHLER: Abgebrochen, die Indexdatei \u201eindex.html"
             "\u201c bleibt, wie sie war\n".encode(), OLD),
        ]
        for name, args, options, status, stdout, stderr, page in cases:
            with self.subTest(name):
                os.chmod(self.source / "closed", 0o700)  # to all but root
                if self.index_path.exists():
                    self.index_path.unlink()
                if options.get("preexec_fn") is not as_nobody:  # an old page to keep or replace
                    self.index_path.write_bytes(OLD_PAGE)
                options = dict(options)
                wrapped = options.pop("wrapped", None)
                if wrapped is not None:
                    options = without_leak_checks(options)
                    command = [*wrapped, options.pop("program", PROGRAM)]
                    options["program"] = command[0]
                    args = [*command[1:], *args]
                done = run(*args, cwd=self.index_path.parent, **options)
                self.assertEqual(done.returncode, status, done.stderr[-300:])
                if stdout is not None:
                    self.assertEqual(done.stdout, stdout)
                self.assertEqual(done.stderr, stderr)
                self.check_page(page)


if __name__ == "__main__":
    unittest.main()
