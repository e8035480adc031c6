"""Running the native build, and what its console and document look like."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.environ["TOLVANE_SCENARIOS"])
import scenarios  # noqa: E402

PROGRAM = os.environ["TOLVANE"]
GENERATOR = b"Tolvane v1.0 (Linux)"

BANNER, ERROR, USAGE, WAIT = scenarios.console_texts("Linux", "utf-8", b"\n")
# On Linux the usage goes on with every status a run can end with.
USAGE += "".join(line + "\n" for line in [
    "",
    "Exit-Status:",
    "",
    "        0           Die Indexdatei ist vollst\u00e4ndig; oder die Hilfe ist gezeigt.",
    "        1           Es wurde kein Parameter angegeben.",
    "        66          Das Quellverzeichnis kann nicht gelesen werden.",
    "        71          Das System verweigert, was jeder Lauf braucht.",
    "        73          Die Indexdatei kann nicht angelegt, geschrieben oder ersetzt",
    "                    werden; die Seite, die dort stand, bleibt, wie sie war.",
    "        74          Die Standardausgabe kann nicht geschrieben werden.",
    "        200         Die Indexdatei ist geschrieben, aber unvollst\u00e4ndig: Was ihr",
    "                    fehlt, nennt die Standardfehlerausgabe.",
    "        128+n       Abgebrochen durch das Signal n (SIGINT, SIGTERM, SIGHUP);",
    "                    die Seite, die dort stand, bleibt, wie sie war.",
]).encode()
MARK = "\u00b7".encode()
# The status of a run whose page lacks what it named on standard error.
INCOMPLETE = 200
# The statuses of the failures, each for what became of the page: the source cannot be
# listed, the system refuses what every run needs, the page cannot be made (the old page
# stays), standard output cannot be written (what the run made is whole).
SOURCE_FAILED, SYSTEM_FAILED, PAGE_FAILED, CONSOLE_FAILED = 66, 71, 73, 74
# "WARNUNG: Die Tags der Datei „PATH“ fehlen: REASON"
TAGS_NOT_READ = re.compile(
    rb"WARNUNG: Die Tags der Datei \xe2\x80\x9e(.*?)\xe2\x80\x9c fehlen: ([^\n]*)\n")

# "WARNUNG: Der Eintrag „PATH“ wird ohne Größe gezeigt: REASON"
NOT_STATED = re.compile(
    "WARNUNG: Der Eintrag \u201e(.*?)\u201c wird ohne Gr\u00f6\u00dfe gezeigt: ([^\n]*)\n"
    .encode())


# "WARNUNG: Das Verzeichnis „PATH“ wird ausgelassen: REASON"
LEFT_OUT = re.compile(
    rb"WARNUNG: Das Verzeichnis \xe2\x80\x9e(.*?)\xe2\x80\x9c wird ausgelassen: ([^\n]*)\n")


# "WARNUNG: Der Eintrag „PATH“ wird ausgelassen: REASON" (a file or a folder)
ENTRY_LEFT_OUT = re.compile(
    "WARNUNG: Der Eintrag \u201e(.*?)\u201c wird ausgelassen: ([^\n]*)\n".encode())

# The closing line of a run that names what its page lacks: "WARNUNG: Die Indexdatei „PATH“
# ist unvollständig: 3 Ordner und 12 Dateien fehlen ganz oder teilweise"
PAGE_LACKING = re.compile(
    "WARNUNG: Die Indexdatei \u201e(.*?)\u201c ist unvollst\u00e4ndig: ([^\n]*)\n\\Z".encode())


def lacking_line(folders, files):
    """What the closing line says after the colon, for these counts."""
    def count(n, one, more):
        return "{:,}".format(n).replace(",", ".") + " " + (one if n == 1 else more)
    counted = ([count(folders, "Ordner", "Ordner")] if folders else []) + (
        [count(files, "Datei", "Dateien")] if files else [])
    verb = "fehlt" if folders + files == 1 else "fehlen"
    return "%s %s ganz oder teilweise" % (" und ".join(counted), verb)


def summed_up(stderr):
    """`stderr` of a run that wrote its page, without its closing line; which must stand
    last where, and only where, a warning names something the page lacks, and count every
    one of them: the folders left out, the files without size or tags, and the entries left
    out, which may be either. Gives (stderr without it, the page it names or None)."""
    closing = PAGE_LACKING.search(stderr)
    rest = stderr[:closing.start()] if closing else stderr
    warnings = rest.count(b"WARNUNG: ")
    if closing is None:
        if warnings:
            raise AssertionError("no closing line after the warnings: %r" % stderr[-300:])
        return rest, None
    folders, files = len(LEFT_OUT.findall(rest)), (
        len(NOT_STATED.findall(rest)) + len(TAGS_NOT_READ.findall(rest)))
    either = warnings - folders - files
    said = closing.group(2).decode()
    if not any(said == lacking_line(folders + n, files + either - n) for n in range(either + 1)):
        raise AssertionError("%r counts not the %d folders, %d files and %d entries named"
                             % (said, folders, files, either))
    return rest, closing.group(1)


def left_out(stderr):
    """(path, reason) of each folder named on standard error as left out, in order."""
    return [(path, reason.decode()) for path, reason in LEFT_OUT.findall(stderr)]


def not_stated(stderr):
    """(path, reason) of each entry named on standard error as shown without its size."""
    return [(path, reason.decode()) for path, reason in NOT_STATED.findall(stderr)]


def tags_not_read(stderr):
    """(path, reason) of each file named on standard error as shown without its tags."""
    return [(path, reason.decode()) for path, reason in TAGS_NOT_READ.findall(stderr)]


def row_of_marks(folders):
    """The progress marks of a run over `folders` folders, and the line end that follows
    them once the run is done."""
    return MARK * folders + (b"\n" if folders else b"")


def run(*args, cwd=None, program=PROGRAM, **options):
    """Runs the program with `args` (str or bytes); gives the completed process."""
    options.setdefault("stdout", subprocess.PIPE)
    options.setdefault("timeout", 600)
    return subprocess.run([program, *args], cwd=cwd, stderr=subprocess.PIPE, **options)


def entries_of(document):
    """The entries of a whole document, in order."""
    header = scenarios.header(GENERATOR, b"")
    assert document.startswith(header) and document.endswith(scenarios.FOOTER), document[-80:]
    return scenarios.split_entries(document[len(header):len(document) - len(scenarios.FOOTER)])


def as_nobody():
    """Runs the child as an unprivileged user, so that permissions count even for root."""
    if os.geteuid() == 0:
        os.setgroups([])
        os.setgid(65534)
        os.setuid(65534)


def program_for_anyone(folder):
    """A copy of the program in `folder`, which an unprivileged user can run wherever the
    build folder lies. Each call makes a copy of its own: a program that has just ended may
    still hold its image for a moment, and writing over it then fails ("Text file busy")."""
    fd, copy = tempfile.mkstemp(prefix="tolvane-", dir=folder)
    os.close(fd)
    shutil.copyfile(PROGRAM, copy)
    os.chmod(copy, 0o755)
    return pathlib.Path(copy)


def link_for(path, index_folder):
    """The link the native build writes: the path relative to the index file's folder,
    every byte that could mislead a browser percent-encoded, markup escaped."""
    relative = os.path.relpath(os.fsencode(path), os.fsencode(index_folder))
    out = bytearray()
    for byte in relative:
        if byte in b" %#?:\\" or byte < 0x20 or byte >= 0x7F:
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

    def mount_tmpfs(self, name, options):
        """A tmpfs of its own below the test's folder; the test is skipped where this
        machine cannot mount one."""
        if os.geteuid() != 0:
            self.skipTest("mounting a file system needs root")
        folder = self.root / name
        folder.mkdir()
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tolvane-test", folder],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            self.skipTest("this machine cannot mount a tmpfs: %s" % done.stdout.decode().strip())
        self.addCleanup(unmount, folder)
        return folder


def unmount(folder):
    """Unmounts a file system the test mounted. One that is still busy for a moment (a
    process that has just ended may still hold it) is detached at once and goes away when
    it is free, so that the clean-up never depends on timing."""
    if not os.path.ismount(folder):
        return  # the test has unmounted it itself
    done = subprocess.run(["umount", folder], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        subprocess.run(["umount", "--lazy", folder], check=True)
