"""The walk within the limits a user or the system sets: few descriptors, little memory,
trees as deep and folders as big as the file system allows, a console that does not take
what the program writes. A run lists every entry, or names on standard error the folders it
left out, or fails with a report: never a page with entries silently missing, never a crash.
Its memory stays within 4 MiB, 64 bytes an entry of the largest folder and a little a level
over a tiny tree's."""

import itertools
import math
import os
import re
import resource
import shutil
import signal
import subprocess
import time
import unittest

from busy_machine import busy_machine
from page_cache import FINCORE, cached_pages, drop_from_cache
from native import (INCOMPLETE, MARK, PROGRAM, TreeTest, entries_of, link_for, scenarios,
                    summed_up)
from strace_runs import STRACE, StoppedRun
from walk_checks import (ONE_BY_ONE, HeldAtLastMark, check_failure_reported,
                         check_whole_or_named, file_entry, header, index_in_mode,
                         one_by_one_page, page_in_mode, threads_of_the_walk_alone)
from walk_modes import (HIDE_PROC, MODES, UNSHARE, few_descriptors, with_workers,
                        without_leak_checks)

# The tags' bytes, beside the scenarios on the path native.py sets.
from id3_tags import frame, tag, utf8  # noqa: E402

PLAIN = os.environ.get("TOLVANE_PLAIN")
SIXTEEN_WORKERS = with_workers(16)
WITH_A_RING = [(mode, options) for mode, options in MODES if mode != "one by one"]
# A run that gets stuck or grows quadratic takes far more than this many times the processor
# time of the walk one by one over the same tree, measured in the same test. Processor
# time, not time on the clock: what else the machine does changes it little.
SLOWER_THAN_ONE_BY_ONE = 10


def limit(kind, value):
    def apply():
        resource.setrlimit(kind, (value, value))
    return apply


def make_folders(folder, names):
    """Folders of the `names` below `folder`, made through its descriptor."""
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for name in names:
            os.mkdir(name, dir_fd=fd)
    finally:
        os.close(fd)


def make_chain(folder, levels, name, every=None, content=b"f"):
    """`levels` folders each in the one before, below `folder`, all called `name`; a file
    "level.txt" at every `every`-th level and "bottom.txt" in the last. Gives the paths
    of those files below `folder`."""
    files = []
    fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    path = b""
    try:
        for level in range(1, levels + 1):
            os.mkdir(name, dir_fd=fd)
            inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = inner
            path += name + b"/"
            last = level == levels
            if last or (every and level % every == 0):
                file_name = b"bottom.txt" if last else b"level.txt"
                with open(os.open(file_name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd),
                          "wb") as out:
                    out.write(content)
                files.append(path + file_name)
    finally:
        os.close(fd)
    return files


def run_in_group(command, timeout, **options):
    """Runs `command` in a process group of its own, all of which ends when it takes longer
    than `timeout`: a program traced by strace would outlive strace."""
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               start_new_session=True, **options)
    try:
        _, stderr = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        raise
    return subprocess.CompletedProcess(command, process.returncode, None, stderr)


def timed(call):
    """What `call` gives, and the processor time its child processes took meanwhile."""
    def children():
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        return usage.ru_utime + usage.ru_stime

    start = children()
    result = call()
    return result, children() - start


def within_processor_time(options, seconds):
    """`options` of subprocess.run, the run ended by the kernel (SIGXCPU) once it has taken
    `seconds` of processor time: a bound no load on the machine makes it reach sooner."""
    earlier = options.get("preexec_fn")
    bound = max(2, math.ceil(seconds))

    def apply():
        if earlier is not None:
            earlier()
        resource.setrlimit(resource.RLIMIT_CPU, (bound, bound + 1))

    return dict(options, preexec_fn=apply)


def check_within_processor_time(test, returncode, took):
    if returncode in (-signal.SIGXCPU, -signal.SIGKILL):
        test.fail("not done in %d times the %.2f s of processor time one by one"
                  % (SLOWER_THAN_ONE_BY_ONE, took))


