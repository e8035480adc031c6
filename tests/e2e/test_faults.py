"""Faults of the system under a run, injected with strace: a listing that fails midway,
files that vanish or change between the listing and the probe, io_uring failing, an index
file that cannot be written or closed; and index files on a full or read-only file system.
What the system delivered is all in the document, once; where the index cannot be written the
run ends with a report and the failure number."""

import collections
import itertools
import os
import re
import subprocess
import unittest

from native import (BANNER, INCOMPLETE, LEFT_OUT, MARK, PAGE_FAILED, PROGRAM, SOURCE_FAILED,
                    WAIT, TreeTest, entries_of, left_out, row_of_marks, run, scenarios,
                    summed_up, NOT_STATED, TAGS_NOT_READ, not_stated, tags_not_read)
from reports import report, source_report_of
from strace_runs import STRACE, TRAILER_READ, ChangingTree, run_held
from walk_modes import HIDE_PROC, UNSHARE, one_by_one, with_workers, without_leak_checks


PLAIN = os.environ.get("TOLVANE_PLAIN")


def walk_call(log, path, occurrence):
    """The number of the call of the walk's thread that opens `path` for the `occurrence`th
    time, counted among that thread's calls in `log`; the walk's thread is the one that
    opens `path` that often (the workers open a folder once at most)."""
    calls = {}
    for line in log.splitlines():
        found = re.match(r"^(\d+) +openat2\(\d+, \"([^\"]*)\"", line)
        if found:
            calls.setdefault(found[1], []).append(found[2])
    for made in calls.values():
        opened = [n for n, called in enumerate(made, 1) if called == path]
        if len(opened) >= occurrence:
            return opened[occurrence - 1]
    raise AssertionError("%s is not opened %d times" % (path, occurrence))


def tagged(title):
    return scenarios.mp3(5000, scenarios.tag(title, b"Artist", b"Album"))


@unittest.skipIf(STRACE is None, "strace is not installed")
class InjectedTest(TreeTest):
    def run_injected(self, source, index, paths, injections, traced=(), stderr=b"",
                     program=PROGRAM, **options):
        """Runs the program under strace, which fails the calls `injections` name (strace's
        inject= expressions) on the files and folders `paths`; gives the completed run and
        the log of those calls and of `traced`, after checking that a fault was injected and
        that standard error holds `stderr` alone."""
        calls = sorted({injection.split(":")[0] for injection in injections} | set(traced))
        log = self.root / "strace.log"
        command = [STRACE, "-f", "-qq", "-o", log, "-e", "trace=" + ",".join(calls)]
        for path in paths:
            command += ["-P", path]
        for injection in injections:
            command += ["-e", "inject=" + injection]
        done = subprocess.run(
            [*command, program, source, index], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            timeout=300, **without_leak_checks(options))
        # Beside the program's own, strace's word on where a relative path of `paths` leads,
        # and the folders and tags left out, each named once, and counted at the end of a
        # run that wrote its page.
        done.stderr = re.sub(rb"\S*strace: Requested path .*\n", b"", done.stderr)
        reports = summed_up(done.stderr)[0] if done.returncode in (0, INCOMPLETE) else done.stderr
        named = NOT_STATED.sub(b"", TAGS_NOT_READ.sub(b"", LEFT_OUT.sub(b"", reports)))
        self.assertEqual(named, stderr)
        calls_made = log.read_text()
        if "io_uring_enter" in calls and "io_uring_enter(" not in calls_made:
            self.skipTest("this system offers no io_uring")
        self.assertIn("INJECTED", calls_made)
        return done, calls_made


