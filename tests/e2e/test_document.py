"""The index document, byte for byte, on real trees."""

import os
import unittest

from native import GENERATOR, TreeTest, link_for, row_of_marks, run, scenarios

CRLF = b"\r\n"


class DocumentTest(TreeTest):
    def test_worked_example(self):
        scenarios.build_tree(scenarios.WORKED_EXAMPLE, self.root)
        document, console = self.index(self.root / "MP3", "Sch\u00f6ne", "Lieder",
                                       index_name="Index.htm")
        self.assertEqual(document, scenarios.worked_example(
            GENERATOR, b"MP3/Alte%20Lieder.mp3", (b"Chor Nord", b"Alte Lieder", b"Sammlung 1")))
        self.assertEqual(console, b"")

    def test_shared_scenarios(self):
        for name in scenarios.scenario_names():
            with self.subTest(scenario=name):
                source = self.root / name
                scenarios.build_tree(scenarios.SCENARIOS[name], source)
                document, console = self.index(source, "Titel")
                entries = scenarios.expected_entries(
                    scenarios.SCENARIOS[name], os.fsencode(source), b"/",
                    lambda path: link_for(path, self.root), fields_of=scenarios.native_fields_of)
                scenarios.check_document(document, scenarios.header(GENERATOR, b"Titel "),
                                         entries)
                folders = scenarios.folders_of(scenarios.SCENARIOS[name])
                self.assertEqual(console, row_of_marks(len(folders)))

    def test_empty_tree_is_eleven_lines(self):
        (self.root / "src").mkdir()
        document, console = self.index(self.root / "src")
        self.assertEqual(document, scenarios.header(GENERATOR, b"") + scenarios.FOOTER)
        self.assertEqual(document.count(CRLF), 11)
        self.assertIn(b'<H2 ALIGN="center">  </H2>\r\n', document)
        self.assertEqual(console, b"")

    def test_title_words_are_joined_whole_and_escaped(self):
        (self.root / "src").mkdir()
        words = ["<b>Die", "&", '"ganzen"', "x" * 300]
        document, _ = self.index(self.root / "src", *words)
        self.assertIn(b'<H2 ALIGN="center"> &lt;b&gt;Die &amp; &quot;ganzen&quot; ' + b"x" * 300 +
                      b"  </H2>\r\n", document)

    def test_existing_index_is_emptied(self):
        (self.root / "src").mkdir()
        (self.root / "index.html").write_bytes(b"old" * 10000)
        document, _ = self.index(self.root / "src")
        self.assertEqual(document, scenarios.header(GENERATOR, b"") + scenarios.FOOTER)

    def test_one_argument_writes_index_htm_in_the_current_folder(self):
        (self.root / "src").mkdir()
        (self.root / "src" / "a.txt").write_bytes(b"a")
        done = run("src", cwd=self.root)
        self.assertEqual(done.returncode, 0)
        self.assertIn(b'<LI><A HREF="src/a.txt">', (self.root / "Index.HTM").read_bytes())

    def test_links_lead_from_the_index_folder_to_the_files(self):
        scenarios.build_tree(scenarios.Scenario(files=[("music/a/b.txt", b"")], dirs=["out/x"]),
                             self.root)
        cases = [  # (source as given, index, link)
            (self.root / "music", self.root / "index.html", b"music/a/b.txt"),
            (self.root / "music", self.root / "music" / "i.html", b"a/b.txt"),
            (self.root / "music/", self.root / "out" / "x" / "i.html", b"../../music/a/b.txt"),
            (self.root / "music" / "a", self.root / "out" / "i.html", b"../music/a/b.txt"),
            ("music/../music/./a", self.root / "i.html", b"music/a/b.txt"),
        ]
        for source, index, link in cases:
            with self.subTest(source=source, index=index):
                done = run(source, index, cwd=self.root)
                self.assertEqual(done.returncode, 0, done.stdout)
                self.assertIn(b'<LI><A HREF="' + link + b'">', index.read_bytes())

    def test_long_paths_and_lines_are_written_whole(self):
        deep = self.root / "src" / ("d" * 200) / ("e" * 200)
        deep.mkdir(parents=True)
        (deep / ("f" * 200 + ".mp3")).write_bytes(scenarios.mp3(1024))
        document, console = self.index(self.root / "src")
        link = b"src/" + b"d" * 200 + b"/" + b"e" * 200 + b"/" + b"f" * 200 + b".mp3"
        self.assertIn(b'<LI><A HREF="' + link + b'"><FONT SIZE="2">' + b"f" * 200 +
                      b'.mp3</FONT></A>\r\n<FONT SIZE="1">(1 kB)\r\n</FONT>\r\n', document)
        self.assertEqual(console, row_of_marks(2))

    def test_sizes_round_down_to_whole_kilobytes(self):
        sizes = [0, 1023, 1024, 1048576, 1048575 + 1024]
        for size in sizes:
            (self.root / "src").mkdir(exist_ok=True)
            (self.root / "src" / ("s%d.bin" % size)).write_bytes(b"\0" * size)
        document, _ = self.index(self.root / "src")
        for size, text in zip(sizes, [b"0", b"0", b"1", b"1.024", b"1.024"]):
            self.assertIn(b'<A HREF="src/s%d.bin"><FONT SIZE="2">s%d.bin</FONT></A>\r\n'
                          b'<FONT SIZE="1">(' % (size, size) + text + b" kB)", document)

    def test_sparse_file_beyond_4_gib_has_its_true_size_and_tag(self):
        (self.root / "src").mkdir()
        big = self.root / "src" / "big.mp3"
        with open(big, "wb") as f:
            f.truncate(5 * 2**30 - 128)
            f.seek(5 * 2**30 - 128)
            f.write(scenarios.tag(b"Weit", b"Hinten", b"Am Ende"))
        document, _ = self.index(self.root / "src")
        self.assertIn(b'<FONT SIZE="1">(5.242.880 kB)\r\n<BR>\r\nHinten - Weit<BR>\r\nAm Ende\r\n',
                      document)


if __name__ == "__main__":
    unittest.main()
