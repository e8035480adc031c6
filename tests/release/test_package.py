"""The Debian package: made by cmake/package-deb.cmake from a Release build of its own,
checked by lintian, unpacked into a scratch root, and the program it installs run there.
Every warning lintian still gives must be named in the README."""

import gzip
import os
import re
import subprocess
import unittest

import release

LAYOUT = [
    "usr/bin/tolvane",
    "usr/share/doc/tolvane/changelog.gz",
    "usr/share/doc/tolvane/copyright",
    "usr/share/man/de/man1/tolvane.1.gz",
    "usr/share/man/man1/tolvane.1.gz",
]


def output(*command, **options):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, timeout=600,
                          **options).stdout.decode()


def section_names(program):
    """The names of the program file's sections, in their order."""
    listing = output("readelf", "--section-headers", "--wide", str(program))
    return re.findall(r"^\s*\[\s*[1-9]\d*\]\s+(\S+)", listing, re.MULTILINE)


def readme_section(title):
    text = (release.SOURCE_DIR / "README.md").read_text()
    return text.split("## " + title + "\n", 1)[1].split("\n## ", 1)[0]


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = release.fresh_folder("deb-", cls.addClassCleanup)
        build = cls.work / "build"
        subprocess.run([os.environ["TOLVANE_CMAKE"], "-DBUILD_DIR=%s" % build, "-P",
                        str(release.SOURCE_DIR / "cmake" / "package-deb.cmake")],
                       check=True, stdout=subprocess.DEVNULL, timeout=600)
        architecture = output("dpkg", "--print-architecture").strip()
        cls.package = build / ("tolvane_%s_%s.deb" % (release.VERSION, architecture))
        cls.root = cls.work / "root"
        subprocess.run(["dpkg-deb", "-x", str(cls.package), str(cls.root)], check=True)

    def test_lintian_finds_no_error_and_the_readme_names_every_warning(self):
        done = subprocess.run(["lintian", "--display-level", ">=warning", str(self.package)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        tags = re.findall(r"^([EW]): tolvane[^:]*: (\S+)", done.stdout.decode(), re.MULTILINE)
        self.assertEqual([tag for kind, tag in tags if kind == "E"], [], done.stdout.decode())
        self.assertEqual(done.returncode, 0, done.stdout.decode() + done.stderr.decode())
        named = readme_section("Installing")
        for _, tag in tags:
            self.assertIn("`%s`" % tag, named)

    def test_control_fields(self):
        fields = output("dpkg-deb", "--show", "--showformat",
                        "${Package} ${Version} ${Architecture}\n${Depends}", str(self.package))
        first, depends = fields.split("\n")
        architecture = self.package.stem.split("_")[2]
        self.assertEqual(first, "tolvane %s %s" % (release.VERSION, architecture))
        self.assertRegex(depends, r"^libc6 \(>= [0-9.]+\)")  # computed by dpkg-shlibdeps

    def test_files_as_debian_expects_them(self):
        files = sorted(str(path.relative_to(self.root))
                       for path in self.root.rglob("*") if not path.is_dir())
        self.assertEqual(files, LAYOUT)
        for name in ["changelog.gz", "../../man/man1/tolvane.1.gz",
                     "../../man/de/man1/tolvane.1.gz"]:
            with self.subTest(name=name):
                packed = (self.root / "usr/share/doc/tolvane" / name).read_bytes()
                # gzip -9n: no name, no time stamp, the best compression.
                self.assertEqual((packed[3] & 0x08, packed[4:8], packed[8]), (0, b"\0" * 4, 2))
                gzip.decompress(packed)

    def test_copyright_is_machine_readable_and_grants_the_licence(self):
        copyright = (self.root / "usr/share/doc/tolvane/copyright").read_text()
        self.assertTrue(copyright.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("\nFiles: *\n", copyright)
        # The licence paragraph, each line indented by one blank, " ." for an empty one.
        granted = copyright.split("\nLicense: Expat\n")[-1].rstrip("\n").split("\n")
        granted = "\n".join("" if line == " ." else line[1:] for line in granted)
        licence = (release.SOURCE_DIR / "LICENSE").read_text().split("\n\n", 2)[2]
        self.assertEqual(granted, licence.rstrip("\n"))

    def test_changelog_in_debian_format(self):
        changelog = self.work / "changelog"
        changelog.write_bytes(
            gzip.decompress((self.root / "usr/share/doc/tolvane/changelog.gz").read_bytes()))
        fields = output("dpkg-parsechangelog", "-l", str(changelog), "-S", "Version")
        self.assertEqual(fields.strip(), release.VERSION)

    def test_installed_manual_pages_render(self):
        for page in ["usr/share/man/man1/tolvane.1.gz", "usr/share/man/de/man1/tolvane.1.gz"]:
            with self.subTest(page=page):
                done = subprocess.run(["man", "--warnings", "-l", str(self.root / page)],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      env=dict(os.environ, MANWIDTH="80", LANG="C.UTF-8"),
                                      timeout=60)
                self.assertEqual((done.returncode, done.stderr.decode()), (0, ""))
                self.assertIn("tolvane " + release.VERSION, done.stdout.decode())

    def test_program_stripped_as_debian_strips_it(self):
        # Gone: the symbols, the debugging sections and the compiler's .comment. Kept: the
        # .note.* sections (the ABI tag, the build ID, the properties the loader checks).
        built = section_names(self.work / "build" / "tolvane")
        self.assertIn(".comment", built)
        dropped = {".comment", ".note", ".symtab", ".strtab"}
        kept = [name for name in built if name not in dropped and not name.startswith(".debug")]
        self.assertEqual(section_names(self.root / "usr/bin/tolvane"), kept)
        self.assertIn(".note.gnu.build-id", kept)

    def test_program_binds_every_symbol_at_start(self):
        # Debian's hardening links with -z now: the tables of addresses become read-only.
        dynamic = output("readelf", "--dynamic", "--wide", str(self.root / "usr/bin/tolvane"))
        self.assertRegex(dynamic, r"\(FLAGS\)\s+BIND_NOW\b")
        self.assertRegex(dynamic, r"\(FLAGS_1\)\s+Flags:.*\bNOW\b")

    def test_installed_program_does_the_job(self):
        program = self.root / "usr/bin/tolvane"
        release.check_version(self, program)
        release.check_native_run(self, program)


if __name__ == "__main__":
    unittest.main()
