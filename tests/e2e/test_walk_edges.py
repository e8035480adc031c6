"""The walk at its edges, in every way of walking: names longer than the disk file systems
allow, links into the program's own descriptors, FIFOs put where an MP3 was, files under
another process's lease, folders that cannot be listed, slow storage and the kernel threads
it calls up, and the workers it calls up."""

import itertools
import os
import re
import resource
import subprocess
import sys
import time
import unittest

import fuse_tree
from native import (INCOMPLETE, PROGRAM, TAGS_NOT_READ, TreeTest, as_nobody, entries_of,
                    left_out, link_for, not_stated, program_for_anyone, scenarios, summed_up,
                    tags_not_read)
from walk_checks import (EXCHANGER, HeldAtLastMark, OpenWatch, file_entry, header, index_in_mode,
                         one_by_one_page, threads_of_the_walk_alone)
from walk_modes import MODES, WORKERS


def tagged(n, size=3000):
    return scenarios.mp3(size, scenarios.tag(b"Titel %d" % n, b"Interpret %d" % n, b"Album"))


def long_name(n, size, ending=b".mp3"):
    """A name of exactly `size` bytes."""
    start = b"%04d-" % n
    return start + b"n" * (size - len(start) - len(ending)) + ending


class FuseTreeTest(TreeTest):
    def mount(self, files, **delays):
        """The tree `files` ({path: content}) on the tests' own file system; gives its
        root and the entries a page beside it in "out" lists."""
        root = fuse_tree.mount(self, self.root / "fs", files, **delays)
        (self.root / "out").mkdir()
        expected = [file_entry(root + b"/" + path, content, self.root / "out", link_for)
                    for path, content in files.items()]
        return root, expected

    def check_every_mode(self, source, expected):
        for n, (mode, options) in enumerate(MODES):
            with self.subTest(mode):
                index = self.root / "out" / ("%d.html" % n)
                done = index_in_mode(source, index, options)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                scenarios.check_document(index.read_bytes(), header(), expected)

    def test_names_longer_than_a_disk_file_system_allows(self):
        """Names of 256, 300 and 1 024 bytes, files and folders, many of them MP3 files
        with tags read together: every entry and every tag is listed."""
        files = {}
        for n in range(40):
            files[long_name(n, 256)] = tagged(n)
            files[long_name(n, 300)] = tagged(100 + n)
        folder = long_name(0, 300, b"")
        for n in range(40):
            files[folder + b"/" + long_name(n, 1024)] = tagged(200 + n, 200 + n)
        files[folder + b"/" + long_name(99, 1024, b".txt")] = b"text"
        files[b"short.mp3"] = tagged(300)
        source, expected = self.mount(files)
        self.check_every_mode(source, expected)

    def test_slow_storage_reads_every_trailer_before_its_folder_is_shown(self):
        """Reads that take their time: a folder is shown only with all its trailers in, so
        that every tag is listed in every way of walking."""
        files = {b"d%d/%02d.mp3" % (folder, n): tagged(folder * 100 + n)
                 for folder in range(4) for n in range(40)}
        files.update({b"d1/deeper/%02d.mp3" % n: tagged(900 + n) for n in range(10)})
        source, expected = self.mount(files, read_delay_ms=20)
        self.check_every_mode(source, expected)

    def test_slow_opens_call_up_few_kernel_threads(self):
        """Opens of 50 ms each, with many workers: the threads the kernel starts to carry
        out the program's requests stay few, whatever the number of requests waiting."""
        files = {b"d%02d/%02d.mp3" % (folder, n): tagged(folder * 100 + n)
                 for folder in range(20) for n in range(40)}
        source, expected = self.mount(files, open_delay_ms=50)
        index = self.root / "out" / "index.html"
        env = dict(os.environ, **{WORKERS: "16"})
        most = self.most_threads([PROGRAM, source, index], kernel_thread, env=env)
        scenarios.check_document(index.read_bytes(), header(), expected)
        # The walk's ring and a ring for each worker.
        rings = 16 + 1
        self.assertLessEqual(most, rings * KERNEL_THREADS_A_RING)

    def test_slow_storage_calls_up_more_workers(self):
        """Folders slow to open, on one processor: the four workers started at first keep
        waiting, and more are started, so that more requests are out, but never more than
        the descriptors allow (five under a limit of 256) nor than the most (32); unless
        the count of workers is given. Counted while the run is held at its last mark."""
        folders = 1000
        files = {b"d%03d/0.mp3" % folder: tagged(folder) for folder in range(folders)}
        source, expected = self.mount(files, open_delay_ms=5)
        one = min(os.sched_getaffinity(0))
        index = self.root / "out" / "index.html"

        def threads(env, descriptors):
            def start():
                os.sched_setaffinity(0, {one})
                resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, descriptors))

            with HeldAtLastMark(self, [PROGRAM, source, index], folders, env=env,
                                preexec_fn=start) as held:
                count = held.threads()
                self.assertEqual(held.release(), (0, b""))
            scenarios.check_document(index.read_bytes(), header(), expected)
            return count

        alone = threads_of_the_walk_alone(self)
        given = threads(dict(os.environ, **{WORKERS: "4"}), 4096) - alone
        with self.subTest("given"):
            self.assertEqual(given, 4)
        for descriptors, most in [(256, 5), (4096, 32)]:
            with self.subTest(descriptors=descriptors):
                chosen = threads(os.environ, descriptors) - alone
                self.assertGreater(chosen, given)
                self.assertLessEqual(chosen, most)

    def most_threads(self, command, counted, **options):
        """The most threads of the program that ran at once, of those whose names `counted`
        takes, in a run of `command`."""
        program = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   **options)
        most = 0
        try:
            while program.poll() is None:
                most = max(most, sum(map(counted, self.names_of_threads(program.pid))))
                time.sleep(0.005)
            self.assertEqual((program.returncode, program.stderr.read()), (0, b""))
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
            program.stderr.close()
        return most

    def names_of_threads(self, pid):
        """The names of the program's threads now; none once it has ended."""
        names = []
        try:
            tasks = os.listdir("/proc/%d/task" % pid)
        except OSError:
            return names
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/comm" % (pid, task)) as comm:
                    names.append(comm.read())
            except OSError:
                pass  # the thread ended meanwhile
        return names