class ListingFaultTest(InjectedTest):
    def walk_opens(self, source, **options):
        """The log of the folder opens of an undisturbed run under strace."""
        log = self.root / "opens.log"
        subprocess.run([STRACE, "-f", "-qq", "-o", log, "-e", "trace=openat2", PROGRAM, source,
                        self.root / "index.html"], stdout=subprocess.DEVNULL, check=True,
                       timeout=300, **without_leak_checks(options))
        return log.read_text()

    def test_listing_that_fails_midway_keeps_what_it_delivered(self):
        source = self.root / "src"
        big = source / "big"
        big.mkdir(parents=True)
        for n in range(2000):  # three listing reads of the walk
            (big / ("%04d-%s.txt" % (n, "x" * 60))).write_bytes(b"b" * n)
        scenarios.build_tree(scenarios.Scenario(files=[("after/a.txt", b"a"), ("z.mp3", tagged(
            b"Z"))], dirs=[]), source)
        # The names of this tree sort by their bytes as the walk orders a folder.
        listing = [b"src/big/" + name for name in os.listdir(os.fsencode(big))]
        whole = entries_of(self.index(source)[0])
        self.assertEqual(len(whole), 2002)

        elsewhere = self.root / "elsewhere"  # where "big" leads nowhere
        elsewhere.mkdir()
        # The walk opens every folder itself, by its path below the source; which of its
        # opens is that of "big" depends on what the workers had gathered by then, so the
        # open that fails is counted and failed one by one, where the walk alone opens.
        alone = {"preexec_fn": one_by_one}
        opened = walk_call(self.walk_opens(source, **alone), "big", 1)
        cases = [  # (injection, on, whether part of the folder is listed, options)
            ("openat2:error=ENOENT:when=%d" % opened, [], False, alone),  # gone before opened
            ("getdents64:error=EIO:when=1", [big], False, {}),
            ("getdents64:error=EIO:when=2", [big], True, {}),
        ]
        # An interrupted read of a listing is read again: nothing is lost.
        interrupted = ["getdents64:error=EINTR:when=1", "getdents64:error=EINTR:when=2..3"]
        for injection, options in itertools.product(interrupted, [alone, {}]):
            with self.subTest(injection=injection, one_by_one=bool(options)):
                done, _ = self.run_injected(source, self.root / "index.html", [big],
                                            [injection], cwd=elsewhere, **options)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual(done.stdout, BANNER + WAIT + row_of_marks(2))
                self.assertEqual(entries_of((self.root / "index.html").read_bytes()), whole)
        for injection, paths, partly, options in cases:
            with self.subTest(injection=injection):
                done, _ = self.run_injected(source, self.root / "index.html", paths,
                                            [injection], cwd=elsewhere, **options)
                self.assertEqual(done.returncode, INCOMPLETE)
                self.assertEqual(done.stdout, BANNER + WAIT + row_of_marks(2))
                self.assertEqual([path for path, _ in left_out(done.stderr)], [os.fsencode(big)])
                entries = entries_of((self.root / "index.html").read_bytes())
                # Each entry is the one of the whole run, and none comes twice.
                self.assertLessEqual(set(entries), set(whole))
                self.assertEqual(len(set(entries)), len(entries))
                # Of the failed folder, exactly what its listing delivered, in name order.
                listed = [e[13:e.index(b'"', 13)] for e in entries if b'"src/big/' in e]
                self.assertEqual(listed, sorted(listing[:len(listed)]))
                self.assertEqual(len(listed) > 0, partly)
                self.assertLess(len(listed), len(listing))
                # The walk goes on after it.
                self.assertEqual(len(entries), len(listed) + 2)

    def test_source_that_opens_but_cannot_be_read_ends_the_run(self):
        # The first read of the source's listing fails: the run ends before the index file
        # is made, and the page there is kept.
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[("a.txt", b"a")], dirs=[]), source)
        index = self.root / "index.html"
        index.write_bytes(b"old page")
        done, _ = self.run_injected(source, index, [source], ["getdents64:error=EIO:when=1"],
                                    stderr=source_report_of(os.fspath(source), 5))
        self.assertEqual((done.returncode, done.stdout), (SOURCE_FAILED, BANNER))
        self.assertEqual(index.read_bytes(), b"old page")

    def deep_row(self, source):
        """Sixteen folders deep, each level with files before and after its subfolder, and a
        folder beside the row: the folders' paths below the source, and the whole page."""
        files, folder, levels = [], "", []
        for level in range(17):
            levels.append(folder)
            files += [("%s%02d-%02d.txt" % (folder, level, n), b"") for n in range(3)]
            files += [("%sz-%02d.txt" % (folder, n), b"") for n in range(3)]
            folder += "d%02d/" % level
        files += [("other/%02d.txt" % n, b"") for n in range(20)]
        scenarios.build_tree(scenarios.Scenario(files=files, dirs=[]), source)
        return levels, entries_of(self.index(source)[0])

    def test_folder_a_worker_gathered_is_not_opened_again(self):
        # The worker that gathered a folder opened it; the walk takes its record and has no
        # need of the folder itself here, however deep the row.
        source = self.root / "src"
        levels, whole = self.deep_row(source)
        folders = [level.rstrip("/") for level in levels[1:]] + ["other"]
        for workers in [1, 16]:
            with self.subTest(workers=workers):
                log = self.walk_opens(source, **with_workers(workers))
                opened = re.findall(r"^\d+ +openat2\(\d+, \"([^\"]*)\"", log, re.MULTILINE)
                self.assertEqual(sorted(opened), sorted(folders))
                self.assertEqual(entries_of((self.root / "index.html").read_bytes()), whole)

    def test_folder_that_cannot_be_opened_again_ends_alone(self):
        # Without workers the walk holds the deepest eight levels of the row open, and opens
        # the ones above again from the source on its way up, checked to be the same folders.
        source = self.root / "src"
        levels, whole = self.deep_row(source)
        # The first folder opened again is the eighth below the source. One that cannot be
        # ends where its subfolder stands, named, and the walk goes on above it; where no
        # folder can be opened any more, each ends so, but the source, whose descriptor the
        # walk keeps, and its folder after the subtree is named too.
        cases = [("openat2:error=ENOENT:when=%d", [8]),
                 ("openat2:error=EACCES:when=%d+", list(range(8, 0, -1)))]
        for options in [with_workers(0), {"preexec_fn": one_by_one}]:
            reopened = walk_call(self.walk_opens(source, **options), levels[8].rstrip("/"), 2)
            for injection, ended in cases:
                lost, named = set(), [os.fsencode(source / levels[level]).rstrip(b"/")
                                      for level in ended]
                for level in ended:
                    lost.update(("src/%sz-%02d.txt" % (levels[level], n)).encode()
                                for n in range(3))
                if len(ended) > 1:
                    lost.add(b"src/other")
                    named.append(os.fsencode(source / "other"))
                with self.subTest(injection=injection, one_by_one="preexec_fn" in options):
                    done, _ = self.run_injected(source, self.root / "index.html", [],
                                                [injection % reopened], **options)
                    self.assertEqual(done.returncode, INCOMPLETE)
                    self.assertEqual([path for path, _ in left_out(done.stderr)], named)
                    entries = entries_of((self.root / "index.html").read_bytes())
                    self.assertEqual(entries, [e for e in whole if not any(
                        e.startswith(b'<LI><A HREF="' + path + end) for path in lost
                        for end in [b'"', b"/"])])


