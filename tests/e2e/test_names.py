"""Hostile file names: each is listed once, its link (as a browser parses the page) leads
to exactly that file, and its link text is its name."""

import os
import unittest

from native import TreeTest
from page import PAGE_ELEMENTS, parse, parse_links, resolve, shown_name

NAMES = [
    b"a b.mp3", b"  two  blanks  ", b"#hash", b"q?uery=1", b"100%", b"%41%2F", b"a&b",
    b"&amp;", b"<lt>", b'quo"te', b"apos'", b"back\\slash", b"tab\there", b"new\nline",
    b"cr\rreturn", b"\x01\x1f\x7f", b'"><b onmouseover=alert(1)>x', b"semi;colon,comma",
    b"+plus~tilde`", b".hidden", b"...", b"-", "Sch\u00f6ne Gr\u00fc\u00dfe".encode(),
    "\u00c4rger \u00d6l \u00dcbel".encode(), "\u65e5\u672c\u8a9e \U0001F3B5.mp3".encode(),
    b"bad\xff\xfe", b"lone\xc3", b"over\xc0\xaflong", b"x" * 251 + b".txt",
    "\u00e4".encode() * 127 + b"z",
]


class HostileNamesTest(TreeTest):
    def test_every_link_leads_to_its_file_and_shows_its_name(self):
        source = self.root / "src"
        sub = source / "sub dir #?%"
        sub.mkdir(parents=True)
        files = {}
        for number, name in enumerate(NAMES):
            folder = sub if number % 2 else source
            path = os.path.join(os.fsencode(folder), name)
            with open(path, "wb") as f:
                f.write(b"n" * number)
            files[path] = name
        document, _ = self.index(source)
        self.assertTrue(document.isascii())
        links = parse_links(document)
        self.assertEqual(len(links), len(files))
        for href, text in links:
            target = resolve(href, self.root / "index.html")
            with self.subTest(href=href):
                self.assertIn(target, files)
                self.assertEqual(text, shown_name(files.pop(target)))
        self.assertEqual(files, {})

    def test_the_page_holds_no_markup_from_names(self):
        source = self.root / "src"
        source.mkdir()
        (source / '"><img src=x onerror=alert(1)>').write_bytes(b"")
        document, _ = self.index(source, "<script>alert(2)</script>")
        tags = {element.tag for element in parse(document).iter()}
        self.assertEqual(tags, PAGE_ELEMENTS - {"br"})


if __name__ == "__main__":
    unittest.main()
