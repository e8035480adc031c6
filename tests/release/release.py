"""What the release tests share: fresh folders inside the build folder, and a run of an
installed or unpacked native program on a small tree, checked as the end-to-end tests
check the built one.

The build tells where things are through the environment: TOLVANE_SOURCE_DIR,
TOLVANE_BUILD_DIR, TOLVANE_VERSION, and what the end-to-end helpers need (TOLVANE,
TOLVANE_SCENARIOS).
"""

import os
import pathlib
import shutil
import sys
import tempfile

SOURCE_DIR = pathlib.Path(os.environ["TOLVANE_SOURCE_DIR"])
BUILD_DIR = pathlib.Path(os.environ["TOLVANE_BUILD_DIR"])
VERSION = os.environ["TOLVANE_VERSION"]

sys.path.insert(0, str(SOURCE_DIR / "tests" / "e2e"))
import native  # noqa: E402  (the native build's console texts and links)

scenarios = native.scenarios
TREE = scenarios.SCENARIOS["mixed"]


def fresh_folder(prefix, cleanup):
    """A new folder of the test's own below the build folder; `cleanup` (a test's
    addCleanup or addClassCleanup) removes it."""
    work = BUILD_DIR / "tests" / "release"
    work.mkdir(parents=True, exist_ok=True)
    folder = pathlib.Path(tempfile.mkdtemp(prefix=prefix, dir=work))
    cleanup(shutil.rmtree, folder, ignore_errors=True)
    return folder


def check_native_run(test, program):
    """Runs the native `program` on the small tree with a title and checks the whole run:
    status, console (its row of marks ended by a line end), and the page."""
    root = fresh_folder("run-", test.addCleanup)
    source = root / "Musik"
    scenarios.build_tree(TREE, source)
    done = native.run(source, root / "index.html", "Meine", "Musik", program=program)
    test.assertEqual((done.returncode, done.stderr), (0, b""), done.stdout)
    test.assertEqual(done.stdout, native.BANNER + native.WAIT +
                     native.row_of_marks(len(scenarios.folders_of(TREE))))
    entries = scenarios.expected_entries(TREE, os.fsencode(source), b"/",
                                         lambda path: native.link_for(path, root),
                                         fields_of=scenarios.native_fields_of)
    scenarios.check_document((root / "index.html").read_bytes(),
                             scenarios.header(native.GENERATOR, b"Meine Musik "), entries)


def check_version(test, program):
    done = native.run("--version", program=program)
    expected = "tolvane %s\n%s\n" % (VERSION, scenarios.NOTICE_LINE)
    test.assertEqual((done.returncode, done.stdout), (0, expected.encode()))
