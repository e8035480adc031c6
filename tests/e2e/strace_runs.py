"""Runs of the program under strace, held still once right after a given call, so that a
test changes the tree, or ends the run, at the same point of it on every run, whatever the
workers are doing; and runs ended, whatever became of them."""

import os
import pathlib
import re
import shutil
import signal
import subprocess
import tempfile
import time

from native import (INCOMPLETE, LEFT_OUT, MARK, NOT_STATED, PROGRAM, TAGS_NOT_READ, entries_of,
                    summed_up)
from walk_modes import without_leak_checks

STRACE = shutil.which("strace", path="/usr/bin:/bin")
TRAILER_READ = re.compile(r"pread64\(\d+, .*, 128, \d+\)")  # not the loader's reads


class StoppedRun:
    """A test's way of finding the program that strace stopped (a mixin of TestCase)."""

    def children(self, tracer):
        found = subprocess.run(["pgrep", "-P", str(tracer.pid)], stdout=subprocess.PIPE,
                               text=True).stdout.split()
        return [int(pid) for pid in found]

    def wait_until_stopped(self, tracer, log):
        """The program's process id, once strace has seen every thread of it stop."""
        deadline = time.monotonic() + 120  # only a bound on a run that went wrong
        while time.monotonic() < deadline:
            self.assertIsNone(tracer.poll(), "the run ended before it was stopped")
            text = log.read_text() if log.exists() else ""  # strace opens it first
            # strace pads the process id to a width of its own.
            stopped = set(re.findall(r"^(\d+) +--- stopped by SIGSTOP ---$", text, re.MULTILINE))
            for program in self.children(tracer):
                if stopped and set(os.listdir("/proc/%d/task" % program)) <= stopped:
                    return program
            time.sleep(0.01)
        self.fail("the run was not stopped")


def end_traced(test, tracer):
    """Nothing of a run under strace that failed is left, stopped or not; `test` finds its
    processes as StoppedRun does."""
    if tracer.poll() is None:
        for child in test.children(tracer):
            os.kill(child, signal.SIGKILL)
        tracer.kill()
        tracer.wait()


def run_held(test, source, stop, change, options, program=(PROGRAM,)):
    """Runs the program (the command `program`) on `source` under strace with the options
    `stop`, which stop it once (a SIGSTOP injected after a call); calls `change` while
    every thread stands still, and lets it go on. Gives its console and its standard
    error, without strace's word on where a relative path leads; the document is
    index.html beside the source. `test` waits as StoppedRun does."""
    console, errors = source.parent / "console", source.parent / "stderr"
    with open(console, "wb") as out, open(errors, "wb") as error_out:
        tracer = subprocess.Popen(
            [STRACE, "-f", "-qq", "-o", source.parent / "stop.log", *stop, *program,
             source, source.parent / "index.html"],
            stdout=out, stderr=error_out, **without_leak_checks(options))
        try:
            stopped = test.wait_until_stopped(tracer, source.parent / "stop.log")
            change()
            os.kill(stopped, signal.SIGCONT)
            status = tracer.wait(timeout=300)
        finally:
            end_traced(test, tracer)
    stderr = re.sub(rb"\S*strace: Requested path .*\n", b"", errors.read_bytes())
    # A run that names what it left out says so in its status and in a closing line, and
    # only such a run; that line is left out of what is given.
    stderr, lacking = summed_up(stderr)
    named = NOT_STATED.sub(b"", TAGS_NOT_READ.sub(b"", LEFT_OUT.sub(b"", stderr)))
    test.assertEqual(named, b"")
    test.assertEqual(status, INCOMPLETE if stderr else 0, stderr[:300])
    test.assertEqual(lacking, os.fsencode(source.parent / "index.html") if stderr else None)
    return console.read_bytes(), stderr


class ChangingTree(StoppedRun):
    """The tree changes while the run is held still, stopped right after it wrote a given
    progress mark (strace stops it there), so that the change comes at the same point of
    the walk on every run, whatever the workers are doing (a mixin of TreeTest)."""

    def whole(self, source):
        """The entries of an undisturbed run, with the index beside the source."""
        index = os.path.relpath(source.parent / "index.html", self.root)
        return entries_of(self.index(source, index_name=index)[0])

    def fresh_folder(self):
        return pathlib.Path(tempfile.mkdtemp(dir=self.root))

    def console_writes(self, source, options):
        """The run's writes to the console, in order, from a run of its own."""
        console, log = source.parent / "console", source.parent / "writes.log"
        with open(console, "wb") as out:
            subprocess.run([STRACE, "-f", "-qq", "-o", log, "-e", "trace=write", "-P", console,
                            PROGRAM, source, source.parent / "index.html"], stdout=out, check=True,
                           timeout=300, **without_leak_checks(options))
        return [line for line in log.read_text().splitlines() if "write(1," in line]

    def run_changed(self, source, after_mark, change, options, marks_lost=0, traced=()):
        """Runs the program on `source`, calls `change` once it has written progress mark
        number `after_mark` and stands still, and lets it go on; gives the run's document.
        `marks_lost` folders of the whole run are no longer reached (None: any number);
        `traced` are more options of strace's, whose log is stop.log."""
        writes = self.console_writes(source, options)
        marks = [n for n, line in enumerate(writes, 1) if r'"\302\267"' in line]
        stop = ["-e", "trace=write", "-P", source.parent / "console",
                "-e", "inject=write:signal=SIGSTOP:when=%d" % marks[after_mark - 1]]
        console, _ = run_held(self, source, [*stop, *traced], change, options)
        if marks_lost is not None:
            self.assertEqual(console.count(MARK), len(marks) - marks_lost)
        return (source.parent / "index.html").read_bytes()

    def check(self, whole, document, lost):
        """`document` is the whole run's but for the entries below the paths `lost`."""
        self.assertEqual(entries_of(document), [e for e in whole if not any(
            e.startswith(b'<LI><A HREF="' + path + end) for path in lost
            for end in [b'"', b"/"])])
