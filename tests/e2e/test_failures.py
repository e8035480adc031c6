"""Faults of the source and the index file: the shared fault cases end in the document or
in a report on standard error and the failure number; a console that is closed or gone
ends nothing."""

import os
import unittest

from native import (BANNER, GENERATOR, MARK, WAIT, TreeTest, as_nobody, link_for,
                    program_for_anyone, row_of_marks, run, scenarios)

import faults  # the shared fault cases, beside the scenarios on the path native.py sets

# What the report says of the source or the index file, and why, by failure number.
REASONS = {
    2: "Datei oder Verzeichnis nicht gefunden",
    5: "Ein-/Ausgabefehler",
    6: "Keine regul\u00e4re Datei",
    13: "Zugriff verweigert",
    20: "Ist kein Verzeichnis",
    21: "Ist ein Verzeichnis",
    36: "Dateiname zu lang",
    101: "Kein Platz mehr auf dem Ger\u00e4t",
}


# The shared cases that end otherwise on Linux: the page is never written where it stands, and
# a link to /dev/full names a device, refused before anything is written (test_page_file
# fills a real file system).
LINUX_OUTCOMES = {"index file on a full disk": 6}


def report(name, action, reason, subject="Die Indexdatei"):
    return ("FEHLER: %s \u201e%s\u201c %s: %s\n" % (subject, name, action, reason)).encode()


def report_of(name, number):
    """The report of a failed index file whose reason the failure number tells."""
    action = "kann nicht geschrieben werden" if number == 101 else "kann nicht angelegt werden"
    return report(name, action, REASONS[number])


def source_report_of(name, number):
    """The report of a source that cannot be listed."""
    return report(name, "kann nicht gelesen werden", REASONS[number], "Das Quellverzeichnis")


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
