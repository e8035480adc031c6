"""How the Windows program splits the command line that the system keeps for it: the
program name first (in double quotes when it holds blanks), then words between runs of
blanks, a tab inside a word, double quotes kept. Each line is given exactly, through the
launcher, and its words show in the document: argument 1 is the folder walked,
argument 2 the index file, the others the page title."""

import unittest

import wine_run
from wine_run import BANNER, WAIT, run_command_line, scenarios

SOURCE = "C:\\CMDLINE\\SRC"
INDEX = "C:\\CMDLINE\\INDEX.HTM"
ENTRY = scenarios.entry(b"CMDLINE\\SRC\\ONE.TXT", b"ONE.TXT", 2048)


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.folder = wine_run.fresh_folder("CMDLINE")
        (self.folder / "SRC").mkdir()
        (self.folder / "SRC" / "ONE.TXT").write_bytes(b"1" * 2048)
        self.cwd = self.folder / "HERE"
        self.cwd.mkdir()

    def test_words_after_the_program_name(self):
        # (command line, the index file it writes, its page title, its entries)
        cases = [
            # A program name in quotes ends at its closing quote, blanks and all.
            ('"C:\\Program Files\\Tolvane\\tolvane.exe"   %s   %s  a\tb   "q  r"  '
             % (SOURCE, INDEX), "INDEX.HTM", b'a\tb &quot;q r&quot; ', [ENTRY]),
            ('tolvane.exe %s %s Lieder' % (SOURCE, INDEX), "INDEX.HTM", b"Lieder ", [ENTRY]),
            ('"C:\\Tolvane\\tolvane.exe"%s %s' % (SOURCE, INDEX), "INDEX.HTM", b"", [ENTRY]),
        ]
        for line, index_name, title, entries in cases:
            with self.subTest(line=line):
                index = self.folder / index_name
                wine_run.remove(index)
                self.assertEqual(run_command_line(line, cwd=self.cwd), (0, BANNER + WAIT))
                scenarios.check_document(index.read_bytes(),
                                         scenarios.header(wine_run.GENERATOR, title), entries)

    def test_a_tab_separates_nothing(self):
        # One argument: a source folder that cannot be, with a colon inside its path (an
        # invalid name, 123), named whole in the report.
        status, output = run_command_line("TOLVANE %s\t%s" % (SOURCE, INDEX), cwd=self.cwd)
        self.assertEqual(status, 123)
        self.assertIn(b"Source directory cannot be listed: %s\t%s (EInOutError)"
                      % (SOURCE.encode(), INDEX.encode()), output)
        self.assertEqual(sorted(p.name for p in self.folder.rglob("*")), ["HERE", "ONE.TXT", "SRC"])

    def test_a_line_without_words_shows_the_usage(self):
        for line in ["tolvane.exe", "tolvane.exe    ", '"C:\\Program Files\\tolvane.exe"',
                     '"C:\\Program Files\\tolvane.exe   C:\\ C:\\INDEX.HTM']:
            with self.subTest(line=line):
                status, output = run_command_line(line, cwd=self.cwd)
                self.assertEqual(status, 1)
                self.assertTrue(output.startswith(BANNER + b"FEHLER: "), output)


if __name__ == "__main__":
    unittest.main()
