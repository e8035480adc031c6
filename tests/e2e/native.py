"""Running the native build, and what its console and document look like."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ["TOLVANE_SCENARIOS"])
import scenarios  # noqa: E402

PROGRAM = os.environ["TOLVANE"]
GENERATOR = b"Tolvane v1.0 (Linux)"

BANNER, ERROR, USAGE, WAIT = scenarios.console_texts("Linux", "utf-8", b"\n")
MARK = "\u00b7".encode()


def run(*args, cwd=None, **options):
    """Runs the program with `args` (str or bytes); gives the completed process."""
    options.setdefault("stdout", subprocess.PIPE)
    return subprocess.run([PROGRAM, *args], cwd=cwd, stderr=subprocess.PIPE, timeout=600,
                          **options)


def link_for(path, index_folder):
    """The link the native build writes: the path relative to the index file's folder,
    every byte that could mislead a browser percent-encoded, markup escaped."""
    relative = os.path.relpath(os.fsencode(path), os.fsencode(index_folder))
    out = bytearray()
    for byte in relative:
        if byte in b" %#?\\" or byte < 0x20 or byte >= 0x7F:
            out += b"%%%02X" % byte
        else:
            out += scenarios.escape_markup(bytes([byte]))
    return bytes(out)


class TreeTest(unittest.TestCase):
    """A test with a fresh folder of its own."""

    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="tolvane-"))
        os.chmod(self.root, 0o755)
        # rm copes with trees deeper than Python's recursion and with closed folders.
        self.addCleanup(subprocess.run, ["rm", "-rf", "--", self.root], check=True)

    def index(self, source, *title, index_name="index.html", **options):
        """Runs the program on `source`; gives (document, console); checks it succeeded."""
        index = self.root / index_name
        done = run(os.fsencode(source), os.fsencode(index), *title, **options)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(done.stderr, b"")
        self.assertTrue(done.stdout.startswith(BANNER + WAIT), done.stdout)
        return index.read_bytes(), done.stdout[len(BANNER + WAIT):]
