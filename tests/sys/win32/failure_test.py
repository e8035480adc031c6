"""The shared fault cases under Wine: a source that holds nothing ends in its document; a
source that cannot be listed, and an index file that cannot be created or written, end the
run with the exception report, naming a place in the program's code, and with the failure
number as status, never 0."""

import os
import re
import subprocess
import unittest

import wine_run
from wine_run import BANNER, GENERATOR, PROGRESS_MARK, WAIT, faults, run, scenarios

REPORT = re.compile(rb"Exception occured: (.*) at \$([0-9A-F]{8})\r\nProgram is terminated\.\r\n")
# The exception the report names, by failure number.
EXCEPTIONS = {3: b"File not found (EFileNotFound)", 5: b"File not found (EFileNotFound)",
              206: b"File not found (EFileNotFound)", 101: b"Input/Output error (EInOutError)"}


def code_range():
    """Where the program's code lies once loaded: its .text section."""
    sections = subprocess.run([os.environ["TOLVANE_OBJDUMP"], "-h", str(wine_run.EXE)],
                              stdout=subprocess.PIPE, check=True, text=True).stdout
    size, start = re.search(r"\.text\s+([0-9a-f]+)\s+([0-9a-f]+)", sections).groups()
    return range(int(start, 16), int(start, 16) + int(size, 16))


def windows_path(folder, relative):
    return folder + "\\" + relative.replace("/", "\\")


class Faults(unittest.TestCase):
    def check_report(self, result, status, before=BANNER + WAIT, exception=None):
        self.assertEqual(result.status, status)
        self.assertTrue(result.output.startswith(before), result.output)
        report = REPORT.fullmatch(result.output[len(before):])
        self.assertIsNotNone(report, result.output)
        self.assertEqual(report.group(1), exception or EXCEPTIONS[status])
        self.assertIn(int(report.group(2), 16), code_range())

    def check_failure(self, fault, result, source):
        outcome = fault.outcomes["windows"]
        if fault.at == faults.SOURCE:
            self.check_report(result, outcome, faults.console_before_report(fault, BANNER, WAIT),
                              b"Source directory cannot be listed: %s (EInOutError)"
                              % source.encode())
        else:
            self.check_report(result, outcome)

    def test_shared_fault_cases(self):
        folder = faults.LIMITED_WORK
        for name, fault in faults.cases_for("windows"):
            with self.subTest(name):
                work = wine_run.fresh_folder(folder[3:])
                faults.build_case(fault, work)
                index = windows_path(folder, fault.index)
                source = windows_path(folder, fault.source)
                if fault.source == faults.EMPTY_DRIVE:
                    source = "Q:"
                    self.addCleanup(wine_run.unmap, "q", wine_run.empty_drive("q"))
                result = run(source, index)
                outcome = fault.outcomes["windows"]
                if outcome == faults.DOCUMENT:
                    self.assertEqual(result, (0, BANNER + WAIT + PROGRESS_MARK * fault.marks))
                    entries = scenarios.expected_entries(faults.listed_scenario(fault),
                                                         folder.encode(), b"\\",
                                                         scenarios.link_without_drive)
                    scenarios.check_document((work / fault.index).read_bytes(),
                                             scenarios.header(GENERATOR, b""), entries)
                else:
                    self.check_failure(fault, result, source)
                if faults.keeps_page(fault, "windows"):
                    self.assertEqual((work / fault.index).read_bytes(), faults.OLD_CONTENT)
                self.assertEqual(faults.made_in(work), faults.made_for(fault, "windows"))

    def test_full_device(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("this machine has no full device")
        wine_run.fresh_folder("EMPTY")
        self.check_report(run("C:\\EMPTY", "Z:\\dev\\full"), 101)


if __name__ == "__main__":
    unittest.main()
