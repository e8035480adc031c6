"""`cmake --install` of this build: the program in bin/, the manual pages in share/man in
English and German, the licence beside them; the installed program does the whole job."""

import os
import subprocess
import unittest

import release


class Install(unittest.TestCase):
    def test_install_into_a_prefix(self):
        prefix = release.fresh_folder("install-", self.addCleanup)
        subprocess.run([os.environ["TOLVANE_CMAKE"], "--install", str(release.BUILD_DIR),
                        "--prefix", str(prefix)],
                       check=True, stdout=subprocess.DEVNULL, timeout=120)
        installed = sorted(str(path.relative_to(prefix))
                           for path in prefix.rglob("*") if not path.is_dir())
        self.assertEqual(installed, ["bin/tolvane", "share/doc/tolvane/LICENSE",
                                     "share/man/de/man1/tolvane.1", "share/man/man1/tolvane.1"])
        self.assertEqual((prefix / "share/doc/tolvane/LICENSE").read_bytes(),
                         (release.SOURCE_DIR / "LICENSE").read_bytes())
        release.check_version(self, prefix / "bin" / "tolvane")
        release.check_native_run(self, prefix / "bin" / "tolvane")


if __name__ == "__main__":
    unittest.main()
