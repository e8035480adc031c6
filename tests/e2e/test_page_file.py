"""The page's file: written beside the old page and put in its place only once whole, so
that an interrupted or failed run leaves the old page as it stood and nothing beside it; a
link at the index path kept, the old page's mode kept; the page listed once under its own
name; a FIFO, a device or a folder at the index path refused at once."""

import fcntl
import itertools
import os
import pathlib
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import unittest

from native import (BANNER, GENERATOR, MARK, PAGE_FAILED, PROGRAM, WAIT, TreeTest, as_nobody,
                    entries_of, link_for, program_for_anyone, row_of_marks, run, scenarios,
                    unmount)
from reports import report
from strace_runs import STRACE, StoppedRun, end_traced

import fuse_tree
from walk_modes import one_by_one

# Both ways the walk lists a folder: by the workers ahead of it, and by itself.
MODES = [("with workers", {}), ("one by one", {"preexec_fn": one_by_one})]

OLD_PAGE = b"<HTML>the page that stood there</HTML>\r\n" * 80  # 3 200 bytes: "(3 kB)"
F_SETPIPE_SZ, F_GETPIPE_SZ = 1031, 1032
# Beside tolvane_test_fs: the writable file system without unnamed files.
PAGE_FS = (os.path.join(os.path.dirname(fuse_tree.TEST_FS), "tolvane_page_fs")
           if fuse_tree.TEST_FS else None)


def interrupted_word(shown):
    return ("FEHLER: Abgebrochen, die Indexdatei \u201e%s\u201c bleibt, wie sie war\n"
            % shown).encode()


NOBODY = 65534
IN_PLACE = "wird an ihrer Stelle geschrieben, ein Abbruch l\u00e4sst sie unvollst\u00e4ndig"
ACCESS_ACL = "system.posix_acl_access"


def page_warning(shown, outcome, reason):
    return ("WARNUNG: Die Indexdatei \u201e%s\u201c %s: %s\n" % (shown, outcome, reason)).encode()


def needs_root(test):
    if os.geteuid() != 0:
        test.skipTest("needs root, to act as another user")


def entry_of(document, name):
    """The entries of `document` whose link is `name`."""
    header = scenarios.header(GENERATOR, b"")
    assert document.startswith(header) and document.endswith(scenarios.FOOTER)
    listed = scenarios.split_entries(document[len(header):len(document) - len(scenarios.FOOTER)])
    return [entry for entry in listed if entry.startswith(b'<LI><A HREF="' + name + b'"')]


def file_state(path):
    """What must not change of a page that stays: its bytes, inode, mode, size, times."""
    status = os.lstat(path)
    with open(path, "rb") as page:
        content = page.read()
    return (content, status.st_ino, status.st_mode, status.st_mtime_ns)


def make_folders(root, folders, files_each):
    """`folders` folders of `files_each` empty files below `root`."""
    for folder in range(folders):
        path = os.path.join(root, "d%05d" % folder)
        os.makedirs(path)
        for n in range(files_each):
            os.close(os.open(os.path.join(path, "f%02d" % n), os.O_CREAT | os.O_WRONLY, 0o644))



def chained(options, then):
    """The `preexec_fn` of `options`, if any, followed by `then`."""
    first = options.get("preexec_fn")

    def both():
        if first is not None:
            first()
        then()
    return both

class HeldRun:
    """A run whose console is a pipe of the smallest size: it writes at most that many bytes
    beyond what has been read, so that a run is known to be short of its end while more of
    its output is still to come than the pipe holds."""

    def __init__(self, test, args, **options):
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, F_SETPIPE_SZ, 4096)
        self.capacity = fcntl.fcntl(write_end, F_GETPIPE_SZ)
        self.process = subprocess.Popen([PROGRAM, *args], stdout=write_end,
                                        stderr=subprocess.PIPE, **options)
        os.close(write_end)
        self.console = os.fdopen(read_end, "rb", buffering=0)
        test.addCleanup(self.finish)
        self.read = b""

    def finish(self):
        if self.process.poll() is None:  # a test that failed leaves no run behind
            self.process.kill()
            self.process.wait()
        self.process.stderr.close()
        self.console.close()

    def read_to(self, size):
        while len(self.read) < size:
            got = self.console.read(size - len(self.read))
            if not got:
                break
            self.read += got
        return self.read

    def interrupt(self, interruption, whole_console):
        """Sends `interruption` while the run is held short of its end, and keeps it held
        until it has ended, so that no thread of it gets further meanwhile; gives (status,
        console, standard error)."""
        assert len(self.read) + self.capacity < len(whole_console), "the run may have ended"
        self.process.send_signal(interruption)
        status = self.process.wait(timeout=600)
        return status, self.read + self.console.read(), self.process.stderr.read()