class DescriptorsShortTest(TreeTest):
    def make_tree(self):
        source = self.root / "src"
        files = [("%d/%02d/%03d-%s.txt" % (top, sub, n, "d" * 30), b"x" * n)
                 for top in range(10) for sub in range(11) for n in range(100)]
        files += [("%d/%02d.mp3" % (top, n), scenarios.mp3(400, scenarios.tag(
            b"T%d" % n, b"A", b"B"))) for top in range(10) for n in range(20)]
        # Deeper than the walk keeps open: it needs a descriptor for each of its levels.
        files += [("tief/" + "ebene/" * level + "%d.txt" % n, b"t") for level in range(12)
                  for n in range(5)]
        scenarios.build_tree(scenarios.Scenario(files=files, dirs=[]), source)
        (self.root / "out").mkdir()
        whole = entries_of(one_by_one_page(self, source, self.root / "out" / "whole.html"))
        self.assertEqual(len(whole), len(files))
        return source, whole

    def test_few_descriptors_free(self):
        """Descriptor limits that leave the program few or none to spare, some of them
        taken by descriptors it inherited: every entry is listed, or the folders left out
        are named."""
        source, whole = self.make_tree()
        cases = [  # (limit, descriptors inherited, workers)
            (256, 236, 16), (256, 236, None), (256, 250, 16), (64, 50, 16),
            (12, 0, 16), (10, 0, 16), (12, 0, None), (10, 0, None), (16, 0, 2),
        ]
        for n, (most, inherited, workers) in enumerate(cases):
            with self.subTest(limit=most, inherited=inherited, workers=workers):
                held = [os.open("/dev/null", os.O_RDONLY) for _ in range(inherited)]
                try:
                    options = dict(with_workers(workers) if workers else {},
                                   preexec_fn=limit(resource.RLIMIT_NOFILE, most),
                                   pass_fds=held)
                    index = self.root / "out" / ("%d.html" % n)
                    done = index_in_mode(source, index, options, cwd=self.root)
                finally:
                    for fd in held:
                        os.close(fd)
                document = index.read_bytes() if done.returncode in (0, INCOMPLETE) else b""
                check_whole_or_named(self, done, document, whole, index, self.root)

    def test_chain_deeper_than_the_descriptors_left(self):
        """A chain of 20 folders under limits that leave fewer descriptors than levels: the
        walk gives up its shallowest levels' descriptors for the next folder or file it
        opens, so every entry and every tag is listed and nothing is named."""
        levels = 20
        cases = [  # (what each level holds, descriptor limits)
            ("a text file", [("level.txt", b"f")], range(7, 13)),
            ("three tagged MP3 files", [("%d.mp3" % n, scenarios.mp3(400, scenarios.tag(
                b"Titel %d" % n, b"A", b"B"))) for n in range(3)], range(10, 15)),
        ]
        for what, level_files, limits in cases:
            source = self.root / what.replace(" ", "-") / "src"
            scenarios.build_tree(scenarios.Scenario(files=[
                ("d/" * level + name, content) for level in range(levels)
                for name, content in level_files], dirs=[]), source)
            whole = one_by_one_page(self, source, source.parent / "whole.html")
            self.assertEqual(len(entries_of(whole)), levels * len(level_files))
            for most in limits:
                with self.subTest(what, limit=most):
                    page = page_in_mode(self, source, source.parent / "index.html",
                                        {"preexec_fn": limit(resource.RLIMIT_NOFILE, most)})
                    self.assertEqual(page, whole)


