"""Hostile file names: each is listed once, its link (as a browser parses the page) leads
to exactly that file, and its link text is its name."""

import os
import sys
import unittest

from native import TreeTest
from page import PAGE_ELEMENTS, parse

sys.path.insert(0, os.environ["TOLVANE_SCENARIOS"])
import names  # noqa: E402  (the hostile names every build shares)


class HostileNamesTest(TreeTest):
    def test_every_link_leads_to_its_file_and_shows_its_name(self):
        source = self.root / "src"
        placed = names.place_names(names.LINUX, source, os.fsencode(source), b"/")
        self.assertEqual(len(placed), len(names.NAMES))  # Linux holds every one
        document, _ = self.index(source)
        self.assertTrue(document.isascii())
        names.check_links(names.LINUX, document, self.root / "index.html", placed)

    def test_the_page_holds_no_markup_from_names(self):
        source = self.root / "src"
        source.mkdir()
        (source / '"><img src=x onerror=alert(1)>').write_bytes(b"")
        document, _ = self.index(source, "<script>alert(2)</script>")
        tags = {element.tag for element in parse(document).iter()}
        self.assertEqual(tags, PAGE_ELEMENTS - {"br"})


if __name__ == "__main__":
    unittest.main()