class InterruptedRunTest(StoppedRun, TreeTest):
    """A run of 100 000 files, interrupted at several points of its walk."""

    FOLDERS, FILES_EACH = 5000, 20

    @classmethod
    def setUpClass(cls):
        cls.tree = pathlib.Path(tempfile.mkdtemp(prefix="tolvane-tree-"))
        cls.addClassCleanup(subprocess.run, ["rm", "-rf", "--", cls.tree], check=True)
        make_folders(cls.tree, cls.FOLDERS, cls.FILES_EACH)

    def run_interrupted(self, index, interruption, after_marks):
        held = HeldRun(self, [os.fsencode(self.tree), os.fsencode(index)])
        start = BANNER + WAIT
        whole_console = start + row_of_marks(self.FOLDERS)
        self.assertEqual(held.read_to(len(start) + len(MARK) * after_marks),
                         start + MARK * after_marks)
        return held.interrupt(interruption, whole_console)

    def test_interrupted_run_leaves_the_old_page_and_nothing_beside_it(self):
        cases = [  # (signal, progress marks read before it, old page, index name)
            (signal.SIGINT, 1, True, b"index.html"),
            (signal.SIGINT, 1500, True, b"index.html"),
            (signal.SIGINT, 2400, False, b"index.html"),
            (signal.SIGTERM, 1, False, b"index.html"),
            (signal.SIGTERM, 2400, True, b"index.html"),
            (signal.SIGHUP, 1500, True, b"in\x1bdex\x07.html"),
            (signal.SIGHUP, 1, False, b"index.html"),
        ]
        for number, (interruption, marks, old, name) in enumerate(cases):
            with self.subTest(signal=interruption.name, marks=marks, old_page=old, name=name):
                folder = self.root / ("pages%d" % number)
                folder.mkdir()
                index = os.path.join(os.fsencode(folder), name)
                if old:
                    with open(index, "wb") as page:
                        page.write(OLD_PAGE)
                    before = file_state(index)
                status, console, errors = self.run_interrupted(index, interruption, marks)
                if old:
                    self.assertEqual(file_state(index), before)
                self.assertEqual(os.listdir(os.fsencode(folder)), [name] if old else [])
                self.assertEqual(status, 128 + interruption)
                shown = os.fsdecode(index).replace("\x1b", "?").replace("\x07", "?")
                self.assertEqual(errors, interrupted_word(shown))
                self.assertEqual(console.rstrip(MARK), BANNER + WAIT)  # no row end: not done

    def test_killed_run_leaves_nothing_beside_the_page(self):
        # SIGKILL cannot be caught: only a file that never had a name, and a name that is
        # never held where the walk does not list it, leave nothing. Where the page lies
        # inside the source and none stood, the empty file that holds its name stays, and
        # the next run takes it as the old page.
        cases = [  # (old page, inside the source, what the folder holds after)
            (True, False, ["index.html"]),
            (False, False, []),
            (False, True, ["index.html"]),
        ]
        for number, (old, inside, after) in enumerate(cases):
            with self.subTest(old_page=old, inside=inside):
                folder = self.root / ("pages%d" % number)
                folder.mkdir()
                index = folder / "index.html"
                source = folder if inside else self.tree
                if inside:  # more marks than the console's pipe holds
                    make_folders(folder, 3000, 1)
                if old:
                    index.write_bytes(OLD_PAGE)
                    before = file_state(index)
                names = set(os.listdir(folder))
                held = HeldRun(self, [source, index])
                held.read_to(len(BANNER + WAIT + MARK))
                self.assertEqual(set(os.listdir(folder)) - names, set(after) - names, "during")
                held.process.kill()
                held.process.wait()
                self.assertEqual(set(os.listdir(folder)) - names, set(after) - names, "after")
                if old:
                    self.assertEqual(file_state(index), before)

    @unittest.skipIf(STRACE is None, "strace is not installed")
    def test_interruption_once_the_page_is_in_place_ends_as_a_completed_run(self):
        # Stopped by strace right after the rename (the signal comes before the run has
        # learnt that its page stands), or at its last write to the console, the row's end:
        # the interruption finds the run's work done, and the run ends as one that was not
        # interrupted.
        index = self.root / "index.html"
        console, log = self.root / "console", self.root / "stop.log"
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")  # LeakSanitizer shuns ptrace
        with open(console, "wb") as out:
            subprocess.run([STRACE, "-f", "-qq", "-o", log, "-e", "trace=write", "-P", console,
                            PROGRAM, self.tree, index], stdout=out, check=True, timeout=600,
                           env=env)
        last_write = log.read_text().count("write(1,")
        renames = "rename,renameat,renameat2"
        cases = [  # (where it is stopped, the options of strace that stop it there)
            ("after the rename", ["-e", "trace=" + renames,
                                  "-e", "inject=%s:signal=SIGSTOP" % renames]),
            ("at the row's end", ["-e", "trace=write", "-P", console,
                                  "-e", "inject=write:signal=SIGSTOP:when=%d" % last_write]),
        ]
        for where, stop in cases:
            with self.subTest(where):
                index.write_bytes(OLD_PAGE)
                old_inode = os.stat(index).st_ino
                with open(console, "wb") as out:
                    tracer = subprocess.Popen([STRACE, "-f", "-qq", "-o", log, *stop, PROGRAM,
                                               self.tree, index], stdout=out,
                                              stderr=subprocess.PIPE, env=env)
                    try:
                        program = self.wait_until_stopped(tracer, log)
                        self.assertNotEqual(os.stat(index).st_ino, old_inode, "not yet in place")
                        os.kill(program, signal.SIGINT)
                        os.kill(program, signal.SIGCONT)
                        status = tracer.wait(timeout=600)
                    finally:
                        end_traced(self, tracer)
                        errors = tracer.stderr.read()
                        tracer.stderr.close()
                errors = re.sub(rb"\S*strace: Requested path .*\n", b"", errors)
                self.assertEqual((status, errors), (0, b""))
                whole_console = BANNER + WAIT + row_of_marks(self.FOLDERS)
                # The row's end is written or not, as the interruption comes before or after.
                self.assertIn(console.read_bytes(), [whole_console, whole_console[:-1]])
                document = index.read_bytes()
                self.assertTrue(document.endswith(scenarios.FOOTER))
                self.assertEqual(document.count(b"<LI>"), self.FOLDERS * self.FILES_EACH)
                self.assertEqual(sorted(os.listdir(self.root)),
                                 ["console", "index.html", "stop.log"])

    def test_ignored_interruption_stays_ignored(self):
        # A run started with SIGHUP ignored (nohup) runs on through it.
        index = self.root / "index.html"
        held = HeldRun(self, [self.tree, index],
                       preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        held.read_to(len(BANNER + WAIT) + len(MARK))
        held.process.send_signal(signal.SIGHUP)
        console = held.read_to(1 << 30)
        self.assertEqual((held.process.wait(timeout=600), held.process.stderr.read()), (0, b""))
        self.assertEqual(console, BANNER + WAIT + row_of_marks(self.FOLDERS))
        document = index.read_bytes()
        self.assertTrue(document.endswith(scenarios.FOOTER))
        self.assertEqual(document.count(b"<LI>"), self.FOLDERS * self.FILES_EACH)
        self.assertEqual(os.listdir(self.root), ["index.html"])


class TwoRunsTest(StoppedRun, TreeTest):
    @unittest.skipIf(STRACE is None, "strace is not installed")
    def test_two_runs_at_once_with_no_old_page_both_succeed(self):
        # The second run finds no page, and is held by strace right after its last look;
        # the first makes the page meanwhile, so that the name the second would hold is
        # taken when it goes on. It takes the first one's page as the old page.
        source = self.root / "src"
        scenarios.build_tree(scenarios.SCENARIOS["mixed"], source)
        index = source / "index.html"
        log = self.root / "stop.log"
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")  # LeakSanitizer shuns ptrace
        looks = ["-e", "trace=newfstatat,openat", "-P", "index.html"]
        subprocess.run([STRACE, "-f", "-qq", "-o", log, *looks, PROGRAM, source, index],
                       stdout=subprocess.DEVNULL, check=True, timeout=60, env=env)
        calls = log.read_text().splitlines()
        made = next(n for n, line in enumerate(calls) if "O_EXCL" in line)
        last_look = sum("newfstatat(" in line for line in calls[:made])
        for mode, options in MODES:
            with self.subTest(mode=mode):
                index.unlink()
                second = subprocess.Popen(
                    [STRACE, "-f", "-qq", "-o", log, *looks,
                     "-e", "inject=newfstatat:signal=SIGSTOP:when=%d" % last_look, PROGRAM,
                     source, index], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    env=env, **options)
                try:
                    program = self.wait_until_stopped(second, log)
                    self.assertFalse(index.exists())
                    first = run(source, index, **options)
                    self.assertEqual((first.returncode, first.stderr), (0, b""))
                    os.kill(program, signal.SIGCONT)
                    _, errors = second.communicate(timeout=60)
                finally:
                    end_traced(self, second)
                    second.stdout.close()
                    second.stderr.close()
                errors = re.sub(rb"\S*strace: Requested path .*\n", b"", errors)
                self.assertEqual((second.returncode, errors), (0, b""))
                document = index.read_bytes()
                listed = entry_of(document, b"index.html")
                self.assertEqual(len(listed), 1)  # the first run's page, whole
                self.assertNotIn(b'<FONT SIZE="1">(0 kB)', listed[0])
                self.assertEqual(document.count(b"<LI>"),
                                 len(scenarios.SCENARIOS["mixed"].files) + 1)
                self.assertEqual([n for n in os.listdir(source) if n.startswith(".")], [])


# Run in a private mount namespace: a tmpfs as the root of a chroot, with the system's
# programs and libraries bound in, the program copied and a file to list; gives the page.
AT_THE_ROOT = r"""
root=$1 program=$2
mount -t tmpfs tolvane-root "$root"
mkdir -p "$root/usr" "$root/proc" "$root/music/Band" "$root/program"
mount --bind /usr "$root/usr"
for top in bin lib lib64; do
  if [ -L "/$top" ]; then ln -s "$(readlink "/$top")" "$root/$top"; fi
done
mount -t proc proc "$root/proc"
cp "$program" "$root/program/tolvane"
echo song > "$root/music/Band/song.txt"
chroot "$root" /program/tolvane /music /index.html > /dev/null
cat "$root/index.html"
"""


class PageAtTheRootTest(TreeTest):
    def test_page_at_the_root_links_down_from_it(self):
        # A page written at / (a container, a chroot) climbs no folder up.
        needs_root(self)
        if shutil.which("unshare") is None or shutil.which("chroot") is None:
            self.skipTest("needs unshare and chroot (util-linux, coreutils)")
        root = self.root / "root"
        root.mkdir()
        done = subprocess.run(["unshare", "-m", "--propagation", "private", "sh", "-ec",
                               AT_THE_ROOT, "sh", root, PROGRAM], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        if done.returncode != 0 and b"unshare" in done.stderr:
            self.skipTest("no private mount namespace here: %s" % done.stderr.decode().strip())
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual([entry.split(b"><FONT")[0] for entry in entries_of(done.stdout)],
                         [b'<LI><A HREF="music/Band/song.txt"'])


class FullFileSystemTest(TreeTest):
    def test_page_that_outgrows_its_file_system_leaves_the_old_one(self):
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[
            ("%03d-%s.txt" % (n, "y" * 80), b"") for n in range(600)], dirs=[]), source)
        for old in [True, False]:
            with self.subTest(old_page=old):
                small = self.mount_tmpfs("small%d" % old, "size=64k")
                index = small / "index.html"
                if old:
                    index.write_bytes(OLD_PAGE)
                    before = file_state(index)
                done = run(source, index)
                self.assertEqual((done.stdout, done.stderr), (BANNER + WAIT, report(
                    os.fspath(index), "kann nicht geschrieben werden",
                    "Kein Platz mehr auf dem Ger\u00e4t")))
                self.assertEqual(done.returncode, PAGE_FAILED)
                self.assertEqual(os.listdir(small), ["index.html"] if old else [])
                if old:
                    self.assertEqual(file_state(index), before)
                # The page's bytes were all given back: the file system holds the old page
                # alone.
                blocks = os.statvfs(small)
                self.assertEqual(blocks.f_bfree, blocks.f_blocks - (1 if old else 0))


