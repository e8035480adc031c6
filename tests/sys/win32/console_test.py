"""The console texts of the Windows program byte for byte (code page 850, CR LF) and
its exit statuses, under Wine."""

import os
import re
import tempfile
import unittest

from wine_run import BANNER, DRIVE_C, TOO_FEW, USAGE, run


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
        # Windows knows no -h, --help or --version: each is the name of a source folder,
        # which does not exist, so the run ends before any index file is made: with 3, no
        # such path, or 123 for wildcards in a path, an invalid name.
        for switch, number in [("-h", 3), ("--help", 3), ("--version", 3), ("/help", 3),
                               ("-v", 3), ("??", 123)]:
            with self.subTest(switch=switch), tempfile.TemporaryDirectory(dir=DRIVE_C) as cwd:
                status, output = run(switch, cwd=cwd)
                report = (rb"Exception occured: Source directory cannot be listed: %s "
                          rb"\(EInOutError\) at \$[0-9A-F]{8}\r\nProgram is terminated\.\r\n"
                          % re.escape(switch.encode()))
                self.assertEqual(status, number)
                self.assertRegex(output, re.escape(BANNER) + report)
                self.assertEqual(os.listdir(cwd), [])


if __name__ == "__main__":
    unittest.main()
