"""The commit-msg hook: a subject of at most 72 characters that starts with the area it
changes, as a folder or file of the tree."""

import os
import pathlib
import subprocess
import tempfile
import unittest

TOP = pathlib.Path(__file__).resolve().parents[2]
HOOK = TOP / "scripts" / "hooks" / "commit-msg"


def check(subject, *commit, top=TOP):
    with tempfile.NamedTemporaryFile("w", suffix=".msg", delete=False) as message:
        message.write("# a comment git leaves\n%s\n\nThe body.\n" % subject)
    try:
        return subprocess.run([HOOK, message.name, *commit], cwd=top, capture_output=True,
                              text=True)
    finally:
        os.unlink(message.name)


def git(top, *arguments):
    subprocess.run(["git", "-c", "user.name=T", "-c", "user.email=t@example.org", *arguments],
                   cwd=top, check=True, capture_output=True)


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

    def test_areas_of_a_commit_are_those_of_its_tree(self):
        """Checked against a commit, as CI checks the history: an area is a folder or file
        of that commit's tree, whatever the work tree holds now."""
        with tempfile.TemporaryDirectory() as top:
            os.makedirs(os.path.join(top, "src", "tags"))
            for name in ["src/tags/flac.cpp", "docs/old.md"]:
                os.makedirs(os.path.dirname(os.path.join(top, name)), exist_ok=True)
                open(os.path.join(top, name), "w").close()
            git(top, "init", "-q")
            git(top, "add", ".")
            git(top, "commit", "-q", "-m", "first")
            git(top, "rm", "-q", "docs/old.md")
            os.makedirs(os.path.join(top, "fresh"))  # in the work tree only
            cases = [
                ("tags: a folder under src/", True),
                ("tags/flac: a file without its ending", True),
                ("docs/old: gone from the work tree since", True),
                ("src/tag: only the start of a name", False),
                ("fresh: not in the commit", False),
            ]
            for subject, accepted in cases:
                with self.subTest(subject):
                    done = check(subject, "HEAD", top=top)
                    self.assertEqual(done.returncode == 0, accepted, done.stderr)


if __name__ == "__main__":
    unittest.main()
