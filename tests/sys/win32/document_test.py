"""The index documents the Windows program writes under Wine: the worked example from
C:\\MP3 byte for byte, the shared scenario trees and hostile names, and the sizes that only
this build meets (files of 4 GiB and more)."""

import unittest

import wine_run
from wine_run import BANNER, GENERATOR, PROGRESS_MARK, WAIT, run, scenarios

import names  # the hostile names every build shares, beside the scenarios wine_run finds


def windows_name(relative):
    return relative.replace("/", "\\")


class Documents(unittest.TestCase):
    def run_job(self, source, index, *title, marks=0):
        """Runs the program on C:\\<source> into C:\\<index>; the index file's bytes."""
        wine_run.remove(wine_run.DRIVE_C / index)
        result = run("C:\\" + windows_name(source), "C:\\" + windows_name(index), *title)
        self.assertEqual(result, (0, BANNER + WAIT + PROGRESS_MARK * marks))
        return (wine_run.DRIVE_C / index).read_bytes()

    def test_worked_example_from_c_mp3(self):
        scenarios.build_tree(scenarios.WORKED_EXAMPLE, wine_run.fresh_folder("MP3").parent)
        document = self.run_job("MP3", "WORKED.HTM", "Sch\u00f6ne", "Lieder")
        self.assertEqual(document, scenarios.worked_example(GENERATOR, b"MP3\\Alte%20Lieder.mp3"))

    def test_shared_scenarios(self):
        for name, scenario in sorted(scenarios.SCENARIOS.items()):
            with self.subTest(scenario=name):
                source = "SCN/" + name.upper()
                scenarios.build_tree(scenario, wine_run.fresh_folder(source))
                document = self.run_job(source, source + ".HTM",
                                        marks=len(scenarios.folders_of(scenario)))
                expected = scenarios.expected_entries(
                    scenario, b"C:\\" + windows_name(source).encode(), b"\\",
                    scenarios.link_without_drive)
                scenarios.check_document(document, scenarios.header(GENERATOR, b""), expected)

    def test_hostile_names(self):
        # The Unix names reach the program as their code page 1252 bytes.
        placed = names.place_names(names.WINDOWS, wine_run.fresh_folder("HN"), b"C:\\HN", b"\\")
        document = self.run_job("HN", "HN.HTM", marks=1)
        scenarios.check_document(document, scenarios.header(GENERATOR, b""),
                                 names.drive_entries(names.WINDOWS, placed))
        names.check_links(names.WINDOWS, document, "C:\\HN.HTM", placed)

    def test_title_in_code_page_1252_and_true_sizes(self):
        folder = wine_run.fresh_folder("SOUND")
        big_size = 5 * 2**30 + 1000  # sparse: it takes no room on the disk
        trailer = scenarios.tag(b"Lang", b"Gross", b"Riesig")
        with open(folder / "BIG.MP3", "wb") as big:
            big.truncate(big_size - len(trailer))
            big.seek(big_size - len(trailer))
            big.write(trailer)
        fields = (scenarios.field(b"Gross"), scenarios.field(b"Lang"), scenarios.field(b"Riesig"))
        expected = [scenarios.entry(b"SOUND\\BIG.MP3", b"BIG.MP3", big_size, fields)]
        document = self.run_job("SOUND", "SOUND.HTM", "Gr\u00fc\u00dfe", "\u00e9t\u00e9")
        scenarios.check_document(
            document, scenarios.header(GENERATOR, b"Gr&uuml;&szlig;e \xe9t\xe9 "), expected)
        self.assertIn(b"(5.242.880 kB)", document)

    def test_device_names_keep_their_listed_size(self):
        # Windows opens a device for NUL.mp3 or AUX.mp3, whatever the folder: measured
        # there, such a file would show the device's length, 0, instead of its own.
        folder = wine_run.fresh_folder("DEV")
        names_and_sizes = [("NUL.mp3", 5000), ("AUX.mp3", 7000), ("SONG.mp3", 3000)]
        for name, size in names_and_sizes:
            (folder / name).write_bytes(scenarios.mp3(size))
        expected = [scenarios.entry(b"DEV\\" + name.encode(), name.encode(), size)
                    for name, size in names_and_sizes]
        document = self.run_job("DEV", "DEV.HTM")
        scenarios.check_document(document, scenarios.header(GENERATOR, b""), expected)


if __name__ == "__main__":
    unittest.main()
