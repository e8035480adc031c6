"""Each folder's entries in the order people read names, however the folder was made: case
does not count, letters with marks count as their plain letters (ß as ss), letters without
one as a German reader files them (Æ as ae, Ø as o), numbers count by their value, folders
stand among the files."""

import os
import random
import re
import unittest

from native import BANNER, WAIT, TreeTest, link_for, row_of_marks, run
from walk_modes import MODES

# A folder's names in the order the page lists them; a name with entries of its own is a
# folder, whose files stand at its place.
FOLDER = [
    ("01 Intro.mp3", None),
    ("2 Lieder", [("A.txt", None), ("b.txt", None)]),
    ("10 Lieder.txt", None),
    ("\u00c6ra", None),
    ("Album 000000", None),
    ("album 3", None),
    ("Album 000003", None),
    ("Apfel", None),
    ("apfel", None),
    ("a\u0308pfel", None),
    ("\u00c4pfel", None),
    ("\u00e4pfel", None),
    ("Birne", None),
    ("cover.jpg", None),
    ("Cover2.jpg", None),
    ("Cover10.jpg", None),
    ("Die \u00c4rzte", None),
    ("Die Toten Hosen", None),
    ("\u00c9dith Piaf", None),
    ("\u00e9t\u00e9", None),
    ("\u0141\u00f3d\u017a", None),
    ("\u00d6l", None),
    ("\u00d8rsted", None),
    ("Strasse", None),
    ("Stra\u00dfe", None),
    ("Strassen", None),
    ("Track 2.mp3", None),
    ("Track 10.mp3", None),
    ("\u00dcber uns", [("track 1", None), ("Track 9", None), ("Track 10", None)]),
    ("Zaz", None),
    ("zebra", None),
    ("\u65e5\u672c", None),
    (b"\xff not UTF-8", None),
]

HREF = re.compile(rb'<LI><A HREF="([^"]*)"')


def name_bytes(name):
    return name if isinstance(name, bytes) else name.encode()


def make(folder, entries, rng):
    """Creates the entries in a shuffled order, so that no listing order can pass for the
    rule's."""
    os.mkdir(folder)
    for name, inner in rng.sample(entries, len(entries)):
        path = os.path.join(folder, name_bytes(name))
        if inner is None:
            with open(path, "wb") as f:
                f.write(b"x")
        else:
            make(path, inner, rng)


def files_in_order(folder, entries):
    for name, inner in entries:
        path = os.path.join(folder, name_bytes(name))
        if inner is None:
            yield path
        else:
            yield from files_in_order(path, inner)


class NameOrderTest(TreeTest):
    def test_every_folder_in_reading_order(self):
        for seed in range(3):
            with self.subTest(seed=seed):
                source = os.path.join(os.fsencode(self.root), b"src%d" % seed)
                make(source, FOLDER, random.Random(seed))
                index = self.root / ("index%d.html" % seed)
                expected = [link_for(path, self.root) for path in files_in_order(source, FOLDER)]
                for mode, options in [("", {})] + MODES:
                    done = run(source, index, **options)
                    self.assertEqual((done.returncode, done.stdout),
                                     (0, BANNER + WAIT + row_of_marks(2)), mode)
                    self.assertEqual(HREF.findall(index.read_bytes()), expected, mode)


if __name__ == "__main__":
    unittest.main()
