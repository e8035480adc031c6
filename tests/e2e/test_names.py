"""Hostile file names: each is listed once, its link (as a browser parses the page) leads
to exactly that file, and its link text is its name."""

import os
import sys
import unittest

from native import INCOMPLETE, TreeTest, as_nobody, program_for_anyone, run, summed_up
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

    def test_names_on_standard_error_hold_no_control_bytes(self):
        """Folders that cannot be listed are named on standard error, a terminal: every
        byte that would move its cursor, retitle it or rub out what it shows is a "?"."""
        if os.geteuid() != 0:
            self.skipTest("closing a folder to its owner needs another user")
        source = self.root / "src"
        shown = {  # name: as the warning shows it
            b"esc\x1b]0;title\x07": b"esc?]0;title?",
            b"tab\there": b"tab?here",
            b"new\nline": b"new?line",
            b"cr\rreturn": b"cr?return",
            b"\x01\x1f": b"??",
            b"a\x7fb": b"a?b",
            b"plain \xc3\xa4": b"plain \xc3\xa4",
        }
        for name in shown:
            os.makedirs(os.path.join(os.fsencode(source), name), mode=0o300)
            os.chmod(os.path.join(os.fsencode(source), name), 0o300)  # entered, not listed
        os.chmod(self.root, 0o777)
        done = run(source, self.root / "index.html", program=program_for_anyone(self.root),
                   preexec_fn=as_nobody)
        self.assertEqual(done.returncode, INCOMPLETE, done.stderr)
        warnings = summed_up(done.stderr)[0].split(b"\n")[:-1]
        warning = "WARNUNG: Das Verzeichnis \u201e%s\u201c wird ausgelassen: Zugriff verweigert"
        self.assertEqual(sorted(warnings), sorted(
            warning.encode().replace(b"%s", os.fsencode(source) + b"/" + name)
            for name in shown.values()))


if __name__ == "__main__":
    unittest.main()