def kernel_thread(name):
    """A thread the kernel started to carry out the program's requests."""
    return name.startswith("iou-wrk-")


# What the program lets the kernel start for each of its rings at most: workers for
# requests on files and for the others.
KERNEL_THREADS_A_RING = 2 * 4


class PageInsideTheSourceTest(TreeTest):
    def test_run_never_lists_its_own_new_file(self):
        """The page inside its source, on the tests' file system without unnamed files: the
        page is listed under its own name (empty where none stood yet), never the file the
        run writes it into, which has a hidden name of its own until it is put in place.
        Without use_ino every listing gives one made-up inode number, so that the file is
        known by its name in its folder; on a disk file system it has no name at all."""
        places = [("the test's folder", None), ("FUSE", ()),
                  ("FUSE without use_ino", ("inodes_made_up",))]
        for place, options in places:
            base = self.root / place
            base.mkdir()
            if options is not None:
                backing = self.root / (place + " backing")
                backing.mkdir()
                fuse_tree.mount_page_fs(self, backing, base, options)
            source = base / "src"
            scenarios.build_tree(scenarios.Scenario(files=[
                ("a.txt", b"a" * 2500), ("sub/b.txt", b"b")], dirs=[]), source)
            index = source / "index.html"
            for old_page, (mode, run_options) in itertools.product([True, False], MODES):
                with self.subTest(place, old_page=old_page, mode=mode):
                    if old_page:
                        index.write_bytes(b"old page " * 300)
                    elif index.exists():
                        index.unlink()
                    done = index_in_mode(source, index, run_options)
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    links = re.findall(rb'<LI><A HREF="([^"]*)"', index.read_bytes())
                    self.assertEqual(sorted(links), [b"a.txt", b"index.html", b"sub/b.txt"])
                    self.assertEqual(sorted(os.listdir(source)), ["a.txt", "index.html", "sub"])


