"""The tree changed under the walk, while the run is held still right after a progress mark
(strace_runs.py's way of holding it): a folder moved out of the source with a stranger's
folder put below it, a folder swapped for another one after a worker gathered it, a folder
turned into a link out of the source where the system resolves no path beneath a folder.
In every way of walking, the page lists the tree as it stands below the source, and
nothing from outside."""

import os
import platform
import unittest

from native import TreeTest, entries_of, scenarios
from strace_runs import STRACE, ChangingTree
from walk_modes import MODES, refuse_call

OPENAT2 = 437  # on x86-64


def many_folders(source, count=200, files=40):
    """Folders in a row, each with files of long names: the workers ahead of the walk stop at
    their bound (of folders or of bytes) long before the last one, so that a folder far down
    the row is still waiting when the run is held."""
    return [("a/s%03d/%03d-%s.txt" % (folder, n, "x" * 200), b"f") for folder in range(count)
            for n in range(files)]


@unittest.skipIf(STRACE is None, "strace is not installed")
class HeldRunTest(ChangingTree, TreeTest):
    def test_stranger_folder_below_a_folder_moved_out_is_never_listed(self):
        """Held at the first mark: the folder being walked moves out of the source, and
        another user's folder is moved into one of its subfolders there. Nothing of that
        folder is listed."""
        for mode, options in MODES:
            with self.subTest(mode):
                base = self.fresh_folder()
                source = base / "src"
                scenarios.build_tree(scenarios.Scenario(files=[
                    ("a/s%02d/%d.txt" % (folder, n), b"x" * n) for folder in range(10)
                    for n in range(3)], dirs=[]), source)
                secret = base / "secret"
                secret.mkdir()
                (secret / "geheim.mp3").write_bytes(scenarios.mp3(
                    500, scenarios.tag(b"Geheim", b"Jemand", b"Privat")))
                (base / "out").mkdir()
                whole = self.whole(source)

                def change():
                    os.rename(source / "a", base / "out" / "a")
                    os.rename(secret, base / "out" / "a" / "s05" / "secret")

                document = self.run_changed(source, 1, change, options, marks_lost=None)
                self.assertNotIn(b"geheim", document)
                self.assertNotIn(b"Geheim", document)
                self.assertLessEqual(set(entries_of(document)), set(whole))

    def test_folder_swapped_after_a_worker_gathered_it_is_listed_whole(self):
        """Held a few folders into a long row, with the workers ahead: a folder just ahead
        of the walk is swapped for another real folder. The page lists one of the two
        whole: the one a worker gathered, or without workers the one that stands there
        when the walk gets to it."""
        for mode, options in MODES:
            with self.subTest(mode):
                base = self.fresh_folder()
                source = base / "src"
                scenarios.build_tree(scenarios.Scenario(files=many_folders(source, 60), dirs=[]),
                                     source)
                other = base / "other"
                scenarios.build_tree(scenarios.Scenario(files=[
                    ("neu-%d.txt" % n, b"n" * n) for n in range(7)], dirs=[]), other)
                before = self.whole(source)  # with the index beside the source, as held

                def change():
                    os.rename(source / "a" / "s035", base / "away")
                    os.rename(other, source / "a" / "s035")

                document = self.run_changed(source, 30, change, options)
                self.assertIn(entries_of(document), [before, self.whole(source)])

    @unittest.skipIf(platform.machine() != "x86_64", "the filter knows x86-64's numbers")
    def test_folder_turned_into_a_link_is_not_followed_without_openat2(self):
        """With openat2 refused, as on older kernels: after its parent was listed, a folder
        far down the row becomes a link to a folder outside the source. The outside folder
        is never read, and the page lists nothing of it."""
        for mode, options in MODES:
            with self.subTest(mode):
                base = self.fresh_folder()
                source = base / "src"
                scenarios.build_tree(scenarios.Scenario(files=many_folders(source), dirs=[]),
                                     source)
                outside = base / "outside"
                outside.mkdir()
                (outside / "draussen.mp3").write_bytes(b"o" * 300)
                whole = self.whole(source)
                victim = source / "a" / "s150"

                def change():
                    os.rename(victim, base / "away")
                    os.symlink(outside, victim)

                preexec = options.get("preexec_fn")

                def start():
                    if preexec is not None:
                        preexec()
                    refuse_call(OPENAT2)  # as on a kernel older than 5.6

                document = self.run_changed(
                    source, 1, change, dict(options, preexec_fn=start), marks_lost=None,
                    traced=["-e", "trace=write,getdents64", "-P", outside])
                self.assertNotIn(b"draussen", document)
                self.check(whole, document, [b"src/a/s150"])
                log = (base / "stop.log").read_text()
                self.assertNotIn("getdents64(", log)


if __name__ == "__main__":
    unittest.main()