class WorkersStartedTest(TreeTest):
    """The workers a run starts, counted while it is held at its last mark, when every
    worker it started is still there: the program's threads but those of the walk alone.
    The tree is on a tmpfs of the test's own, which no drop of the page cache makes cold:
    it stays warm whatever else the machine does."""

    def setUp(self):
        super().setUp()
        self.source = self.mount_tmpfs("warm", "size=64m") / "src"
        # Folders of more tagged files than a worker reads at once, so that it waits for
        # the reads of each, which a busy machine serves late: that is no wait for storage.
        scenarios.build_tree(scenarios.Scenario(files=[
            ("%02d/%02d/%02d.mp3" % (top, sub, n), scenarios.mp3(400, scenarios.tag(
                b"T%d" % n, b"A", b"B"))) for top in range(10) for sub in range(10)
            for n in range(40)], dirs=[]), self.source)
        self.whole = one_by_one_page(self, self.source, self.root / "whole.html")
        self.marks = index_in_mode(self.source, self.root / "index.html", {}).stdout.count(MARK)
        self.alone = threads_of_the_walk_alone(self)

    def held_run(self, options, look):
        """What `look` sees of a run held at its last mark; the run must end well then."""
        index = self.root / "index.html"
        with HeldAtLastMark(self, [PROGRAM, self.source, index], self.marks,
                            **options) as held:
            seen = look(held)
            self.assertEqual(held.release(), (0, b""))
        self.assertEqual(index.read_bytes(), self.whole)
        return seen

    def workers(self, options):
        return self.held_run(options, lambda held: held.threads()) - self.alone

    def test_one_worker_a_processor_on_a_warm_tree(self):
        """One a processor, but at least four; a warm tree, whose listings and reads never
        wait for storage, calls up no more, on a quiet machine as on one whose processors
        are all kept busy while the page cache is dropped again and again."""
        processors = sorted(os.sched_getaffinity(0))
        for count in [1, 2, 3, 4, 6]:
            if count > len(processors):
                continue
            chosen = set(processors[:count])
            options = {"preexec_fn": lambda: os.sched_setaffinity(0, chosen)}
            with self.subTest(processors=count):
                self.assertEqual(self.workers(options), max(count, 4))
            with self.subTest(processors=count, machine="busy"), busy_machine(chosen):
                self.assertEqual(self.workers(options), max(count, 4))

    @unittest.skipIf(FINCORE is None, "fincore is not installed")
    def test_cold_files_call_up_more_workers(self):
        """The same tree on a disk, its files taken out of the cache and its folders not,
        on one processor: only the reads of the files wait for storage, and that is
        enough to call up more workers than the four started at first."""
        source = self.root / "disk" / "src"
        shutil.copytree(self.source, source)
        # Listed once, so that no listing of the run waits to write a folder's access time.
        files = [str(path) for path in source.rglob("*.mp3")]
        drop_from_cache(files)
        if cached_pages(files) > 0:
            self.skipTest("this file system keeps its files in memory")
        one = min(os.sched_getaffinity(0))
        index = self.root / "index.html"
        with HeldAtLastMark(self, [PROGRAM, source, index], self.marks,
                            preexec_fn=lambda: os.sched_setaffinity(0, {one})) as held:
            workers = held.threads() - self.alone
            self.assertEqual(held.release(), (0, b""))
        page = index.read_bytes()
        self.assertEqual(page, one_by_one_page(self, source, index))
        self.assertGreater(workers, 4)

    def test_workers_within_the_descriptors(self):
        """16 workers asked for under a limit of 256 descriptors, 251 of them free: the
        walk's own descriptors and its ring's leave room for the descriptors of five."""
        self.assertEqual(self.workers(dict(SIXTEEN_WORKERS, preexec_fn=few_descriptors)), 5)

    @unittest.skipIf(os.environ.get("TOLVANE_UNDER_TSAN"), "workers share one table there")
    def test_each_worker_holds_its_own_ring_alone(self):
        """Each worker has a table of descriptors of its own, which holds its own ring and
        none of the walk's or another worker's."""
        for workers in [1, 4]:
            with self.subTest(workers=workers):
                rings = self.held_run(with_workers(workers), lambda held: held.rings())
                if not any(rings):
                    self.skipTest("this system offers no io_uring")
                # The walk's table, which its main thread shares, and each worker's.
                self.assertEqual(sorted(rings), [1] * (workers + 2))