@unittest.skipIf(STRACE is None, "strace is not installed")
class ChangingTreeTest(ChangingTree, TreeTest):
    """Links put in place of what the walk has yet to open, and a subtree moved away."""

    def test_folder_replaced_by_a_link_to_its_parent_is_not_followed(self):
        for options in [{}, {"preexec_fn": one_by_one}]:
            with self.subTest(one_by_one=bool(options)):
                source = self.fresh_folder() / "src"
                scenarios.build_tree(scenarios.Scenario(files=[
                    ("f%d/%d.txt" % (folder, n), b"x" * n) for folder in range(6)
                    for n in range(3)], dirs=[]), source)
                whole = self.whole(source)
                # The folders in the order the walk takes them; the second one, not yet
                # reached when the first is done, becomes a link to the source.
                order = list(dict.fromkeys(e.split(b"/")[1] for e in whole))
                victim = source / os.fsdecode(order[1])

                def change():
                    os.rename(victim, source.parent / "away")
                    os.symlink("..", victim)

                # A worker may have gathered it before: then it is listed as it was.
                document = self.run_changed(source, 1, change, options)
                self.assertIn(entries_of(document), [whole, [e for e in whole if not e.startswith(
                    b'<LI><A HREF="src/' + order[1] + b'/')]])

    def test_subtree_moved_elsewhere_while_walked_leaves_the_folders_above_it_whole(self):
        # Twelve folders below the source: the walk holds the deepest eight open and opens the
        # ones above again from the source, checked, on its way up. While it is at the bottom,
        # the subtree from the fifth level down moves out of the source, beside folders named
        # like the ones the fourth level still has to walk: the fourth level is opened again
        # where it stands, in the source, and walks its own.
        for options in [{}, {"preexec_fn": one_by_one}]:
            with self.subTest(one_by_one=bool(options)):
                source = self.fresh_folder() / "src"
                files, folder = [], ""
                for level in range(13):
                    files += [("%s%02d-%02d.txt" % (folder, level, n), b"") for n in range(3)]
                    folder += "d%02d/" % level
                fourth = "d00/d01/d02/d03/"
                sibling = 0
                while True:  # until a sibling follows d04 in the fourth level's listing
                    files.append(("%ss%02d/in.txt" % (fourth, sibling), b"s"))
                    scenarios.build_tree(scenarios.Scenario(files=files, dirs=[]), source)
                    order = sorted(os.listdir(source / fourth))  # as the walk orders them
                    if order.index("d04") < len(order) - 1:
                        break
                    sibling += 1
                before = [name for name in order[:order.index("d04")] if name.startswith("s")]
                whole = self.whole(source)
                elsewhere = source.parent / "elsewhere"
                for name in order:
                    if name.startswith("s"):
                        (elsewhere / name).mkdir(parents=True)
                        (elsewhere / name / "outside.txt").write_bytes(b"o")

                def change():
                    os.rename(source / fourth / "d04", elsewhere / "d04")

                # The first mark is the deepest folder's, after those of the siblings before.
                document = self.run_changed(source, len(before) + 1, change, options)
                self.assertNotIn(b"outside.txt", document)
                # What the moved folders listed while they were in the source stays.
                self.check(whole, document, [])

    def test_level_given_up_and_replaced_by_another_folder_is_named(self):
        # The walk alone, on a chain of twelve folders: it holds the deepest eight open, and
        # the fourth level, pushed out, keeps its record. Held at the first mark (the
        # deepest folder's), the fourth level is swapped for another folder of the same
        # file system whose "s99" holds an intruder. Opened again on the way up, it is not
        # the folder listed: it is named, and the rest of its entries, "s99" among them,
        # left out.
        for options in [{"preexec_fn": one_by_one}, with_workers(0)]:
            with self.subTest(one_by_one="preexec_fn" in options):
                source = self.fresh_folder() / "src"
                files, folder = [], ""
                for level in range(12):
                    folder += "d%02d/" % level
                    files.append(("%s%02d.txt" % (folder, level), b""))
                fourth = "d00/d01/d02/d03"
                files.append((fourth + "/s99/own.txt", b"o"))
                scenarios.build_tree(scenarios.Scenario(files=files, dirs=[]), source)
                whole = self.whole(source)
                intruder = source.parent / "intruder"
                (intruder / "s99").mkdir(parents=True)
                (intruder / "s99" / "INTRUDER.txt").write_bytes(b"i")

                def change():
                    os.rename(source / fourth, source.parent / "away")
                    os.rename(intruder, source / fourth)

                document = self.run_changed(source, 1, change, options, marks_lost=None)
                stderr = (source.parent / "stderr").read_bytes()  # as the run left it
                self.assertEqual([path for path, _ in left_out(stderr)],
                                 [os.fsencode(source / fourth)])
                self.assertNotIn(b"INTRUDER", document)
                self.assertNotIn(b"own.txt", document)
                self.assertLessEqual(set(entries_of(document)), set(whole))

    def test_file_swapped_for_a_link_after_its_listing_is_not_followed(self):
        # The walk alone lists a folder whole, each entry's kind asked, and opens its MP3
        # files after that: held right after it asked the victim's, the victim becomes a link
        # to a file outside the source. The file opened must be the one listed, or none;
        # where /proc is missing too, where files are opened as they stand (the program
        # without the sanitizers, which need /proc).
        programs = [("", (PROGRAM,))]
        if PLAIN is not None and UNSHARE is not None and os.geteuid() == 0:
            programs.append(("without /proc", (*HIDE_PROC, PLAIN)))
        for what, program in programs:
            with self.subTest(what):
                source = self.fresh_folder() / "src"
                files = [("before.mp3", tagged(b"Before")), ("victim.mp3", tagged(b"Victim")),
                         ("after.mp3", tagged(b"After"))]
                scenarios.build_tree(scenarios.Scenario(files=files, dirs=[]), source)
                outside = source.parent / "outside"
                outside.mkdir()
                (outside / "secret.mp3").write_bytes(tagged(b"Secret"))
                whole = self.whole(source)
                victim = source / "victim.mp3"

                def change():
                    os.rename(victim, source.parent / "away.mp3")
                    os.symlink("../outside/secret.mp3", victim)

                stop = ["-e", "trace=newfstatat", "-P", "victim.mp3",
                        "-e", "inject=newfstatat:signal=SIGSTOP:when=1"]
                _, stderr = run_held(self, source, stop, change, {"preexec_fn": one_by_one},
                                     program)
                # Listed as it was, with its size; its tag could not be read, and it is named.
                self.assertEqual([path for path, _ in tags_not_read(stderr)],
                                 [os.fsencode(victim)])
                self.assertEqual(TAGS_NOT_READ.sub(b"", stderr), b"")
                untagged = scenarios.entry(b"src/victim.mp3", b"victim.mp3", 5000, None)
                self.assertEqual(entries_of((source.parent / "index.html").read_bytes()),
                                 [untagged if b'"src/victim.mp3"' in e else e for e in whole])

    def test_folder_on_the_path_swapped_for_a_link_is_not_followed(self):
        # The walk opens each folder by its path below the source. Held right after it
        # opened "a", "a" becomes a link to "x", which holds a "b" of its own: "a/b" must
        # not be opened through it, and so is named as left out.
        for options in [{"preexec_fn": one_by_one}, with_workers(0)]:
            with self.subTest(one_by_one="preexec_fn" in options):
                source = self.fresh_folder() / "src"
                scenarios.build_tree(scenarios.Scenario(files=[
                    ("a/a.txt", b"a"), ("a/b/in-a.txt", b"b"), ("x/b/in-x.txt", b"x" * 3000)],
                    dirs=[]), source)
                whole = self.whole(source)

                def change():
                    os.rename(source / "a", source.parent / "away")
                    os.symlink("x", source / "a")

                stop = ["-e", "trace=openat2", "-P", "a",
                        "-e", "inject=openat2:signal=SIGSTOP:when=1"]
                _, stderr = run_held(self, source, stop, change, options)
                self.assertEqual([path for path, _ in left_out(stderr)],
                                 [os.fsencode(source / "a" / "b")])
                self.assertEqual(LEFT_OUT.sub(b"", stderr), b"")
                self.check(whole, (source.parent / "index.html").read_bytes(), [b"src/a/b"])


