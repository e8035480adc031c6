"""The archive for DOS, Windows and OS/2: its members, its texts as DOS reads them, and
the DOS and Windows programs run from the unpacked files under DOSBox and Wine.

Beside the shared environment (release.py) the build gives TOLVANE_ARCHIVE, and
TOLVANE_OS2_EXE when it makes the OS/2 program; DOSBox and Wine come as the DOS and
Windows tests have them (TOLVANE_DOSBOX, the Wine variables of tests/sys/win32)."""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import unittest

import release

ARCHIVE = pathlib.Path(os.environ["TOLVANE_ARCHIVE"])
WITH_OS2 = bool(os.environ.get("TOLVANE_OS2_EXE"))
PROGRAMS = {"DOS/TOLVANE.COM": "DOS", "WINDOWS/TOLVANE.EXE": "Windows"}
if WITH_OS2:
    PROGRAMS["OS2/TOLVANE.EXE"] = "OS/2"
TEXTS = {"README.TXT": "Exit status", "LIESMICH.TXT": "R\u00fcckgabewert", "LICENSE.TXT": None}
scenarios = release.scenarios
TREE = scenarios.SCENARIOS["mixed"]

sys.path.insert(0, str(release.SOURCE_DIR / "tests" / "sys" / "dos"))
sys.path.insert(0, str(release.SOURCE_DIR / "tests" / "sys" / "win32"))


def unpack(cleanup):
    """The archive unpacked by Info-ZIP's unzip into a fresh folder."""
    folder = release.fresh_folder("unpacked-", cleanup)
    subprocess.run(["unzip", "-q", str(ARCHIVE), "-d", str(folder)], check=True, timeout=60)
    return folder


class Contents(unittest.TestCase):
    def test_members_and_their_names(self):
        self.assertEqual(ARCHIVE.name, "tolvane-%s-dos-windows-os2.zip" % release.VERSION)
        listing = subprocess.run(["unzip", "-Z1", str(ARCHIVE)], check=True, timeout=60,
                                 stdout=subprocess.PIPE).stdout.decode().split()
        self.assertEqual(sorted(listing), sorted(list(PROGRAMS) + list(TEXTS)))
        for name in listing:
            for part in name.split("/"):
                self.assertRegex(part, r"^[A-Z0-9]{1,8}(\.[A-Z]{1,3})?$")

    def test_programs_are_the_built_ones(self):
        folder = unpack(self.addCleanup)
        built = {"DOS/TOLVANE.COM": os.environ["TOLVANE_DOS_COM"],
                 "WINDOWS/TOLVANE.EXE": os.environ["TOLVANE_EXE"],
                 "OS2/TOLVANE.EXE": os.environ.get("TOLVANE_OS2_EXE")}
        for name in PROGRAMS:
            with self.subTest(name=name):
                self.assertEqual((folder / name).read_bytes(),
                                 pathlib.Path(built[name]).read_bytes())

    def test_texts_in_code_page_850_with_cr_lf(self):
        folder = unpack(self.addCleanup)
        for name, heading in TEXTS.items():
            with self.subTest(name=name):
                data = (folder / name).read_bytes()
                self.assertTrue(data.endswith(b"\r\n"))
                self.assertNotIn(b"\n", data.replace(b"\r\n", b""))
                self.assertNotIn(b"\r", data.replace(b"\r\n", b""))
                text = data.decode("cp850")
                self.assertLessEqual(max(len(line) for line in text.split("\r\n")), 78)
                self.assertNotIn("@", text.replace("@PROJECT", ""))  # no marker left
                if heading is None:
                    continue
                self.assertIn(heading, text)
                self.assertIn(release.VERSION, text)
                for program, system in PROGRAMS.items():
                    self.assertIn(program.replace("/", "\\"), text)
                    limits = "\r\n%s (%s)\r\n" % (system, program.replace("/", "\\"))
                    self.assertIn(limits, text)  # the heading of its limits
                self.assertEqual("OS2\\TOLVANE.EXE" in text, WITH_OS2)
                self.assertIn("TOLVANE C: C:\\INDEX.HTM", text)

    def test_german_text_in_its_letters(self):
        text = (unpack(self.addCleanup) / "LIESMICH.TXT").read_bytes()
        # \x81 ue, \x84 ae, \x94 oe, \x9a Ue, \xe1 sharp s in code page 850.
        for letter in [b"\x81", b"\x84", b"\x94", b"\x9a", b"\xe1"]:
            self.assertIn(letter, text)


class DosFromArchive(unittest.TestCase):
    def test_unpacked_program_under_dosbox(self):
        import dos_cases  # the DOS tests' batch runner

        work = unpack(self.addCleanup)
        scenarios.build_tree(TREE, work / "MIXED")
        program = b"DOS\\TOLVANE.COM"
        runs = [dos_cases.Run(b" /?", program),
                dos_cases.Run(b" C:\\MIXED C:\\MIXED.HTM", program)]
        dosbox = argparse.Namespace(work=work, dosbox=os.environ["TOLVANE_DOSBOX"])
        dos_cases.run_in_dosbox(dosbox, runs)
        usage, job = runs
        self.assertEqual((usage.status, usage.output), ("1", dos_cases.BANNER + dos_cases.USAGE))
        marks = dos_cases.MARK * len(scenarios.folders_of(TREE))
        self.assertEqual((job.status, job.output),
                         ("0", dos_cases.BANNER + dos_cases.WAIT + marks))
        entries = scenarios.expected_entries(TREE, b"C:\\MIXED", b"\\",
                                             scenarios.link_without_drive)
        scenarios.check_document((work / "MIXED.HTM").read_bytes(),
                                 scenarios.header(dos_cases.GENERATOR, b""), entries)


class WindowsFromArchive(unittest.TestCase):
    def test_unpacked_program_under_wine(self):
        folder = unpack(self.addCleanup)
        os.environ["TOLVANE_EXE"] = str(folder / "WINDOWS" / "TOLVANE.EXE")
        import wine_run  # the Windows tests' runner, now of the unpacked program

        source = wine_run.fresh_folder("ARCHIVE/MIXED")
        self.addCleanup(shutil.rmtree, source.parent, ignore_errors=True)
        scenarios.build_tree(TREE, source)
        self.assertEqual(wine_run.run("/?"), (1, wine_run.BANNER + wine_run.USAGE))
        marks = wine_run.PROGRESS_MARK * len(scenarios.folders_of(TREE))
        self.assertEqual(wine_run.run("C:\\ARCHIVE\\MIXED", "C:\\ARCHIVE\\MIXED.HTM"),
                         (0, wine_run.BANNER + wine_run.WAIT + marks))
        entries = scenarios.expected_entries(TREE, b"C:\\ARCHIVE\\MIXED", b"\\",
                                             scenarios.link_without_drive)
        scenarios.check_document((source.parent / "MIXED.HTM").read_bytes(),
                                 scenarios.header(wine_run.GENERATOR, b""), entries)


if __name__ == "__main__":
    unittest.main()