class WithoutUnnamedFilesTest(TreeTest):
    """The page on a file system that makes no unnamed files: the new file has a hidden name
    of its own until it is put in place."""

    def mount_page_fs(self):
        if PAGE_FS is None or not os.path.exists("/dev/fuse") or os.geteuid() != 0:
            self.skipTest("FUSE needs /dev/fuse and root")
        backing, mounted = self.root / "backing", self.root / "mounted"
        backing.mkdir()
        mounted.mkdir()
        done = subprocess.run([PAGE_FS, backing, mounted], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        if done.returncode != 0:
            self.skipTest("this machine cannot mount a FUSE file system: %s"
                          % done.stdout.decode().strip())
        self.addCleanup(unmount, mounted)
        with self.assertRaises(OSError):  # what these tests are about
            os.close(os.open(mounted, os.O_TMPFILE | os.O_WRONLY, 0o644))
        return mounted

    def test_page_inside_the_source_lists_itself_and_never_its_hidden_name(self):
        mounted = self.mount_page_fs()
        source = mounted / "src"
        files = [("a.txt", b"a" * 2500), ("sub/b.txt", b"b")]
        scenarios.build_tree(scenarios.Scenario(files=files, dirs=[]), source)
        for old, (mode, options) in itertools.product([True, False], MODES):
            with self.subTest(old_page=old, mode=mode):
                index = source / "index.html"
                if old:
                    index.write_bytes(OLD_PAGE)
                elif index.exists():
                    index.unlink()
                done = run(source, index, **options)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                listed = dict(files + [("index.html", OLD_PAGE if old else b"")])
                entries = scenarios.expected_entries(
                    scenarios.Scenario(files=sorted(listed.items()), dirs=[]),
                    os.fsencode(source), b"/", lambda path: link_for(path, source),
                    fields_of=scenarios.native_fields_of)
                scenarios.check_document(index.read_bytes(), scenarios.header(GENERATOR, b""),
                                         entries)
                self.assertEqual(sorted(os.listdir(source)), ["a.txt", "index.html", "sub"])

    def test_file_named_as_the_hidden_file_in_another_folder_is_listed(self):
        # Only the run's own new file is passed over, in the page's folder: a file of the
        # same name in another folder is the user's, and is listed.
        mounted = self.mount_page_fs()
        source = mounted / "src"
        scenarios.build_tree(scenarios.Scenario(files=[("a.txt", b"a")], dirs=["sub"]), source)
        index = source / "index.html"

        def namesake():  # in the run's own process, before it starts: its name is known
            with open(source / "sub" / (".tolvane-%d-0.tmp" % os.getpid()), "wb") as out:
                out.write(b"n" * 2500)

        for mode, options in MODES:
            with self.subTest(mode):
                for stale in (source / "sub").iterdir():
                    stale.unlink()
                done = run(source, index, preexec_fn=chained(options, namesake), **{
                    key: value for key, value in options.items() if key != "preexec_fn"})
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                [name] = os.listdir(source / "sub")
                document = index.read_bytes()
                self.assertIn(b"sub/" + os.fsencode(name), document)
                self.assertEqual(document.count(b"<LI>"), 3)  # a.txt, it, and the page

    def test_interrupted_run_leaves_no_hidden_file(self):
        mounted = self.mount_page_fs()
        folders = 3000
        make_folders(self.root / "backing" / "src", folders, 1)
        index = mounted / "index.html"
        index.write_bytes(OLD_PAGE)
        before = file_state(index)
        held = HeldRun(self, [mounted / "src", index])
        start = BANNER + WAIT
        held.read_to(len(start) + len(MARK))
        status, _, errors = held.interrupt(signal.SIGINT, start + row_of_marks(folders))
        self.assertEqual(file_state(index), before)
        self.assertEqual(sorted(os.listdir(mounted)), ["index.html", "src"])
        self.assertEqual((status, errors), (128 + signal.SIGINT, interrupted_word(str(index))))

    def test_hidden_file_of_a_killed_run_is_removed_by_the_next(self):
        mounted = self.mount_page_fs()
        folders = 3000
        make_folders(self.root / "backing" / "src", folders, 1)
        source, index = mounted / "src", mounted / "src" / "index.html"
        index.write_bytes(OLD_PAGE)
        held = HeldRun(self, [source, index])
        held.read_to(len(BANNER + WAIT + MARK))
        held.process.kill()
        held.process.wait()
        left = [name for name in os.listdir(source) if name.startswith(".tolvane-")]
        self.assertEqual(len(left), 1)  # what SIGKILL leaves where no file is unnamed
        document = self.index(source, index_name="mounted/src/index.html")[0]
        self.assertEqual(document.count(b"<LI>"), folders + 1)
        self.assertEqual(entry_of(document, left[0].encode()), [])
        self.assertNotIn(left[0], os.listdir(source))

    def test_file_at_the_hidden_name_is_never_written_or_removed(self):
        # A file that stands where the run would make its new one: somebody else's, or one
        # a run that goes on holds. It stays as it was, and the page is the document alone.
        needs_root(self)
        mounted = self.mount_page_fs()
        source = self.root / "src"
        scenarios.build_tree(scenarios.SCENARIOS["mixed"], source)
        expected = self.index(source, index_name="mounted/expected.html")[0]
        stale = b"<stale>" * 20000
        index = mounted / "index.html"

        def standing_file(locked):
            def make():  # in the run's own process, before it starts: its name is known
                # The lock where the run sees the file; the owner where root may set it.
                folder = mounted if locked else self.root / "backing"
                path = folder / (".tolvane-%d-0.tmp" % os.getpid())
                fd = os.open(path, os.O_CREAT | os.O_EXCL | os.O_RDWR, 0o644)
                os.write(fd, stale)
                if locked:  # held by a descriptor the run inherits and never uses
                    fcntl.flock(fd, fcntl.LOCK_EX)
                    os.set_inheritable(fd, True)
                else:
                    os.fchown(fd, NOBODY, NOBODY)
                    os.close(fd)
            return make

        for owner, locked in [("nobody", False), ("this user, locked", True)]:
            with self.subTest(owner):
                for old in [True, False]:
                    if old:
                        index.write_bytes(OLD_PAGE)
                    elif index.exists():
                        index.unlink()
                    done = run(source, index, preexec_fn=standing_file(locked), close_fds=False)
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertEqual(index.read_bytes(), expected)
                    standing = [n for n in os.listdir(mounted) if n.startswith(".tolvane-")]
                    self.assertEqual(len(standing), 1)
                    self.assertEqual((mounted / standing[0]).read_bytes(), stale)
                    (mounted / standing[0]).unlink()


class IndexPathTest(TreeTest):
    def setUp(self):
        super().setUp()
        self.source = self.root / "src"
        scenarios.build_tree(scenarios.SCENARIOS["mixed"], self.source)
        (self.root / "pages").mkdir()
        (self.root / "elsewhere").mkdir()
        self.source_names = set(os.listdir(self.source))

    def test_link_at_the_index_path_is_kept_and_its_page_replaced(self):
        index = self.root / "pages" / "index.html"
        expected = self.index(self.source, index_name="pages/index.html")[0]
        index.unlink()
        cases = [  # (links from the index path on, each as its target text; the page's name)
            (["../elsewhere/page.html"], "page.html"),
            ([os.fspath(self.root / "pages" / "hop.html"), "../elsewhere/page.html"],
             "page.html"),
            (["../elsewhere/new.html"], None),  # dangling: the page is made there
        ]
        for links, page in cases:
            with self.subTest(links=links):
                page_path = self.root / "elsewhere" / (page or "new.html")
                if page:
                    page_path.write_bytes(OLD_PAGE)
                chain = [index] + [self.root / "pages" / "hop.html"][:len(links) - 1]
                for link, target in zip(chain, links):
                    link.symlink_to(target)
                self.assertEqual(self.index(self.source, index_name="pages/index.html")[0],
                                 expected)
                self.assertEqual([os.readlink(link) for link in chain], links)
                self.assertEqual(page_path.read_bytes(), expected)
                self.assertEqual(sorted(os.listdir(self.root / "elsewhere")), [page_path.name])
                for link in chain:
                    link.unlink()
                page_path.unlink()

    def test_mode_of_the_old_page_is_kept_and_a_new_one_follows_the_umask(self):
        index = self.root / "pages" / "index.html"
        cases = [(0o604, 0o022, 0o604), (0o640, 0o077, 0o640), (None, 0o022, 0o644),
                 (None, 0o077, 0o600), (0o2755, 0o022, 0o2755), (0o4644, 0o077, 0o4644),
                 (0o1604, 0o022, 0o1604)]  # (old page's mode, umask, the page's mode)
        for old_mode, umask, mode in cases:
            with self.subTest(old_mode=old_mode, umask=umask):
                if old_mode is not None:
                    index.write_bytes(OLD_PAGE)
                    index.chmod(old_mode)
                done = run(self.source, index, preexec_fn=lambda: os.umask(umask))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(stat.S_IMODE(index.stat().st_mode), mode)
                index.unlink()

    def test_owner_group_and_acl_of_the_old_page_are_kept(self):
        # As an in-place write keeps them. Run as root, the owner is kept; run as nobody,
        # neither owner nor group can be, the new group gets nothing, and what the ACL gave
        # others stays; standard error says what was not kept.
        needs_root(self)
        if shutil.which("setfacl") is None:
            self.skipTest("setfacl (Debian's acl) is not installed")
        pages = self.root / "pages"
        pages.chmod(0o777)
        index = pages / "index.html"
        nobody = dict(program=program_for_anyone(self.root), preexec_fn=as_nobody)
        nobody_acl = "u::rw-,u:%d:rw-,g::r--,g:0:rw-,m::rw-,o::---" % NOBODY
        shown = os.fspath(index)
        cases = [  # (the old page's owner, mode, ACL; how it runs; the page's owner, mode, ACL
                   #  (the entries of getfacl), what standard error says)
            ((NOBODY, NOBODY), 0o640, None, {}, ((NOBODY, NOBODY), 0o640, None), b""),
            ((NOBODY, 0), 0o660, "u::rw-,u:1:rw-,g::r--,m::rw-,o::---", {},
             ((NOBODY, 0), 0o660, "u::rw-,u:1:rw-,g::r--,m::rw-,o::---"), b""),
            ((0, 0), 0o666, None, nobody, ((NOBODY, NOBODY), 0o606, None), None),
            ((0, 0), 0o660, nobody_acl, nobody,
             ((NOBODY, NOBODY), 0o660, "u::rw-,u:%d:rw-,g::---,g:0:rw-,m::rw-,o::---" % NOBODY),
             None),
        ]
        for owner, mode, acl, options, (new_owner, new_mode, new_acl), errors in cases:
            with self.subTest(owner=owner, mode=oct(mode), acl=acl, nobody=bool(options)):
                self.addCleanup(lambda: index.unlink(missing_ok=True))
                index.unlink(missing_ok=True)
                index.write_bytes(OLD_PAGE)
                os.chown(index, *owner)
                index.chmod(mode)
                if acl:
                    subprocess.run(["setfacl", "--set", acl, index], check=True)
                done = run(self.source, index, **options)
                self.assertEqual(done.returncode, 0, done.stderr)
                if errors is None:  # neither owner nor group kept
                    errors = (page_warning(shown, "beh\u00e4lt ihren Eigent\u00fcmer nicht",
                                           "Operation nicht erlaubt") +
                              page_warning(shown, "beh\u00e4lt ihre Gruppe nicht, die neue "
                                           "erh\u00e4lt keine Rechte", "Operation nicht erlaubt"))
                self.assertEqual(done.stderr, errors)
                status = index.stat()
                self.assertEqual((status.st_uid, status.st_gid), new_owner)
                self.assertEqual(stat.S_IMODE(status.st_mode), new_mode)
                listed = subprocess.run(["getfacl", "-cpn", "--", index], check=True,
                                        stdout=subprocess.PIPE, text=True).stdout
                entries = ",".join(line.split("\t")[0] for line in listed.split())
                for tag in ["user", "group", "mask", "other"]:
                    entries = entries.replace(tag + ":", tag[0] + ":")
                if new_acl is None:
                    self.assertNotIn(ACCESS_ACL, os.listxattr(index))
                else:
                    self.assertEqual(entries, new_acl)

    def test_page_the_folder_will_not_replace_is_written_in_place(self):
        # Where the folder takes no new file, or lets none take the page's place, a page
        # that may be written is written over, as an editor would; standard error says that
        # an interruption would leave it incomplete. Checked before the walk, not after it.
        needs_root(self)
        pages = self.root / "pages"
        index = pages / "index.html"
        nobody = dict(program=program_for_anyone(self.root), preexec_fn=as_nobody)
        expected = self.index(self.source, index_name="elsewhere/index.html")[0]

        def append_only(on):
            done = subprocess.run(["chattr", "+a" if on else "-a", pages],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if done.returncode != 0:
                self.skipTest("chattr: %s" % done.stdout.decode().strip())
            if on:
                self.addCleanup(append_only, False)

        cases = [  # (how the folder refuses, the old page, its mode, the folder's, how it runs,
                   #  the reason)
            ("no right to write it", True, 0o666, 0o755, nobody, "Zugriff verweigert"),
            ("append-only", True, 0o644, 0o755, {}, "Operation nicht erlaubt"),
            ("append-only, no page yet", False, None, 0o755, {}, "Operation nicht erlaubt"),
            ("sticky, somebody else's page", True, 0o666, 0o1777, nobody,
             "Operation nicht erlaubt"),
        ]
        for refusal, old, mode, folder_mode, options, reason in cases:
            with self.subTest(refusal):
                if old:
                    index.write_bytes(OLD_PAGE)
                    index.chmod(mode)
                    before = os.stat(index)
                pages.chmod(folder_mode)
                if refusal.startswith("append-only"):
                    append_only(True)
                done = run(self.source, index, **options)
                self.assertEqual((done.returncode, done.stderr),
                                 (0, page_warning(os.fspath(index), IN_PLACE, reason)))
                self.assertEqual(index.read_bytes(), expected)
                self.assertEqual(os.listdir(pages), ["index.html"])
                if old:
                    self.assertEqual((os.stat(index).st_ino, os.stat(index).st_mode),
                                     (before.st_ino, before.st_mode))
                if refusal.startswith("append-only"):
                    append_only(False)
                pages.chmod(0o755)
                index.unlink()

    def test_link_of_somebody_else_in_a_sticky_folder_is_not_followed(self):
        # In a folder everyone may write, with the sticky bit (/tmp), a link is followed only
        # where it is the user's or the folder owner's, as the kernel's protected_symlinks
        # has it: another user's link never leads the run to a file of the user's.
        needs_root(self)
        shared = self.root / "shared"
        shared.mkdir()
        target = self.root / "elsewhere" / "target.html"
        expected = self.index(self.source, index_name="shared/expected.html")[0]
        cases = [  # (the folder's mode, the link's owner, followed)
            (0o1777, NOBODY, False),
            (0o1777, 0, True),
            (0o777, NOBODY, True),
        ]
        for mode, owner, followed in cases:
            with self.subTest(mode=oct(mode), owner=owner):
                shared.chmod(mode)
                target.write_bytes(OLD_PAGE)
                link = shared / "index.html"
                link.symlink_to(target)
                os.lchown(link, owner, owner)
                done = run(self.source, link)
                if followed:
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertEqual(target.read_bytes(), expected)
                    self.assertTrue(link.is_symlink())
                else:
                    self.assertEqual(done.stderr, report(
                        os.fspath(link), "kann nicht angelegt werden", "Zugriff verweigert"))
                    self.assertEqual(done.returncode, PAGE_FAILED)
                    self.assertEqual(target.read_bytes(), OLD_PAGE)
                self.assertEqual(sorted(os.listdir(shared)), ["expected.html", "index.html"])
                link.unlink()

    @unittest.skipIf(STRACE is None, "strace is not installed")
    def test_page_is_synced_before_its_rename(self):
        # A power loss cannot be staged here; the order of the calls is what makes the
        # page survive one: its bytes on the disk before its name leads to them.
        index = self.root / "pages" / "index.html"
        log = self.root / "calls.log"
        for old in [True, False]:
            with self.subTest(old_page=old):
                if old:
                    index.write_bytes(OLD_PAGE)
                env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
                subprocess.run([STRACE, "-f", "-qq", "-o", log, "-e",
                                "trace=fsync,fdatasync,rename,renameat,renameat2", PROGRAM,
                                self.source, index], stdout=subprocess.DEVNULL, check=True,
                               timeout=60, env=env)
                calls = [line.split(None, 1)[1].split("(")[0]
                         for line in log.read_text().splitlines()]
                self.assertEqual(calls, ["fsync", "renameat"])
                index.unlink()

    def test_page_inside_the_source_is_listed_once_under_its_own_name(self):
        cases = [(OLD_PAGE, b"(3 kB)"), (None, b"(0 kB)")]  # (what stood there, size shown)
        for old, size in cases:
            with self.subTest(old_page=old is not None):
                index = self.source / "index.html"
                if old is not None:
                    index.write_bytes(old)
                document = self.index(self.source, index_name="src/index.html")[0]
                listed = entry_of(document, b"index.html")
                self.assertEqual(len(listed), 1)
                self.assertIn(b'<FONT SIZE="1">' + size, listed[0])
                self.assertEqual(document.count(b"<LI>"),
                                 len(scenarios.SCENARIOS["mixed"].files) + 1)
                self.assertEqual(set(os.listdir(self.source)), self.source_names | {"index.html"})
                index.unlink()

    def test_anything_but_a_regular_file_is_refused_at_once(self):
        pages = self.root / "pages"
        os.mkfifo(pages / "fifo")
        (pages / "folder").mkdir()
        not_regular = "Keine regul\u00e4re Datei"
        (pages / "a.html").symlink_to("b.html")  # a loop: it ends at once, not never
        (pages / "b.html").symlink_to("a.html")
        loop = "Zu viele Ebenen von symbolischen Links"
        cases = [("fifo", not_regular), ("folder", "Ist ein Verzeichnis"), ("a.html", loop)]
        if os.geteuid() == 0:  # a null device of the test's own, reached through a link
            os.mknod(pages / "null", 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            (pages / "device").symlink_to("null")
            cases += [("null", not_regular), ("device", not_regular)]
        for name, reason in cases:
            with self.subTest(name):
                done = run(self.source, pages / name, timeout=60)
                self.assertEqual((done.stdout, done.stderr), (BANNER + WAIT, report(
                    os.fspath(pages / name), "kann nicht angelegt werden", reason)))
                self.assertEqual(done.returncode, PAGE_FAILED)
        self.assertEqual(sorted(os.listdir(pages)),
                         sorted([name for name, _ in cases] + ["b.html"]))
        self.assertTrue(stat.S_ISFIFO(os.lstat(pages / "fifo").st_mode))
        if os.geteuid() == 0:
            self.assertTrue(stat.S_ISCHR(os.lstat(pages / "null").st_mode))
        self.assertEqual(os.listdir(pages / "folder"), [])


if __name__ == "__main__":
    unittest.main()
