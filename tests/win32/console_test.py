"""The console texts of the Windows program byte for byte (code page 850, CR LF) and
its exit statuses, under Wine."""

import tempfile
import unittest

from wine_run import BANNER, DRIVE_C, EMPTY_DOCUMENT, TOO_FEW, USAGE, WAIT, run


class ConsoleTexts(unittest.TestCase):
    def test_usage_ends_the_run_with_status_1(self):
        cases = [
            ((), BANNER + TOO_FEW + USAGE),
            (("-?",), BANNER + USAGE),
            (("/?",), BANNER + USAGE),
            (("?", "D:\\I.HTM"), BANNER + USAGE),
            (("/h",), BANNER + USAGE),
            (("/H", "x", "y"), BANNER + USAGE),
        ]
        for arguments, expected in cases:
            with self.subTest(arguments=arguments):
                self.assertEqual(run(*arguments), (1, expected))

    def test_other_switches_are_a_source_folder(self):
        # Windows knows no -h, --help or --version: the job runs on a folder of that
        # name, which does not exist, into Index.HTM of the current folder.
        for switch in ["-h", "--help", "--version", "/help", "??"]:
            with self.subTest(switch=switch), tempfile.TemporaryDirectory(dir=DRIVE_C) as cwd:
                self.assertEqual(run(switch, cwd=cwd), (0, BANNER + WAIT))
                with open(cwd + "/Index.HTM", "rb") as index:
                    self.assertEqual(index.read(), EMPTY_DOCUMENT)


if __name__ == "__main__":
    unittest.main()