class ProbeFaultTest(InjectedTest):
    def test_file_that_vanishes_or_changes_before_the_probe(self):
        source = self.root / "src"
        files = [("before.mp3", tagged(b"Before")), ("victim.mp3", tagged(b"Victim")),
                 ("after.mp3", tagged(b"After")), ("note.txt", b"n" * 3000)]
        scenarios.build_tree(scenarios.Scenario(files=files, dirs=[]), source)
        victim = os.fspath(source / "victim.mp3")
        whole = entries_of(self.index(source)[0])
        self.assertEqual(len(whole), 4)

        def entry(size, title=None):
            fields = None if title is None else (b"", title, b"")
            return scenarios.entry(b"src/victim.mp3", b"victim.mp3", size, fields)

        def read_gives(data):
            """A read that delivers only `data`, as from a file cut or rewritten meanwhile."""
            return "pread64:retval=%d:poke_exit=@arg2=%s" % (len(data), data.hex())

        gone, refused, failed = ("Datei oder Verzeichnis nicht gefunden", "Zugriff verweigert",
                                 "Ein-/Ausgabefehler")
        # (what, injection, both paths or one by one only, the victim's entry where it is not
        # the whole run's, the reason it is named for as shown without its tags)
        cases = [
            ("gone before its status", "newfstatat:error=ENOENT", True, entry(0), gone),
            ("status refused", "newfstatat:error=EACCES", True, entry(0), refused),
            ("gone before it is opened", "openat:error=ENOENT", False, entry(5000), gone),
            ("open refused", "openat:error=EACCES", False, entry(5000), refused),
            ("read fails", "pread64:error=EIO", False, entry(5000), failed),
            ("read interrupted", "pread64:error=EINTR:when=1", False, None, None),
            ("cut: nothing read", "pread64:retval=0", False, entry(5000), None),
            ("cut: a short read with the marker", read_gives(b"TAGAbc"), False,
             entry(5000, b"Abc"), None),
            ("cut: a short read without it", read_gives(b"TA"), False, entry(5000), None),
            ("trailer rewritten", read_gives(scenarios.tag(b"Neu", b"", b"")), False,
             entry(5000, b"Neu"), None),
        ]
        for what, injection, on_both_paths, victim_entry, reason in cases:
            for options in [{"preexec_fn": one_by_one}] + ([{}] if on_both_paths else []):
                with self.subTest(what, one_by_one=bool(options)):
                    done, _ = self.run_injected(source, self.root / "index.html",
                                             ["victim.mp3", victim], [injection], **options)
                    named = [] if reason is None else [(os.fsencode(victim), reason)]
                    unknown = "status" in what  # neither its size nor its tags known
                    self.assertEqual(tags_not_read(done.stderr), [] if unknown else named)
                    self.assertEqual(not_stated(done.stderr), named if unknown else [])
                    self.assertEqual(done.returncode, INCOMPLETE if named else 0)
                    self.assertEqual(done.stdout, BANNER + WAIT)
                    entries = entries_of((self.root / "index.html").read_bytes())
                    expected = [victim_entry if victim_entry and b'"src/victim.mp3"' in e else e
                                for e in whole]
                    self.assertEqual(entries, expected)

    def test_ring_that_fails_midway_leaves_the_rest_to_the_probe(self):
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[
            ("%s/%03d.mp3" % (folder, n), tagged(b"%s %d" % (folder.encode(), n)))
            for folder in ["a", "b"] for n in range(150)], dirs=[]), source)
        whole = self.index(source)[0]
        cases = [("io_uring_enter:error=EIO:when=2", True), ("io_uring_enter:error=EINTR:when=2+3",
                                                             False)]
        for injection, probed in cases:
            with self.subTest(injection=injection):
                done, calls = self.run_injected(source, self.root / "index.html", [], [injection],
                                                traced=["pread64"])
                self.assertEqual(done.returncode, 0)
                self.assertEqual((self.root / "index.html").read_bytes(), whole)
                # After a failed ring the probe reads the trailers; an interrupted one goes on.
                self.assertEqual(bool(TRAILER_READ.search(calls)), probed)


