"""The command line: the help switches, the missing argument, the exit statuses, and what
goes to standard output and what to standard error."""

import os
import pathlib
import tempfile
import unittest

from native import BANNER, ERROR, SOURCE_FAILED, USAGE, WAIT, run, scenarios
from reports import source_report_of


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.cwd = pathlib.Path(self.folder.name)
        self.addCleanup(self.folder.cleanup)

    def files(self):
        return sorted(os.listdir(self.cwd))

    def test_no_argument_shows_the_error_and_the_usage_on_standard_error(self):
        done = run(cwd=self.cwd)
        self.assertEqual((done.stdout, done.stderr, done.returncode), (BANNER, ERROR + USAGE, 1))
        self.assertEqual(self.files(), [])

    def test_help_switches_show_the_usage_as_output_with_status_0(self):
        for switch in ["-?", "/?", "?", "/H", "/h", "-h", "--help"]:
            for more in [[], ["out.htm", "Titel"]]:
                with self.subTest(switch=switch, more=more):
                    done = run(switch, *more, cwd=self.cwd)
                    self.assertEqual((done.stdout, done.stderr, done.returncode),
                                     (BANNER + USAGE, b"", 0))
                    self.assertEqual(self.files(), [])

    def test_version_shows_the_release_and_the_licence(self):
        done = run("--version", cwd=self.cwd)
        expected = "tolvane %s\n%s\n" % (os.environ["TOLVANE_VERSION"], scenarios.NOTICE_LINE)
        self.assertEqual((done.stdout, done.returncode), (expected.encode(), 0))
        self.assertEqual(self.files(), [])

    def test_what_only_looks_like_a_switch_is_a_missing_source_folder(self):
        for argument in ["-v", "--foo", "-H", "/help", "h", "??", "?x", "-help", "--HELP", "/H "]:
            with self.subTest(argument=argument):
                done = run(argument, cwd=self.cwd)
                self.assertEqual((done.stdout, done.stderr, done.returncode),
                                 (BANNER, source_report_of(argument, 2), SOURCE_FAILED))
                self.assertEqual(self.files(), [])

    def test_a_switch_as_second_argument_names_the_index_file(self):
        (self.cwd / "src").mkdir()
        done = run("src", "-?", cwd=self.cwd)
        self.assertEqual((done.stdout, done.stderr, done.returncode), (BANNER + WAIT, b"", 0))
        self.assertEqual(self.files(), ["-?", "src"])


if __name__ == "__main__":
    unittest.main()
