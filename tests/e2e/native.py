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

BANNER = ("Tolvane v1.0 (Linux)  Programm zum Erstellen von HTML Indexdateien\n"
          "Freie Software, ohne jede Gew\u00e4hrleistung.\n"
          "\n").encode()
ERROR = b"FEHLER: Es wurden zu wenige Parameter angegeben.\n\n"
USAGE = "".join(line + "\n" for line in [
    "Syntax: TOLVANE QuellVerz Indexdatei [\u00dcberschrift]",
    "",
    "        QuellVerz   ist das Verzeichnis, in dem die Dateien liegen,",
    "                    von denen die Indexdatei erstellt werden soll.",
    "        Indexdatei  Vollst\u00e4ndiger Pfad und Name der zu erstellenden",
    "                    Indexdatei",
    "        \u00dcberschrift Eine \u00dcberschrift f\u00fcr die zu erstellende Indexdatei.",
    "                    Diese sollte 40 Zeichen nicht \u00fcberschreiten.",
    "",
    "Beispiele:",
    "",
    "  TOLVANE C: D:\\Index.Htm Meine komplette Festplatte C",
    "  TOLVANE D:\\Sound\\MP3 D:\\Sound\\MP3\\SoundIndex.HTML Die gesamten MP3s",
]).encode()
WAIT = b"Einen Moment, bitte!\n"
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