@unittest.skipIf(STRACE is None, "strace is not installed")
class WalkOwnListingsTest(TreeTest):
    def test_workers_list_every_folder_but_the_source(self):
        """Thousands of folders, far more than the bound ahead holds at once: what a worker
        gathered, and the room its record did not use, is given back to the bound as the
        walk takes it, so that the workers list every folder below the source to the end,
        and the walk's thread none of them. The program starts with two descriptors of its
        caller's open beside the standard ones, so that the source's lies higher up: each
        worker, which closes what it does not need, keeps that one."""
        source = self.root / "src"
        source.mkdir()
        tops = [b"%d" % n for n in range(3)]
        make_folders(source, tops)
        for top in tops:
            folder = os.path.join(os.fsencode(source), top)
            names = [b"%04d-%s" % (n, b"f" * 40) for n in range(1000)]
            make_folders(folder, names)
            for name in names:  # a record with room to spare
                open(os.path.join(folder, name, b"a.txt"), "wb").close()
        whole = one_by_one_page(self, source, self.root / "whole.html")
        callers = [os.open(os.devnull, os.O_RDONLY) for _ in range(2)]
        for fd in callers:
            self.addCleanup(os.close, fd)
        for workers in [1, 16]:
            with self.subTest(workers=workers):
                log = self.root / ("listings-%d.log" % workers)
                # Stopped at the counted calls only; -y names each call's folder.
                done = subprocess.run(
                    [STRACE, "-f", "-qq", "--seccomp-bpf", "-y", "-o", log,
                     "-e", "trace=getdents64", PROGRAM, source, self.root / "index.html"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300,
                    pass_fds=callers, **without_leak_checks(with_workers(workers)))
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual((self.root / "index.html").read_bytes(), whole)
                listed = {}  # by thread, the folders it listed
                for thread, folder in re.findall(r"^(\d+) +getdents64\(\d+<([^>]*)>",
                                                 log.read_text(), re.MULTILINE):
                    listed.setdefault(thread, set()).add(folder)
                walk = [thread for thread, folders in listed.items()
                        if os.fspath(source) in folders]
                self.assertEqual(len(walk), 1, listed.keys())
                # Beside the source, the walk lists only its own descriptors, to count them.
                self.assertEqual({folder for folder in listed[walk[0]]
                                  if not folder.startswith("/proc/")}, {os.fspath(source)})
                by_workers = set().union(*(folders for thread, folders in listed.items()
                                           if thread != walk[0]))
                self.assertEqual(len({folder for folder in by_workers
                                      if folder.startswith(os.fspath(source) + "/")}), 3003)


@unittest.skipIf(PLAIN is None, "the unsanitized program is not built")
class MemoryShortTest(TreeTest):
    def test_address_space_too_small_for_the_records(self):
        """Address-space limits under which records cannot grow (the program without the
        sanitizers, whose shadow memory needs far more): every entry is listed, or the
        folders left out are named, or the run fails with a report."""
        source = self.root / "src"
        files = [("%02d/f%03d/%03d-%s.txt" % (folder % 10, folder, n, "y" * 40), b"")
                 for folder in range(200) for n in range(150)]
        scenarios.build_tree(scenarios.Scenario(files=files, dirs=[]), source)
        (self.root / "out").mkdir()
        whole = entries_of(one_by_one_page(self, source, self.root / "out" / "whole.html"))
        self.assertEqual(len(whole), len(files))
        for kilobytes in [6000, 7000, 7500, 8000, 9000, 10000, 12000]:
            for workers in [16, None]:
                with self.subTest(limit_kb=kilobytes, workers=workers):
                    options = dict(with_workers(workers) if workers else {},
                                   preexec_fn=limit(resource.RLIMIT_AS, kilobytes * 1024))
                    index = self.root / "out" / ("%d-%s.html" % (kilobytes, workers))
                    done = index_in_mode(source, index, options, program=PLAIN, cwd=self.root)
                    document = index.read_bytes() if done.returncode in (0, INCOMPLETE) else b""
                    check_whole_or_named(self, done, document, whole, index, self.root)


    def test_folder_too_big_for_the_memory_is_left_out_whole(self):
        """A folder of 300 000 entries under address-space limits too small for its record in
        some ways of walking: it is listed whole, or named as left out and none of its
        entries is on the page, never an arbitrary part of it under that warning."""
        try:
            work = self.mount_tmpfs("work", "size=256m,nr_inodes=400000")
        except unittest.SkipTest:
            work = self.root
        source = work / "src"
        folder = source / "gross"
        folder.mkdir(parents=True)
        (source / "klein.txt").write_bytes(b"k")
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            for n in range(300000):
                os.close(os.open("%06d" % n, os.O_WRONLY | os.O_CREAT, dir_fd=fd))
        finally:
            os.close(fd)
        outcomes = set()
        for kilobytes, (mode, options) in itertools.product([8000, 12000, 20000, 40000], MODES):
            with self.subTest(limit_kb=kilobytes, mode=mode):
                preexec = options.get("preexec_fn")

                def start():
                    if preexec is not None:
                        preexec()
                    limit(resource.RLIMIT_AS, kilobytes * 1024)()

                index = self.root / "index.html"
                done = index_in_mode(source, index, dict(options, preexec_fn=start),
                                     program=PLAIN)
                document = index.read_bytes()
                listed = document.count(b'<LI><A HREF="')
                self.assertIn(b"klein.txt", document)
                if done.returncode == 0:
                    self.assertEqual((listed, done.stderr), (300001, b""))
                else:
                    self.assertEqual(done.returncode, INCOMPLETE)
                    self.assertEqual(summed_up(done.stderr), ((
                        "WARNUNG: Das Verzeichnis \u201e%s\u201c wird ausgelassen: Nicht "
                        "gen\u00fcgend Speicher\n" % folder).encode(), os.fsencode(index)))
                    self.assertEqual(listed, 1)
                outcomes.add(done.returncode)
        self.assertEqual(outcomes, {0, INCOMPLETE})


@unittest.skipIf(PLAIN is None or UNSHARE is None, "needs the unsanitized program and unshare")
class WithoutProcTest(TreeTest):
    def test_tags_read_where_proc_is_not_mounted(self):
        """In a chroot or container without /proc, where no descriptor link can be
        followed: every file is opened as it stands and checked, the FIFO is never read,
        and every tag is still read, in every way of walking (the sanitizers need /proc,
        so the plain program)."""
        source = self.root / "src"
        files = [("%02d/%02d.mp3" % (folder, n),
                  scenarios.mp3(3000, scenarios.tag(b"Titel %d" % n, b"Chor %d" % folder, b"A")))
                 for folder in range(6) for n in range(12)]
        scenarios.build_tree(scenarios.Scenario(files=files, dirs=[]), source)
        os.mkfifo(source / "00" / "fifo.mp3")
        (self.root / "out").mkdir()
        whole = one_by_one_page(self, source, self.root / "out" / "whole.html", program=PLAIN)
        self.assertEqual(whole.count(b"Titel "), len(files))
        for n, (mode, options) in enumerate(MODES):
            with self.subTest(mode):
                index = self.root / "out" / ("%d.html" % n)
                done = subprocess.run(HIDE_PROC + [PLAIN, source, index], capture_output=True,
                                      timeout=300, **options)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual(index.read_bytes(), whole)


# What a run holds beyond a tiny tree's: its bound ahead and its buffers, each entry of the
# largest folder, and each level of the tree.
BOUND_KB = 4096
BYTES_AN_ENTRY = 64
BYTES_A_LEVEL = 1024
MEMORY_MODES = [("one by one", ONE_BY_ONE), ("16 workers", SIXTEEN_WORKERS)]


# GNU time reports the peak of a process it started itself, which had nothing of this
# interpreter's memory before it ran the program.
TIME = shutil.which("time", path="/usr/bin")


@unittest.skipIf(PLAIN is None or TIME is None, "needs the unsanitized program and GNU time")
class MemoryBoundTest(TreeTest):
    """The program as users run it, without the sanitizers: their shadow memory and the
    room they leave around every block would count against the bound."""

    def peak_kb(self, source, options):
        """The peak memory of one run."""
        report = source.parent / "peak"
        subprocess.run([TIME, "-o", report, "-f", "%M", PLAIN, source, "index.html"],
                       stdout=subprocess.DEVNULL, check=True, cwd=source.parent,
                       env=options.get("env"), preexec_fn=options.get("preexec_fn"))
        return int(report.read_text())

    def tiny_kb(self, tiny, options):
        """What a run holds for a tiny tree: its threads' stacks, buffers and memory pools,
        whose pages vary from run to run; the most of a few runs."""
        return max(self.peak_kb(tiny, options) for _ in range(3))

    def tiny_tree(self):
        tiny = self.root / "tiny" / "src"
        scenarios.build_tree(scenarios.Scenario(files=[("a/b.txt", b"b")], dirs=[]), tiny)
        return tiny

    def bound_kb(self, tiny_kb, largest_folder, levels):
        return (tiny_kb + BOUND_KB + (largest_folder * BYTES_AN_ENTRY +
                                      levels * BYTES_A_LEVEL) // 1024)

    def test_memory_of_deep_and_wide_trees(self):
        """Deep trees of long names, many folders below a long path, a folder of many empty
        folders: the run's memory stays within the bound."""
        work = self.mount_tmpfs("work", "size=512m,nr_inodes=400000")
        trees = []  # (what, source, entries of the largest folder, levels)
        for levels in [1000, 2000]:
            source = work / ("%d levels" % levels) / "src"
            source.mkdir(parents=True)
            make_chain(source, levels, b"n" * 255, every=100)
            trees.append(("%d levels of 255-byte names" % levels, source, 1, levels))
        source = work / "below a long path" / "src"
        source.mkdir(parents=True)
        make_chain(source, 12, b"p" * 255)  # 3 KB of path
        deep = os.path.join(os.fsencode(source), *[b"p" * 255] * 12)
        make_folders(deep, [b"%05d" % n for n in range(50000)])
        trees.append(("50 000 folders below 3 KB of path", source, 50001, 13))
        source = work / "empty folders" / "src"
        source.mkdir(parents=True)
        make_folders(source, [b"%06d" % n for n in range(300000)])
        trees.append(("300 000 empty folders", source, 300000, 1))
        tiny = self.tiny_tree()
        for mode, options in MEMORY_MODES:
            tiny_kb = self.tiny_kb(tiny, options)
            for what, source, largest, levels in trees:
                with self.subTest(what, mode=mode):
                    peak = self.peak_kb(source, options)
                    self.assertLessEqual(peak, self.bound_kb(tiny_kb, largest, levels),
                                         (tiny_kb, peak))

    def test_memory_of_a_folder_of_long_tags(self):
        """A folder of 4 000 MP3 files whose ID3v2 tags hold 1.8 KB of fields each, more
        than 7 MB in all: what a folder's record keeps of them stays within the bound, and
        the probe reads the rest."""
        work = self.mount_tmpfs("work", "size=128m")
        source = work / "src"
        field = "%04d " + "\u20ac" * 200  # 200 characters shown, of three bytes each
        scenarios.build_tree(scenarios.Scenario(files=[
            ("lang/%04d.mp3" % n, tag(4, b"".join(frame(4, name, utf8(field % n))
                                                  for name in [b"TIT2", b"TPE1", b"TALB"])))
            for n in range(4000)], dirs=[]), source)
        tiny = self.tiny_tree()
        for mode, options in MEMORY_MODES:
            with self.subTest(mode):
                peak = self.peak_kb(source, options)
                tiny_kb = self.tiny_kb(tiny, options)
                self.assertLessEqual(peak, self.bound_kb(tiny_kb, 4000, 2), (tiny_kb, peak))
                self.assertIn(b"3999 &#8364;", (source.parent / "index.html").read_bytes())

    def test_memory_while_the_console_takes_nothing(self):
        """The console stalls (a pipe nobody reads) while many folders lie ahead of the
        walk: what is gathered ahead stays within the bound."""
        work = self.mount_tmpfs("work", "size=256m,nr_inodes=400000")
        source = work / "src"
        source.mkdir()
        # The walk stalls inside the first folder; the empty folders of the others are
        # what the workers would gather ahead.
        make_folders(source, [b"%d" % n for n in range(5)])
        for n in range(5):
            make_folders(os.path.join(os.fsencode(source), b"%d" % n),
                         [b"%05d" % m for m in range(60000)])
        tiny_kb = self.tiny_kb(self.tiny_tree(), SIXTEEN_WORKERS)
        program = subprocess.Popen([PLAIN, source, work / "index.html"], stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, env=SIXTEEN_WORKERS["env"])
        try:
            self.wait_until_stalled(program.pid)
            stalled_kb = self.peak_of(program.pid)
            program.stdout.read()
            self.assertEqual(program.wait(timeout=300), 0)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
            program.stdout.close()
        self.assertLessEqual(stalled_kb, self.bound_kb(tiny_kb, 60000, 2), tiny_kb)

    def peak_of(self, pid):
        with open("/proc/%d/status" % pid) as status:
            return int(re.search(r"^VmHWM:\s+(\d+) kB", status.read(), re.MULTILINE).group(1))

    def writes_to_console(self, pid, task):
        try:
            with open("/proc/%d/task/%s/syscall" % (pid, task)) as call:
                return call.read().split()[:2] == ["1", "0x1"]
        except OSError:  # the thread ended meanwhile
            return False

    def wait_until_stalled(self, pid):
        """Once the program waits to write to the full pipe (from whichever thread) and its
        threads have stopped working: all that it gathers ahead of the walk is held then."""
        deadline = time.monotonic() + 120  # only a bound on a run that went wrong
        last, still = None, 0
        while time.monotonic() < deadline:
            writing = any(self.writes_to_console(pid, task)
                          for task in os.listdir("/proc/%d/task" % pid))
            with open("/proc/%d/stat" % pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
                cpu = int(fields[11]) + int(fields[12])
            still = still + 1 if writing and cpu == last else 0
            if still >= 20:
                return
            last = cpu
            time.sleep(0.05)
        self.fail("the run never stalled on its console")


class DepthTest(TreeTest):
    def test_deep_tree_of_short_names_takes_no_quadratic_path(self):
        """20 000 levels of 1-byte names, whose paths outgrow what a system call takes: with
        workers, the run ends in about the time of the walk one by one, and opens each folder
        a few times at most."""
        work = self.mount_tmpfs("work", "size=256m,nr_inodes=100000")
        source = work / "src"
        source.mkdir()
        levels = 20000
        files = make_chain(source, levels, b"d", every=1000)
        (work / "out").mkdir()
        expected = [file_entry(os.fsencode(source) + b"/" + path, b"f", work / "out", link_for)
                    for path in files]
        one_by_one, took = timed(lambda: one_by_one_page(self, source, work / "out" / "1.html"))
        scenarios.check_document(one_by_one, header(), expected)
        for mode, options in WITH_A_RING:
            with self.subTest(mode):
                bounded = within_processor_time(options, SLOWER_THAN_ONE_BY_ONE * took)
                done = index_in_mode(source, work / "out" / "w.html", bounded)
                check_within_processor_time(self, done.returncode, took)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual((work / "out" / "w.html").read_bytes(), one_by_one)

    @unittest.skipIf(STRACE is None, "strace is not installed")
    def test_deep_tree_opens_each_folder_a_few_times(self):
        """The same tree, its opens counted: a few for each level, not one for each level
        above each folder."""
        work = self.mount_tmpfs("work", "size=256m,nr_inodes=100000")
        source = work / "src"
        source.mkdir()
        levels = 20000
        make_chain(source, levels, b"d")
        counts = {}
        for mode, options in [("one by one", ONE_BY_ONE), ("16 workers", SIXTEEN_WORKERS)]:
            with self.subTest(mode):
                log = work / ("%s.count" % mode)
                # Stopped at the counted calls only, not at every call.
                command = [STRACE, "-f", "--seccomp-bpf", "-c", "-o", log,
                           "-e", "trace=openat,openat2", PROGRAM, source, work / "index.html"]
                if counts:
                    options = within_processor_time(
                        options, SLOWER_THAN_ONE_BY_ONE * counts["one by one"][1])
                # A bound on the clock only for a run that went wrong.
                done, took = timed(lambda: run_in_group(
                    command, 600, **without_leak_checks(options)))
                if counts:
                    check_within_processor_time(self, done.returncode, counts["one by one"][1])
                self.assertEqual(done.returncode, 0, done.stderr[-500:])
                opens = sum(int(calls) for calls, name in re.findall(
                    r"^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(openat2?)$",
                    log.read_text(), re.MULTILINE))
                counts[mode] = (opens, took)
                # The loader's and the sanitizer's opens come on top.
                self.assertLessEqual(opens, 4 * levels + 200, counts)

    def test_deeper_than_the_machine_stack_goes(self):
        """60 000 levels, beyond what a walk on the machine stack survives: no crash; the
        run lists everything, or fails with a report. The program with the sanitizers and
        without them, whose frames differ in size."""
        work = self.mount_tmpfs("work", "size=512m,nr_inodes=100000")
        source = work / "src"
        source.mkdir()
        files = make_chain(source, 60000, b"d", every=10000)
        (work / "out").mkdir()
        expected = [file_entry(os.fsencode(source) + b"/" + path, b"f", work / "out", link_for)
                    for path in files]
        programs = [("sanitized", PROGRAM)] + ([("plain", PLAIN)] if PLAIN else [])
        for (build, program), (mode, options) in itertools.product(programs, [
                ("one by one", ONE_BY_ONE), ("the walk alone", with_workers(0)),
                ("16 workers", SIXTEEN_WORKERS)]):
            with self.subTest(mode, program=build):
                index = work / "out" / "index.html"
                took = None if mode == "one by one" else took
                if took is not None:
                    options = within_processor_time(options, SLOWER_THAN_ONE_BY_ONE * took)
                done, this_took = timed(lambda: index_in_mode(
                    source, index, options, program=program))
                if took is not None:
                    check_within_processor_time(self, done.returncode, took)
                took = took or this_took
                if done.returncode != 0:
                    check_failure_reported(self, done)
                    continue
                self.assertEqual(done.stderr, b"")
                scenarios.check_document(index.read_bytes(), header(), expected)


class BigFolderEveryWayTest(TreeTest):
    def test_folder_beyond_the_bound_ahead_in_every_way(self):
        """A folder of 150 000 entries, beyond what workers hold ahead of the walk: the
        workers give it up to the walk, which lists it whole in every way, without waiting
        for them forever."""
        work = self.mount_tmpfs("work", "size=256m,nr_inodes=200000")
        source = work / "src"
        big = source / "big"
        big.mkdir(parents=True)
        fd = os.open(big, os.O_RDONLY | os.O_DIRECTORY)
        try:
            for n in range(150000):
                os.close(os.open("%06d-%s" % (n, "z" * 20), os.O_WRONLY | os.O_CREAT, dir_fd=fd))
        finally:
            os.close(fd)
        scenarios.build_tree(scenarios.Scenario(files=[("after/%d.mp3" % n, scenarios.mp3(
            300, scenarios.tag(b"T", b"A", b"B"))) for n in range(50)], dirs=[]), source)
        (work / "out").mkdir()
        whole, took = timed(lambda: one_by_one_page(self, source, work / "out" / "whole.html"))
        self.assertEqual(len(entries_of(whole)), 150050)
        for n, (mode, options) in enumerate(WITH_A_RING):
            with self.subTest(mode):
                index = work / "out" / ("%d.html" % n)
                bounded = within_processor_time(options, SLOWER_THAN_ONE_BY_ONE * took)
                done = index_in_mode(source, index, bounded)
                check_within_processor_time(self, done.returncode, took)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual(index.read_bytes(), whole)


# Free descriptors from which on the walk sets up its ring, and workers theirs.
FREE_FOR_RINGS = 160


@unittest.skipIf(STRACE is None, "strace is not installed")
class FewDescriptorRingsTest(StoppedRun, TreeTest):
    def rings_set_up(self, source, descriptors, inject=()):
        """Starts a run with 16 workers under the descriptor limit `descriptors`, traced;
        gives strace and the log of its io_uring_setup calls."""
        log = self.root / ("setup-%d.log" % descriptors)
        tracer = subprocess.Popen(
            [STRACE, "-f", "-qq", "-o", log, "-e", "trace=io_uring_setup", *inject, PROGRAM,
             source, self.root / "index.html"], stdout=subprocess.DEVNULL,
            preexec_fn=limit(resource.RLIMIT_NOFILE, descriptors),
            **without_leak_checks(SIXTEEN_WORKERS))
        self.addCleanup(tracer.wait)
        self.addCleanup(tracer.kill)
        return tracer, log

    def rings_of(self, tracer, log):
        self.assertEqual(tracer.wait(timeout=300), 0)
        return [int(fd) for fd in re.findall(r"io_uring_setup\(.*\) = (-?\d+)", log.read_text())]

    def test_rings_from_exactly_the_fewest_free_descriptors(self):
        """With exactly the fewest free descriptors for rings, the walk and the workers set
        up theirs; with one less, none."""
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[("%d/%d.mp3" % (f, n), scenarios.mp3(
            300, scenarios.tag(b"T", b"A", b"B"))) for f in range(4) for n in range(20)],
            dirs=[]), source)
        # What the program holds open when it sets up its first ring: that ring and what it
        # held when it counted what is free.
        tracer, log = self.rings_set_up(source, 1024,
                                        ["-e", "inject=io_uring_setup:signal=SIGSTOP:when=1"])
        program = self.wait_until_stopped(tracer, log)
        held = len(os.listdir("/proc/%d/fd" % program)) - 1
        # Each worker stops at its own first ring as well.
        while tracer.poll() is None:
            try:
                os.kill(program, signal.SIGCONT)
            except ProcessLookupError:
                pass  # it ended between the poll and the signal
            time.sleep(0.01)
        if not any(fd >= 0 for fd in self.rings_of(tracer, log)):
            self.skipTest("this system offers no io_uring")
        for free, expected in [(FREE_FOR_RINGS, True), (FREE_FOR_RINGS - 1, False)]:
            with self.subTest(free=free):
                rings = self.rings_of(*self.rings_set_up(source, held + free))
                if expected:  # the walk's ring and the workers'
                    self.assertGreaterEqual(sum(fd >= 0 for fd in rings), 2, (held, rings))
                else:
                    self.assertEqual(rings, [], held)


if __name__ == "__main__":
    unittest.main()
