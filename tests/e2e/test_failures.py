"""Faults of the source and the index file: the shared fault cases end in the document or
in a report on standard error and the failure number; a console that is closed or gone
ends nothing."""

import os
import unittest

from native import (BANNER, GENERATOR, MARK, WAIT, TreeTest, as_nobody, link_for,
                    program_for_anyone, row_of_marks, run, scenarios)
from reports import report_of, source_report_of

import faults  # the shared fault cases, beside the scenarios on the path native.py sets

# The shared cases that end otherwise on Linux: the page is never written where it stands, and
# a link to /dev/full names a device, refused before anything is written (test_page_file
# fills a real file system).
LINUX_OUTCOMES = {"index file on a full disk": 6}


class FaultsTest(TreeTest):
    def check_case(self, fault, work, outcome):
        options = {}
        if fault.setup in (faults.READ_ONLY, faults.CLOSED):  # as a user the modes hold back
            options = dict(program=program_for_anyone(self.root), preexec_fn=as_nobody)
        done = run(fault.source, fault.index, cwd=work, **options)
        if outcome != faults.DOCUMENT:
            reported = (source_report_of(fault.source, outcome) if fault.at == faults.SOURCE
                        else report_of(fault.index, outcome))
            self.assertEqual((done.stdout, done.stderr),
                             (faults.console_before_report(fault, BANNER, WAIT), reported))
            self.assertEqual(done.returncode, outcome)
            return
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (0, BANNER + WAIT + row_of_marks(fault.marks), b""))
        index = work / fault.index
        entries = scenarios.expected_entries(faults.listed_scenario(fault), os.fsencode(work),
                                             b"/", lambda path: link_for(path, index.parent),
                                             fields_of=scenarios.native_fields_of)
        scenarios.check_document(index.read_bytes(), scenarios.header(GENERATOR, b""), entries)

    def test_shared_fault_cases(self):
        for name, fault in faults.cases_for("linux"):
            with self.subTest(name):
                work = self.root / name.replace(" ", "_")
                work.mkdir()
                os.chmod(work, 0o755)
                faults.build_case(fault, work)
                kept = faults.keeps_page(fault, "linux")
                before = os.stat(work / fault.index) if kept else None
                self.check_case(fault, work, LINUX_OUTCOMES.get(name, fault.outcomes["linux"]))
                if kept:  # left exactly as it was
                    after = os.stat(work / fault.index)
                    self.assertEqual((work / fault.index).read_bytes(), faults.OLD_CONTENT)
                    self.assertEqual((after.st_mode, after.st_size, after.st_mtime_ns),
                                     (before.st_mode, before.st_size, before.st_mtime_ns))
                self.assertEqual(faults.made_in(work), faults.made_for(fault, "linux"))

    def test_index_path_beyond_the_longest_path(self):
        (self.root / "src").mkdir()
        long_name = "x/" * 3000 + "i.html"
        done = run("src", long_name, cwd=self.root)
        self.assertEqual((done.stdout, done.stderr), (BANNER + WAIT, report_of(long_name, 36)))
        self.assertEqual(done.returncode, 36)

    def test_closed_or_broken_console_still_gives_the_whole_index(self):
        source = self.root / "src"
        scenarios.build_tree(scenarios.SCENARIOS["mixed"], source)
        expected = self.index(source)[0]

        def close_stdout():
            os.close(1)

        read_end, write_end = os.pipe()
        os.close(read_end)
        for name, options in [("closed", {"preexec_fn": close_stdout}),
                              ("broken pipe", {"stdout": write_end})]:
            with self.subTest(console=name):
                os.unlink(self.root / "index.html")
                done = run(source, self.root / "index.html", **options)
                self.assertEqual(done.returncode, 0)
                self.assertEqual((self.root / "index.html").read_bytes(), expected)
        os.close(write_end)
        self.assertTrue(expected.endswith(scenarios.FOOTER))
        self.assertNotIn(MARK, expected)


if __name__ == "__main__":
    unittest.main()