@unittest.skipIf(PLAIN is None, "the unsanitized program is not built")
class IndexFaultTest(InjectedTest):
    def page_calls(self, source, index, call, program=PROGRAM, **options):
        """The numbers of the calls `call` made on the page's file, counted among that call's
        calls of the thread that writes the page (strace counts each thread's apart), from a
        run of its own: every write of the page, or the close that ends it. Each is checked
        to come after every such call of the other threads, which the same number fails
        too (the loader's closes, before the program starts)."""
        log = self.root / "calls.log"
        subprocess.run([STRACE, "-f", "-qq", "-o", log, "-e", "trace=write,close", program,
                        source, index], stdout=subprocess.DEVNULL, check=True, timeout=300,
                       **without_leak_checks(options))
        calls = re.findall(r'^(\d+) +(write|close)\((\d+)(, "<HTML>)?', log.read_text(),
                           re.MULTILINE)
        writer, _, page, _ = next(made for made in calls if made[3])
        own = [(name, fd) for thread, name, fd, _ in calls if thread == writer]
        first = own.index(("write", page))
        numbers = [sum(1 for name, _ in own[:at + 1] if name == call)
                   for at, made in enumerate(own) if made == (call, page) and at >= first]
        others = collections.Counter(thread for thread, name, _, _ in calls
                                     if thread != writer and name == call)
        self.assertLess(max(others.values(), default=0), numbers[0])
        return numbers if call == "write" else numbers[:1]

    def test_write_or_close_that_fails_ends_the_run_with_its_report(self):
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[
            ("d%d/%03d-%s.txt" % (n % 3, n, "x" * 80), b"f" * n) for n in range(600)], dirs=[]),
            source)
        index = self.root / "index.html"
        whole = self.index(source)[0]
        self.assertGreater(len(whole), 2 * 65536)
        written = self.page_calls(source, index, "write")
        self.assertEqual(len(written), 3)
        # The walk alone closes only what it opened itself, in the same order on every run;
        # the program without the sanitizers, whose start-up closes more than the walk.
        alone = {"preexec_fn": one_by_one, "program": PLAIN}
        closed_at = self.page_calls(source, index, "close", **alone)[0]
        write, close = "kann nicht geschrieben werden", "kann nicht geschlossen werden"
        no_space, io_error = "Kein Platz mehr auf dem Ger\u00e4t", "Ein-/Ausgabefehler"
        cases = [  # (injection, report, status, options); a failed run keeps the old page
            ("write:error=ENOSPC:when=%d" % written[0], (write, no_space), PAGE_FAILED, {}),
            ("write:error=ENOSPC:when=%d" % written[1], (write, no_space), PAGE_FAILED, {}),
            ("write:error=EIO:when=%d" % written[2], (write, io_error), PAGE_FAILED, {}),
            ("write:retval=0:when=%d" % written[1], (write, no_space), PAGE_FAILED, {}),
            ("write:error=EINTR:when=%d..%d" % (written[1], written[2]), None, 0, {}),
            ("close:error=EIO:when=%d" % closed_at, (close, io_error), PAGE_FAILED, alone),
            ("close:error=ENOSPC:when=%d" % closed_at, (close, no_space), PAGE_FAILED, alone),
        ]
        old_page = b"<HTML>the page that stood there</HTML>\r\n"
        for injection, expected_report, status, options in cases:
            with self.subTest(injection=injection):
                index.write_bytes(old_page)
                reported = b"" if expected_report is None else report("index.html",
                                                                        *expected_report)
                done, _ = self.run_injected(source, index.name, [], [injection],
                                            stderr=reported, cwd=self.root, **options)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertTrue(done.stdout.startswith(BANNER + WAIT))
                console = done.stdout[len(BANNER + WAIT):]
                # The row of marks is ended only by a run that is done.
                marks = console.count(MARK)
                self.assertEqual(console, row_of_marks(marks) if status == 0 else MARK * marks)
                self.assertEqual(index.read_bytes(), whole if status == 0 else old_page)
                self.assertEqual(sorted(os.listdir(self.root)),
                                 ["calls.log", "index.html", "src", "strace.log"])