class ProgramDescriptorsTest(TreeTest):
    def test_links_into_the_programs_own_descriptors(self):
        """Links to /proc/self/fd/N would lead to whatever the program holds open at that
        moment: none is followed, each is named as shown without its size, whether its
        descriptor is open or not, and the page is the same in every way of walking."""
        source = self.root / "src"
        source.mkdir()
        links = [source / ("l%02d" % n) for n in range(28)]
        for n, link in enumerate(links):
            os.symlink("/proc/self/fd/%d" % n, link)
        (source / "z.txt").write_bytes(b"z" * 2000)
        (self.root / "out").mkdir()
        pages = []
        for n, (mode, options) in enumerate(MODES):
            with self.subTest(mode):
                index = self.root / "out" / ("%d.html" % n)
                done = index_in_mode(source, index, options)
                self.assertEqual(not_stated(done.stderr), [
                    (os.fsencode(link), "Operation nicht erlaubt") for link in links])
                self.assertEqual(done.returncode, INCOMPLETE)
                pages.append(index.read_bytes())
                self.assertEqual(len(entries_of(pages[-1])), 29)
                self.assertEqual(pages[-1], pages[0])


class ClosedFolderTest(TreeTest):
    def test_folder_that_cannot_be_listed_is_named_once(self):
        """A folder without the right to list it: named once on standard error with the
        reason, its entries left out, everything else listed, and the run ends well."""
        source = self.root / "src"
        files = {b"a/%d.txt" % n: b"a" * n for n in range(5)}
        files.update({b"a/b/%d.mp3" % n: tagged(n) for n in range(5)})
        files.update({b"z%d.mp3" % n: tagged(10 + n) for n in range(5)})
        hidden = {b"zu/%d.mp3" % n: tagged(20 + n) for n in range(5)}
        hidden[b"zu/inner/x.txt"] = b"x"
        for path, content in {**files, **hidden}.items():
            (source / os.fsdecode(path)).parent.mkdir(parents=True, exist_ok=True)
            (source / os.fsdecode(path)).write_bytes(content)
        os.chmod(source / "zu", 0o300)  # may be entered, not listed
        out = self.root / "out"
        out.mkdir(mode=0o777)
        os.chmod(out, 0o777)
        expected = [file_entry(os.fsencode(source) + b"/" + path, content, out, link_for)
                    for path, content in files.items()]
        for n, (mode, options) in enumerate(MODES):
            with self.subTest(mode):
                program = program_for_anyone(self.root)
                preexec = options.get("preexec_fn")

                def start():
                    if preexec is not None:
                        preexec()
                    as_nobody()

                done = index_in_mode(source, out / ("%d.html" % n),
                                     dict(options, preexec_fn=start), program=program,
                                     cwd=self.root)
                self.assertEqual(done.returncode, INCOMPLETE, done.stderr)
                named = left_out(done.stderr)
                self.assertEqual(len(named), 1, done.stderr)
                path, reason = named[0]
                self.assertEqual(os.path.normpath(os.path.join(os.fsencode(self.root), path)),
                                 os.fsencode(source / "zu"))
                self.assertEqual(reason, "Zugriff verweigert")
                self.assertEqual(summed_up(done.stderr)[0].count(b"\n"), 1)
                self.assertNotIn(b"WARNUNG", done.stdout)
                scenarios.check_document((out / ("%d.html" % n)).read_bytes(), header(),
                                         expected)


LEASE_HOLDER = """import fcntl, os, signal, sys
signal.signal(signal.SIGIO, signal.SIG_IGN)  # the kernel's word that someone wants the file
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.fcntl(fd, fcntl.F_SETLEASE, fcntl.F_WRLCK)
print("held", flush=True)
sys.stdin.read()"""

# Far below the 45 s the kernel lets a lease holder take: a run that waits for the holder
# has not ended by then. A bound of correctness, not of speed.
LEASE_BOUND_S = 20


