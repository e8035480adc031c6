"""The failure report of the Windows program: an index file that cannot be created or
written ends the run with the exception report, naming a place in the program's code,
and with the failure number as status, never 0."""

import os
import re
import subprocess
import unittest

import wine_run
from wine_run import BANNER, WAIT, run

REPORT = re.compile(rb"Exception occured: (.*) at \$([0-9A-F]{8})\r\nProgram is terminated\.\r\n")


def code_range():
    """Where the program's code lies once loaded: its .text section."""
    sections = subprocess.run([os.environ["TOLVANE_OBJDUMP"], "-h", str(wine_run.EXE)],
                              stdout=subprocess.PIPE, check=True, text=True).stdout
    size, start = re.search(r"\.text\s+([0-9a-f]+)\s+([0-9a-f]+)", sections).groups()
    return range(int(start, 16), int(start, 16) + int(size, 16))


class FailureReport(unittest.TestCase):
    def test_report_and_status(self):
        folder = wine_run.fresh_folder("FAIL")
        too_long = "C:\\FAIL\\" + "I" * 300 + ".HTM"
        cases = [
            # (index file, the report's text, the status)
            ("C:\\FAIL\\NOSUCH\\INDEX.HTM", b"File not found (EFileNotFound)", 3),
            # Refused whole rather than created under its first 259 bytes.
            (too_long, b"File not found (EFileNotFound)", 206),
        ]
        if os.path.exists("/dev/full"):  # created, but every write fails: no room
            cases.append(("Z:\\dev\\full", b"Input/Output error (EInOutError)", 101))
        for index, text, status in cases:
            with self.subTest(index=index):
                result = run("C:\\FAIL", index)
                self.assertEqual(result.status, status)
                self.assertTrue(result.output.startswith(BANNER + WAIT), result.output)
                report = REPORT.fullmatch(result.output[len(BANNER + WAIT):])
                self.assertIsNotNone(report, result.output)
                self.assertEqual(report.group(1), text)
                self.assertIn(int(report.group(2), 16), code_range())
        self.assertEqual(list(folder.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
