"""The manual pages, English and German, as the build fills them in: groff and mandoc
render them without a single warning, and they hold the sections a reader looks for."""

import re
import subprocess
import unittest

from release import BUILD_DIR, SOURCE_DIR, VERSION, native

PAGES = {
    "en": (BUILD_DIR / "man" / "man1" / "tolvane.1",
           ["NAME", "SYNOPSIS", "DESCRIPTION", "ARGUMENTS", "THE INDEX DOCUMENT",
            "EXIT STATUS", "NATIVE BEHAVIOUR", "EXAMPLES", "ENVIRONMENT", "FILES", "BUGS",
            "SEE ALSO"],
           "natural name order"),
    "de": (BUILD_DIR / "man" / "de" / "man1" / "tolvane.1",
           ["BEZEICHNUNG", "\u00dcBERSICHT", "BESCHREIBUNG", "ARGUMENTE", "DIE INDEXDATEI",
            "EXIT-STATUS", "VERHALTEN UNTER LINUX", "BEISPIELE", "UMGEBUNG", "DATEIEN", "FEHLER",
            "SIEHE AUCH"],
           "nat\u00fcrlicher Namensfolge"),
}


def run(*command, **options):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                          **options)


class ManualPages(unittest.TestCase):
    def test_groff_renders_without_a_warning(self):
        for language, (page, _, _) in PAGES.items():
            with self.subTest(language=language):
                # -k: the pages are UTF-8, as man-db hands them over.
                done = run("groff", "-k", "-man", "-ww", "-z", str(page))
                self.assertEqual((done.returncode, done.stderr.decode()), (0, ""))

    def test_mandoc_finds_no_error_or_warning(self):
        for language, (page, _, _) in PAGES.items():
            with self.subTest(language=language):
                done = run("mandoc", "-T", "lint", "-W", "warning", str(page))
                self.assertEqual((done.returncode, done.stdout + done.stderr), (0, b""))

    def test_sections_version_and_order_of_entries(self):
        for language, (page, sections, order) in PAGES.items():
            with self.subTest(language=language):
                done = run("mandoc", "-T", "utf8", str(page))
                self.assertEqual(done.returncode, 0, done.stderr)
                text = re.sub(".\b", "", done.stdout.decode())  # no bold by overstriking
                headings = [line for line in text.splitlines() if line[:1].isupper()]
                for section in sections:
                    self.assertIn(section, headings)
                self.assertIn("tolvane " + VERSION, text)
                self.assertIn(order, " ".join(text.split()))

    def test_every_variable_the_program_reads_is_documented(self):
        # The Linux layer names each variable it reads once, as a string of its own.
        named = set()
        for source in (SOURCE_DIR / "src" / "sys" / "posix").rglob("*.cpp"):
            named.update(re.findall(r'"(TOLVANE_[A-Z_]+)"', source.read_text()))
        self.assertIn("TOLVANE_GATHER_WORKERS", named)
        for language, (page, _, _) in PAGES.items():
            with self.subTest(language=language):
                text = page.read_text()
                section = "UMGEBUNG" if language == "de" else "ENVIRONMENT"
                environment = text.split(".SH " + section + "\n", 1)[1].split("\n.SH ", 1)[0]
                for variable in sorted(named):
                    self.assertIn(".B " + variable + "\n", environment)

    def test_every_status_the_program_can_end_with_is_documented(self):
        # The Linux layer keeps its statuses in one table; the manuals, the README's table
        # and the usage of --help name each of them, and no other.
        table = (SOURCE_DIR / "src" / "sys" / "posix" / "console" / "statuses.h").read_text()
        statuses = dict(re.findall(r"constexpr int k(\w+)Status = (\d+);", table))
        signalled = statuses.pop("Interrupted")
        expected = sorted(statuses.values(), key=int) + [signalled + "+n"]
        for language, (page, _, _) in PAGES.items():
            with self.subTest(language=language):
                section = "EXIT-STATUS" if language == "de" else "EXIT STATUS"
                text = page.read_text().split(".SH " + section + "\n", 1)[1].split("\n.SH ")[0]
                self.assertEqual(re.findall(r"^\.TP\n\.[BI] (\S+)$", text, re.MULTILINE),
                                 expected)
        readme = (SOURCE_DIR / "README.md").read_text()
        table = readme.split("Exit statuses on Linux", 1)[1].split("\n\n", 2)[1]
        self.assertEqual([row.split(" | ")[0].lstrip("| ").replace(" ", "")
                          for row in table.splitlines()[2:]], expected)
        usage = run(native.PROGRAM, "--help").stdout.decode().split("Exit-Status:\n", 1)[1]
        self.assertEqual(re.findall(r"^ {8}(\S+)", usage, re.MULTILINE), expected)


if __name__ == "__main__":
    unittest.main()
