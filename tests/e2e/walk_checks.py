"""What the tests of the walk at its edges share: runs in every way of walking, the folders
a run names as left out on standard error, and the check that a page lacks nothing but what
those folders held."""

import ctypes
import os
import re
import struct

from native import BANNER, GENERATOR, INCOMPLETE, WAIT, PROGRAM, run, scenarios, tags_not_read
from page import resolve
from test_faults import entries_of
from walk_modes import one_by_one

# "WARNUNG: Das Verzeichnis „PATH“ wird ausgelassen: REASON"
LEFT_OUT = re.compile("^WARNUNG: Das Verzeichnis \u201e(.*)\u201c wird ausgelassen: (.*)$"
                      .encode(), re.MULTILINE)
ONE_BY_ONE = {"preexec_fn": one_by_one}


def left_out(stderr):
    """(path, reason) of each folder the run names as left out, in order."""
    return [(path, reason.decode()) for path, reason in LEFT_OUT.findall(stderr)]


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
    # Nothing else on standard error, and the status tells whether anything is named.
    test.assertEqual(len(named) + len(tagless), done.stderr.count(b"\n"), done.stderr[-500:])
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
    """A run that failed ended by itself, with a report of its own: a crash that a
    sanitizer caught is no such report."""
    test.assertGreater(done.returncode, 0, "ended by a signal")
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

