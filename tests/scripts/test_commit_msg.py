"""The commit-msg hook: a subject of at most 72 characters that starts with the area it
changes, as a folder or file of the tree."""

import os
import pathlib
import subprocess
import tempfile
import unittest

TOP = pathlib.Path(__file__).resolve().parents[2]
HOOK = TOP / "scripts" / "hooks" / "commit-msg"


def check(subject):
    with tempfile.NamedTemporaryFile("w", suffix=".msg", delete=False) as message:
        message.write("# a comment git leaves\n%s\n\nThe body.\n" % subject)
    try:
        return subprocess.run([HOOK, message.name], cwd=TOP, capture_output=True, text=True)
    finally:
        os.unlink(message.name)


class CommitMessageTest(unittest.TestCase):
    def test_subjects(self):
        cases = [
            ("sys/posix/walk: one level less", True),  # a folder under src/
            ("tests/e2e, bench: the audio tree", True),  # several areas
            ("README: the statuses", True),  # a file without its ending
            ("tags/tagged_files: by the last byte", True),  # a file under src/
            ("cmake/release: the date", True),
            ("posix: no such folder", False),
            ("sys/nowhere: no such folder", False),
            ("no area at all", False),
            ("README: " + "x" * 65, False),  # 73 characters
            ("README: " + "x" * 64, True),  # 72
            ("README: Größe " + "ä" * 58, True),  # 72 characters, more bytes
        ]
        for subject, accepted in cases:
            with self.subTest(subject):
                done = check(subject)
                self.assertEqual(done.returncode == 0, accepted, done.stderr)
                self.assertEqual(done.stderr == "", accepted, done.stderr)


if __name__ == "__main__":
    unittest.main()
