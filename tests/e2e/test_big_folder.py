"""A folder of a million entries: each listed once, and the run's memory grows by no more than
64 bytes an entry over a folder of a few thousand: the folder is held whole while it is walked."""

import os
import re
import subprocess
import sys
import unittest

from native import GENERATOR, PROGRAM, TreeTest, scenarios

ENTRIES = 1000000
FEW = 3000
MARGIN_KB = 2048  # what the peak varies by from run to run is a few hundred kB
BYTES_PER_ENTRY = 64

# The peak memory of one run of the program, measured from a process of its own.
PEAK = """import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)"""


def entry_of(name):
    return scenarios.entry(b"src/" + name, name, 0)


class BigFolderTest(TreeTest):
    def work_folder(self):
        """A tmpfs for the tree where this machine can mount one: the files are made and
        gone quickly; elsewhere the test's own folder."""
        try:
            return self.mount_tmpfs("work", "size=1g,nr_inodes=%d" % (ENTRIES + 10000))
        except unittest.SkipTest:
            folder = self.root / "work"
            folder.mkdir(exist_ok=True)
            return folder

    def make_folder(self, folder, count):
        os.makedirs(folder)
        fd = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        try:
            for n in range(count):
                os.close(os.open("%07d" % n, os.O_WRONLY | os.O_CREAT | os.O_EXCL, dir_fd=fd))
        finally:
            os.close(fd)

    def peak_kb(self, source, index):
        # The sanitizer's quarantine would keep every freed block: only what is held counts.
        env = dict(os.environ, ASAN_OPTIONS="quarantine_size_mb=1")
        done = subprocess.run([sys.executable, "-c", PEAK, PROGRAM, source, index],
                              stdout=subprocess.PIPE, check=True, cwd=source.parent, env=env)
        return int(done.stdout)

    def test_million_entries_in_one_folder(self):
        work = self.work_folder()
        self.make_folder(work / "few" / "src", FEW)
        self.make_folder(work / "many" / "src", ENTRIES)
        few = self.peak_kb(work / "few" / "src", "index.html")
        many = self.peak_kb(work / "many" / "src", "index.html")
        self.assertLess(many, few + MARGIN_KB + ENTRIES * BYTES_PER_ENTRY // 1024, (few, many))

        document = (work / "many" / "index.html").read_bytes()
        header = scenarios.header(GENERATOR, b"")
        self.assertTrue(document.startswith(header))
        self.assertTrue(document.endswith(scenarios.FOOTER))
        # Every entry whole, each name once: the names are of one length, and so are entries.
        whole = re.findall(rb'<LI><A HREF="src/(\d{7})"><FONT SIZE="2">\1</FONT></A>\r\n'
                           rb'<FONT SIZE="1">\(0 kB\)\r\n</FONT>\r\n</LI>\r\n', document)
        self.assertEqual(len(whole), ENTRIES)
        self.assertEqual(set(whole), {b"%07d" % n for n in range(ENTRIES)})
        self.assertEqual(len(document), len(header) + ENTRIES * len(entry_of(b"0000000")) +
                         len(scenarios.FOOTER))

    def test_folder_of_many_tagged_mp3_files(self):
        # Each file's trailer is 128 bytes: beyond a bound they are read by the probe, not
        # held ahead, so that the folder costs no more an entry than any other.
        count = ENTRIES // 10
        work = self.work_folder()
        trailer = scenarios.tag(b"Titel", b"Interpret", b"Album")
        for name, files in [("few", FEW), ("many", count)]:
            source = work / name / "src"
            source.mkdir(parents=True)
            for n in range(files):
                (source / ("%07d.mp3" % n)).write_bytes(trailer)
        few = self.peak_kb(work / "few" / "src", "index.html")
        many = self.peak_kb(work / "many" / "src", "index.html")
        self.assertLess(many, few + MARGIN_KB + count * BYTES_PER_ENTRY // 1024, (few, many))

        fields = (b"Interpret", b"Titel", b"Album")
        entries = [scenarios.entry(b"src/%07d.mp3" % n, b"%07d.mp3" % n, len(trailer), fields)
                   for n in range(count)]
        scenarios.check_document((work / "many" / "index.html").read_bytes(),
                                 scenarios.header(GENERATOR, b""), entries)


if __name__ == "__main__":
    unittest.main()
