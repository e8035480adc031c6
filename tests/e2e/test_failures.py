"""Failures of the index file end the run with a report and the failure number; a console
that is closed or gone ends nothing."""

import os
import unittest

from native import BANNER, MARK, WAIT, TreeTest, run, scenarios


def report(name, action, reason):
    return ("FEHLER: Die Indexdatei \u201e%s\u201c %s: %s\n" % (name, action, reason)).encode()


class IndexFailureTest(TreeTest):
    def test_reports_name_the_failure_and_end_with_its_number(self):
        (self.root / "src").mkdir()
        (self.root / "src" / "a.txt").write_bytes(b"a")
        long_name = "x/" * 3000 + "i.html"
        cases = [  # (index file, report, status)
            ("/dev/full", report("/dev/full", "kann nicht geschrieben werden",
                                 "Kein Platz mehr auf dem Ger\u00e4t"), 101),
            ("missing/i.html", report("missing/i.html", "kann nicht angelegt werden",
                                      "Datei oder Verzeichnis nicht gefunden"), 2),
            ("src", report("src", "kann nicht angelegt werden", "Ist ein Verzeichnis"), 21),
            (long_name, report(long_name, "kann nicht angelegt werden", "Dateiname zu lang"), 36),
        ]
        for index, expected, status in cases:
            with self.subTest(index=index[:20]):
                done = run("src", index, cwd=self.root)
                self.assertEqual(done.stdout, BANNER + WAIT + expected)
                self.assertEqual(done.returncode, status)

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
