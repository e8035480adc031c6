"""What the tests of the walk at its edges share: runs in every way of walking, the check that
a page lacks nothing but what the folders named as left out held, runs held at their last
progress mark, and a script that swaps names under the walk."""

import ctypes
import fcntl
import os
import re
import struct
import subprocess
import sys
import tempfile
import termios
import time

from native import (BANNER, CONSOLE_FAILED, GENERATOR, INCOMPLETE, MARK, PAGE_FAILED, WAIT,
                    PROGRAM, SOURCE_FAILED, SYSTEM_FAILED, entries_of, left_out, run, scenarios,
                    summed_up, tags_not_read)
from page import resolve
from walk_modes import one_by_one, with_workers

ONE_BY_ONE = {"preexec_fn": one_by_one}

# Exchanges the names of the pairs given (renameat2's RENAME_EXCHANGE), over and over, until
# it is stopped.
EXCHANGER = """import ctypes, sys
libc = ctypes.CDLL(None, use_errno=True)
names = [name.encode() for name in sys.argv[1:]]
print("swapping", flush=True)
while True:
    for first, second in zip(names[::2], names[1::2]):
        libc.renameat2(-100, first, -100, second, 2)"""


def index_in_mode(source, index, options, program=PROGRAM, timeout=600, **more):
    """One run in the way of walking `options` chooses; gives the completed run."""
    options = dict(options)
    return run(os.fsencode(source), os.fsencode(index), program=program, timeout=timeout,
               **options, **more)


def page_in_mode(test, source, index, options, **more):
    """The page of one run that must succeed with nothing on standard error."""
    done = index_in_mode(source, index, options, **more)
    test.assertEqual((done.returncode, done.stderr), (0, b""), done.stdout[-300:])
    test.assertTrue(done.stdout.startswith(BANNER + WAIT), done.stdout[:300])
    with open(index, "rb") as page:
        return page.read()


def one_by_one_page(test, source, index, **more):
    return page_in_mode(test, source, index, ONE_BY_ONE, **more)


def below(path, folder):
    return path == folder or path.startswith(folder.rstrip(b"/") + b"/")


def without_tags(entry):
    """The entry as it stands where its file's tags could not be read."""
    return re.sub(rb"\r\n<BR>\r\n.*\r\n</FONT>\r\n", b"\r\n</FONT>\r\n", entry, flags=re.DOTALL)


def check_whole_or_named(test, done, document, whole, index, cwd):
    """A run that ends with status 0 names nothing and lists every entry of `whole` (the
    one-by-one page's entries); one that ends with INCOMPLETE lists them all but those below
    the folders it names as left out, and shows them all with their tags but the files it
    names as shown without; one that fails says why. Never a page that silently lacks an
    entry or a tag."""
    if done.returncode not in (0, INCOMPLETE):
        check_failure_reported(test, done)
        return
    def resolved(path):
        return os.path.normpath(os.path.join(os.fsencode(cwd), path))

    named = [resolved(path) for path, _ in left_out(done.stderr)]
    tagless = {resolved(path) for path, _ in tags_not_read(done.stderr)}
    # Nothing else on standard error but the closing count, and the status tells whether
    # anything is named.
    test.assertEqual(len(named) + len(tagless), summed_up(done.stderr)[0].count(b"\n"),
                     done.stderr[-500:])
    test.assertEqual(done.returncode, INCOMPLETE if named or tagless else 0, done.stderr[-500:])
    entries = [without_tags(e) if file_of(e, index) in tagless else e
               for e in entries_of(document)]
    whole = [without_tags(e) if file_of(e, index) in tagless else e for e in whole]
    test.assertLessEqual(set(entries), set(whole), "entries no whole run lists")
    test.assertEqual(len(set(entries)), len(entries), "an entry twice")
    missing = set(whole) - set(entries)
    unexplained = [e for e in missing
                   if not any(below(file_of(e, index), folder) for folder in named)]
    test.assertEqual(unexplained[:5], [], "%d of %d entries missing, %d folders named"
                     % (len(missing), len(whole), len(named)))


def check_failure_reported(test, done):
    """A run that failed ended by itself, with a report of its own and a failure's status:
    a crash that a sanitizer caught is no such report. Under the smallest limits the
    system's loader may not even map the program's libraries; it says so with 127, and the
    program never ran."""
    if done.returncode == 127 and b"error while loading shared libraries" in done.stderr:
        return
    test.assertIn(done.returncode, (SOURCE_FAILED, SYSTEM_FAILED, PAGE_FAILED, CONSOLE_FAILED),
                  done.stderr[-500:])
    test.assertNotEqual(done.stderr, b"", "a failure without a report")
    test.assertNotIn(b"Sanitizer", done.stderr, done.stderr[:1000])


def file_of(entry, index):
    """The file an entry's link leads to."""
    href = entry[len(b'<LI><A HREF="'):entry.index(b'"', len(b'<LI><A HREF="'))]
    return resolve(href.decode("latin-1"), index)


def file_entry(path, content, index_folder, link_for):
    """The entry of a file at `path` (bytes) holding `content`."""
    name = path.rsplit(b"/", 1)[-1]
    return scenarios.entry(link_for(path, index_folder), scenarios.escape_markup(name),
                           len(content), scenarios.native_fields_of(content, path))


def header():
    return scenarios.header(GENERATOR, b"")