class IndexFileSystemTest(TreeTest):
    def test_index_that_outgrows_its_file_system(self):
        small = self.mount_tmpfs("small", "size=16k")
        source = self.root / "src"
        scenarios.build_tree(scenarios.Scenario(files=[
            ("%03d-%s.txt" % (n, "y" * 80), b"") for n in range(300)], dirs=[]), source)
        (self.root / "beside").mkdir()
        whole = self.index(source, index_name="beside/index.html")[0]  # with the same links
        self.assertGreater(len(whole), 16384)
        done = run(source, small / "index.html")
        self.assertEqual((done.stdout, done.stderr), (BANNER + WAIT, report(
            os.fspath(small / "index.html"), "kann nicht geschrieben werden",
            "Kein Platz mehr auf dem Ger\u00e4t")))
        self.assertEqual(done.returncode, PAGE_FAILED)
        self.assertEqual(os.listdir(small), [])  # nothing of the page is left

    def test_read_only_file_system(self):
        small = self.mount_tmpfs("small", "size=1m")
        (small / "index.html").write_bytes(b"old page")
        subprocess.run(["mount", "-o", "remount,ro", small], check=True)
        (self.root / "src").mkdir()
        for name in ["index.html", "new.html"]:
            with self.subTest(index=name):
                done = run(self.root / "src", small / name)
                self.assertEqual((done.stdout, done.stderr), (BANNER + WAIT, report(
                    os.fspath(small / name), "kann nicht angelegt werden",
                    "Dateisystem nur lesbar")))
                self.assertEqual(done.returncode, PAGE_FAILED)
        self.assertEqual(os.listdir(small), ["index.html"])
        self.assertEqual((small / "index.html").read_bytes(), b"old page")


if __name__ == "__main__":
    unittest.main()
