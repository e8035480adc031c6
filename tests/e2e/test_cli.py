"""The command line: the help switches, the missing argument, and the exit statuses."""

import os
import pathlib
import tempfile
import unittest

from native import BANNER, ERROR, USAGE, WAIT, run, scenarios


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.cwd = pathlib.Path(self.folder.name)
        self.addCleanup(self.folder.cleanup)

    def files(self):
        return sorted(os.listdir(self.cwd))

    def test_no_argument_shows_the_error_and_the_usage(self):
        done = run(cwd=self.cwd)
        self.assertEqual(done.stdout, BANNER + ERROR + USAGE)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(self.files(), [])

    def test_help_switches_show_the_usage_only(self):
        for switch in ["-?", "/?", "?", "/H", "/h", "-h", "--help"]:
            for more in [[], ["out.htm", "Titel"]]:
                with self.subTest(switch=switch, more=more):
                    done = run(switch, *more, cwd=self.cwd)
                    self.assertEqual(done.stdout, BANNER + USAGE)
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(self.files(), [])

    def test_version_shows_the_release_and_the_licence(self):
        done = run("--version", cwd=self.cwd)
        expected = "tolvane %s\n%s\n" % (os.environ["TOLVANE_VERSION"], scenarios.NOTICE_LINE)
        self.assertEqual((done.stdout, done.returncode), (expected.encode(), 0))
        self.assertEqual(self.files(), [])

    def test_what_only_looks_like_a_switch_is_the_source_folder(self):
        for argument in ["-H", "/help", "h", "??", "?x", "-help", "--HELP", "/H "]:
            with self.subTest(argument=argument):
                done = run(argument, cwd=self.cwd)
                self.assertEqual((done.stdout, done.returncode), (BANNER + WAIT, 0))
                self.assertEqual(self.files(), ["Index.HTM"])
                os.unlink(self.cwd / "Index.HTM")

    def test_a_switch_as_second_argument_names_the_index_file(self):
        done = run("missing", "-?", cwd=self.cwd)
        self.assertEqual((done.stdout, done.returncode), (BANNER + WAIT, 0))
        self.assertEqual(self.files(), ["-?"])

    def test_nothing_goes_to_standard_error(self):
        for args in [[], ["/?"]]:
            with self.subTest(args=args):
                self.assertEqual(run(*args, cwd=self.cwd).stderr, b"")
        # But a source that cannot be listed, named with the reason.
        self.assertEqual(run("missing", cwd=self.cwd).stderr,
                         "WARNUNG: Das Verzeichnis \u201emissing\u201c wird ausgelassen: "
                         "Datei oder Verzeichnis nicht gefunden\n".encode())


if __name__ == "__main__":
    unittest.main()