# Opens (or reads) of a file by anyone, seen through inotify: the kernel reports each open of
# the inode, and each read that took bytes, whatever made it (a system call, an io_uring
# request, a worker thread).
_IN_ACCESS = 0x1
_IN_OPEN = 0x20
_libc = ctypes.CDLL(None, use_errno=True)


class OpenWatch:
    """Counts the opens of one file from now on, wherever its name moves; or, with `reads`,
    the reads that took bytes from it."""

    def __init__(self, path, reads=False):
        self.mask = _IN_ACCESS if reads else _IN_OPEN
        self.fd = _libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or _libc.inotify_add_watch(self.fd, os.fsencode(path), self.mask) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.opens = 0

    def count(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return self.opens
            offset = 0
            while offset < len(data):
                _, mask, _, size = struct.unpack_from("iIII", data, offset)
                self.opens += bool(mask & self.mask)
                offset += 16 + size

    def close(self):
        os.close(self.fd)



_F_SETPIPE_SZ = 1031


class HeldAtLastMark:
    """A run held still as it writes its last progress mark: every folder has been walked,
    and every thread it started is still there, its workers idle. Its console is a pipe of
    one page that the test fills beforehand, so that exactly the last mark finds no room
    and waits there until `release` reads the pipe; nothing depends on timing.

        with HeldAtLastMark(test, command, marks, **options) as held:
            ... held.pid, held.threads() ...
    """

    def __init__(self, test, command, marks, **options):
        self.test, self.command, self.marks, self.options = test, command, marks, options

    def __enter__(self):
        before_last = len(BANNER + WAIT) + len(MARK) * (self.marks - 1)
        read_end, write_end = os.pipe()
        self.reader = os.fdopen(read_end, "rb", buffering=0)
        try:
            self.size = fcntl.fcntl(write_end, _F_SETPIPE_SZ, os.sysconf("SC_PAGE_SIZE"))
            self.test.assertLess(before_last, self.size, "too many folders for one page")
            # A write of a mark is whole or waits: one byte of room is not enough for it.
            os.write(write_end, b"f" * (self.size - before_last - 1))
            self.errors = tempfile.TemporaryFile()
            self.program = subprocess.Popen(self.command, stdout=write_end, stderr=self.errors,
                                            **self.options)
        finally:
            os.close(write_end)
        try:
            self._wait_until_held()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def _wait_until_held(self):
        deadline = time.monotonic() + 120  # only a bound on a run that went wrong
        while time.monotonic() < deadline:
            self.test.assertIsNone(self.program.poll(), "the run ended before its last mark")
            if self._waiting_bytes() == self.size - 1 and self._writes_to_console():
                return
            time.sleep(0.01)
        self.test.fail("the run never came to its last mark")

    def _waiting_bytes(self):
        count = ctypes.c_int()
        fcntl.ioctl(self.reader, termios.FIONREAD, count)
        return count.value

    def _writes_to_console(self):
        for task in self.tasks():
            try:
                with open("/proc/%d/task/%s/syscall" % (self.pid, task)) as call:
                    if call.read().split()[:2] == ["1", "0x1"]:
                        return True
            except OSError:
                pass  # the thread ended meanwhile
        return False

    @property
    def pid(self):
        return self.program.pid

    def tasks(self):
        try:
            return os.listdir("/proc/%d/task" % self.pid)
        except OSError:
            return []

    def threads(self):
        """The program's own threads now: not those the kernel started for its rings,
        which show among its tasks."""
        count = 0
        for task in self.tasks():
            try:
                with open("/proc/%d/task/%s/comm" % (self.pid, task)) as comm:
                    count += not comm.read().startswith("iou-")
            except OSError:
                pass
        return count

    def rings(self):
        """For each of the program's own threads, the io_uring rings its descriptor table
        holds (a thread with a table of its own shows that one)."""
        rings = []
        for task in self.tasks():
            folder = "/proc/%d/task/%s" % (self.pid, task)
            try:
                with open(folder + "/comm") as comm:
                    if comm.read().startswith("iou-"):
                        continue
                links = [os.readlink(folder + "/fd/" + fd) for fd in os.listdir(folder + "/fd")]
            except OSError:
                continue  # the thread ended meanwhile
            rings.append(links.count("anon_inode:[io_uring]"))
        return rings

    def release(self):
        """Lets the run go on to its end; gives its status and standard error."""
        while self.reader.read(65536):
            pass
        status = self.program.wait(timeout=300)
        self.errors.seek(0)
        return status, self.errors.read()

    def __exit__(self, *failure):
        if self.program.poll() is None:
            if failure[0] is not None:  # nothing of a failed test is left running
                self.program.kill()
                self.program.wait()
            else:
                self.release()
        self.reader.close()
        self.errors.close()


def threads_of_the_walk_alone(test):
    """The threads of a run that starts no worker (the walk alone, with its ring), on a
    tree of its own below the test's folder: what a run holds beside its workers."""
    source = test.root / "alone" / "src"
    os.makedirs(source / "a")
    index = test.root / "alone" / "index.html"
    options = with_workers(0)
    marks = run(source, index, **options).stdout.count(MARK)
    with HeldAtLastMark(test, [PROGRAM, source, index], marks, **options) as held:
        threads = held.threads()
        test.assertEqual(held.release(), (0, b""))
    return threads
