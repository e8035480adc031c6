"""Random trees, each drawn from a seed: whatever the names, sizes, trailers and title
words, the page lists every file once; a browser follows each link to exactly its file and
shows its name, its size and its tag; and nothing from a name, a word or a tag becomes an
element or an attribute.

Each run takes a few fixed seeds and a few fresh ones; TOLVANE_SEED=1,2 replays those.
"""

import os
import random
import re
import unittest

import random_tree
from native import BANNER, GENERATOR, WAIT, TreeTest, row_of_marks, run, scenarios
from page import parse, resolve, shown_name, shown_tag_text
from walk_modes import MODES

FIXED_SEEDS = [1, 2, 3, 4, 5, 6, 7, 8]
FRESH_SEEDS = 4
FILES_PER_TREE = 250
REPLAY = "seed %d; replay: TOLVANE_SEED=%d ctest --test-dir build/test -R e2e_property"
INDEX_NAME = b"index.html"
# The size the index file had when the walk met it inside the tree is the program's own.
ANY_SIZE = re.compile(r"\(\d{1,3}(\.\d{3})* kB\)\n")


def seeds():
    given = os.environ.get("TOLVANE_SEED")
    if given:
        return [int(seed) for seed in given.split(",")]
    fresh = random.SystemRandom()
    return FIXED_SEEDS + [fresh.randrange(2**32) for _ in range(FRESH_SEEDS)]


def header_elements(words):
    """(tag, attributes, text, tail) of the page's elements before the first entry."""
    title = " " + "".join(shown_name(word) + " " for word in words) + " "
    body = {"bgcolor": "#0000A0", "text": "#FFFFFF", "link": "#FFFF80", "vlink": "#C0C0C0",
            "alink": "#123456", "leftmargin": "10"}
    return [("html", {}, None, None), ("head", {}, "\n    ", "\n\n"),
            ("meta", {"name": "GENERATOR", "content": GENERATOR.decode()}, None, "\n"),
            ("body", body, "\n\n", None), ("h2", {"align": "center"}, title, "\n"),
            ("ul", {}, "\n")]  # its tail follows the entries


def entry_elements(href, name, file):
    """(tag, attributes, text, tail) of the elements of one file's entry, as a browser
    reads them; `file` is None for the index file itself."""
    size = "(%s kB)\n" % scenarios.kilobytes(file.size).decode() if file else None
    elements = [("li", {}, None, "\n"), ("a", {"href": href}, None, "\n"),
                ("font", {"size": "2"}, shown_name(name), None),
                ("font", {"size": "1"}, size, "\n")]
    fields = file and scenarios.decoded_fields_of(file.tail, name)
    if fields:
        artist, title, album = (shown_tag_text(field) for field in fields)
        elements += [("br", {}, None, "\n" + artist + " - " + title),
                     ("br", {}, None, "\n" + album + "\n")]
    return elements


def seen(element):
    return element.tag, dict(element.attrib), element.text, element.tail


def described(element):
    """`element` and every element inside it, in the order of the page."""
    return [seen(e) for e in element.iter()]


class RandomTreeTest(TreeTest):
    def test_every_file_is_listed_once_and_leads_to_itself(self):
        for seed in seeds():
            with self.subTest(seed=seed):
                self.check_tree(seed, REPLAY % (seed, seed))

    def check_tree(self, seed, note):
        rng = random.Random(seed)
        tree = random_tree.random_tree(rng, FILES_PER_TREE)
        words = random_tree.title_words(rng)
        base = os.path.join(os.fsencode(self.root), b"%d" % seed)
        os.mkdir(base)
        source = os.path.join(base, random_tree.random_name(rng))
        random_tree.build(tree, source)
        expected = {os.path.join(source, path): (path.rsplit(b"/", 1)[-1], file)
                    for path, file in random_tree.files_of(tree).items()}
        # Beside the tree, in a folder of its own below, or inside it: the index file.
        where = rng.randrange(3)
        index_folder = [base, os.path.join(base, b"out #?%", random_tree.random_name(rng)),
                        source][where]
        os.makedirs(index_folder, exist_ok=True)
        index_name = INDEX_NAME
        while where == 2 and tree.taken(index_name):
            index_name = b"_" + index_name
        index = os.path.join(index_folder, index_name)
        if index_folder == source:
            expected[index] = (index_name, None)

        # Each path as given: whole or from the current folder (never a help switch), the
        # source with a slash at its end or not.
        source_given = rng.choice([source, b"./" + os.path.relpath(source, base)])
        index_given = rng.choice([index, b"./" + os.path.relpath(index, base)])
        arguments = [source_given + rng.choice([b"", b"/"]), index_given, *words]
        done = run(*arguments, cwd=base)
        self.assertEqual(done.returncode, 0, note)
        self.assertEqual(done.stderr, b"", note)
        self.assertEqual(done.stdout, BANNER + WAIT + row_of_marks(tree.count_folders()), note)
        with open(index, "rb") as f:
            document = f.read()
        self.check_page(document, index, expected, words, note)
        # Whether the walk goes alone or with workers ahead of it, the run is the same.
        for mode, options in MODES:
            if index_folder == source:  # the page lists itself with the size it had: none
                os.unlink(index)
            again = run(*arguments, cwd=base, **options)
            with open(index, "rb") as f:
                self.assertEqual((again.returncode, again.stdout, again.stderr, f.read()),
                                 (0, done.stdout, b"", document), "%s, %s" % (note, mode))

    def check_page(self, document, index, expected, words, note):
        """Every element of the page, in order: the header's, then one entry per file. The
        page is ASCII without a NUL byte, whatever the names, words and tags hold."""
        self.assertTrue(document.isascii(), note)
        self.assertNotIn(b"\0", document, note)
        elements = list(parse(document).iter())
        header = header_elements(words)
        self.assertEqual([seen(e)[:len(wanted)] for e, wanted in zip(elements, header)], header,
                         note)
        at = len(header)
        while at < len(elements):
            li = elements[at]
            entry = described(li)
            at += len(entry)
            self.assertEqual(li.tag, "li", "%s: not an entry: %r" % (note, entry))
            href = entry[1][1].get("href") if len(entry) > 1 else None
            target = resolve(href, os.fsdecode(index)) if href is not None else None
            if target not in expected:
                self.fail("%s: the link %r leads to %r: no file of the tree, or one listed "
                          "before" % (note, href, target))
            name, file = expected.pop(target)
            wanted = entry_elements(href, name, file)
            if file is None and len(entry) > 3 and ANY_SIZE.fullmatch(entry[3][2] or ""):
                wanted[3] = wanted[3][:2] + entry[3][2:3] + wanted[3][3:]
            self.assertEqual(entry, wanted, "%s: the entry of %r" % (note, target))
        if expected:
            self.fail("%s: not listed: %r" % (note, sorted(expected)))
        self.assertEqual(elements[len(header) - 1].tail, "\n\n", "%s: after the list" % note)


if __name__ == "__main__":
    unittest.main()