class FileOfAnotherProcessTest(TreeTest):
    def test_file_under_a_write_lease_holds_up_no_run(self):
        """An MP3 file that another process holds a write lease on: the run does not wait
        for that process to let go, in any way of walking, and lists the file."""
        if os.geteuid() != 0:
            self.skipTest("a lease on a file of another owner needs root")
        files = {"%02d.mp3" % n: tagged(n) for n in range(30)}
        files["m/leased.mp3"] = tagged(99)
        for n, (mode, options) in enumerate(MODES):
            with self.subTest(mode):
                source = self.root / str(n) / "src"  # a lease broken once stays so
                scenarios.build_tree(scenarios.Scenario(files=list(files.items()), dirs=[]),
                                     source)
                whole = entries_of(one_by_one_page(self, source, source.parent / "whole.html"))
                holder = subprocess.Popen([sys.executable, "-c", LEASE_HOLDER,
                                           source / "m" / "leased.mp3"],
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                try:
                    self.assertEqual(holder.stdout.readline(), b"held\n")
                    start = time.monotonic()
                    done = index_in_mode(source, source.parent / "index.html", options,
                                         timeout=LEASE_BOUND_S)
                    took = time.monotonic() - start
                finally:
                    holder.kill()
                    holder.wait()
                    holder.stdin.close()
                    holder.stdout.close()
                self.assertLess(took, LEASE_BOUND_S)
                entries = entries_of((source.parent / "index.html").read_bytes())
                # The leased file with its size; its tag only if the holder let it be read,
                # and where it did not, the file is named and the status says so.
                untagged = file_entry(b"src/m/leased.mp3", b"\0" * len(files["m/leased.mp3"]),
                                      b".", lambda path, _: path)
                self.assertEqual([e for e in entries if b"leased" not in e],
                                 [e for e in whole if b"leased" not in e])
                leased = [e for e in entries if b"leased" in e]
                self.assertIn(leased, [[e for e in whole if b"leased" in e], [untagged]])
                if leased == [untagged]:
                    self.assertEqual(done.returncode, INCOMPLETE)
                    self.assertEqual([path for path, _ in tags_not_read(done.stderr)],
                                     [os.fsencode(source / "m" / "leased.mp3")])
                else:
                    self.assertEqual((done.returncode, done.stderr), (0, b""))


NOT_A_FILE = "Keine regul\u00e4re Datei"


class FifoInPlaceOfAFileTest(TreeTest):
    def test_fifo_swapped_in_between_listing_and_open_is_never_opened(self):
        """MP3 files whose names swap with FIFOs all the time, every second FIFO holding a
        byte, the others without a writer: whatever a name is when the walk lists it, a
        FIFO may see a reader come and go, but is never read, and no run blocks."""
        source = self.root / "src"
        pairs = []
        for folder in range(4):
            for n in range(25):
                mp3 = source / ("d%d" % folder) / ("%02d.mp3" % n)
                mp3.parent.mkdir(parents=True, exist_ok=True)
                mp3.write_bytes(tagged(n))
                fifo = mp3.with_name("%02d.fifo.mp3" % n)
                os.mkfifo(fifo)
                pairs += [mp3, fifo]
        holders = [os.open(fifo, os.O_RDWR | os.O_NONBLOCK) for fifo in pairs[1::4]]
        self.addCleanup(lambda: [os.close(fd) for fd in holders])
        for fd in holders:
            os.write(fd, b"x")
        watches = [OpenWatch(fifo, reads=True) for fifo in pairs[1::2]]
        self.addCleanup(lambda: [watch.close() for watch in watches])
        swapper = subprocess.Popen([sys.executable, "-c", EXCHANGER, *map(str, pairs)],
                                   stdout=subprocess.PIPE)
        try:
            self.assertEqual(swapper.stdout.readline(), b"swapping\n")
            for n, (mode, options) in enumerate(MODES * 3):
                with self.subTest(mode, run=n):
                    done = index_in_mode(source, self.root / "index.html", options,
                                         timeout=60)
                    # A name found a FIFO when it is opened is named as a file whose tags
                    # are missing, and the status says so.
                    named = tags_not_read(done.stderr)
                    self.assertEqual(TAGS_NOT_READ.sub(b"", summed_up(done.stderr)[0]), b"")
                    self.assertEqual({reason for _, reason in named} - {NOT_A_FILE}, set())
                    self.assertEqual(done.returncode, INCOMPLETE if named else 0)
                    self.assertEqual(sum(watch.count() for watch in watches), 0)
        finally:
            swapper.kill()
            swapper.wait()
            swapper.stdout.close()


if __name__ == "__main__":
    unittest.main()
