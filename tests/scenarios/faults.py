"""Fault scenarios, shared by the tests of every build: each case once, with the end each
build gives it. A build's tests run the cases below a fresh work folder of their own.

Every name is an upper-case 8.3 name, so that every system can hold it. A build that a
case does not name cannot meet that fault.
"""

import collections
import ctypes
import os
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import scenarios  # noqa: E402

# The end of a run that writes its document, which lists the case's `listed` files.
DOCUMENT = "document"

# What is done before the run: the index file exists with OLD_CONTENT (PAGE), and is
# read-only (READ_ONLY), or it lies on a full disk (FULL: a link to /dev/full, which takes
# no byte); CLOSED is a PAGE whose source folder no one may list (mode 0300), met as a user
# without the power to override that.
PAGE, READ_ONLY, FULL, CLOSED = "page", "read-only", "full", "closed"
OLD_CONTENT = b"<HTML>the page that stood there</HTML>\r\n"

# Where a failing run fails: at the source, before the wait message and before the index
# file is touched, or at the index file.
SOURCE, INDEX = "source", "index"

# A source that each build gives as the root of a drive holding nothing: no entry at all,
# not even ".", which its listing tells apart from a drive it cannot list.
EMPTY_DRIVE = "<the root of an empty drive>"

Fault = collections.namedtuple("Fault", "tree source index setup listed marks outcomes at",
                               defaults=[INDEX])
Fault.__doc__ = """`tree` is built below the work folder; `source` and `index` are paths in it
('/' between the parts), or EMPTY_DRIVE; `listed` are the files the document lists, as paths
below the work folder (the index file, still empty, where the walk meets it), `marks` the
progress marks before the end; `outcomes` maps each build (linux, windows, dos, os2) to
DOCUMENT or to the failure number its run ends with; `at` is where a failing run fails."""

TREE = scenarios.Scenario(
    files=[("TREE/A.TXT", b"a" * 3000),
           ("TREE/SUB/B.MP3", scenarios.mp3(5000, scenarios.tag(b"Titel", b"Wer", b"Wo")))],
    dirs=[])
TREE_FILES = ["TREE/A.TXT", "TREE/SUB/B.MP3"]
# More than DOSBox keeps in its write buffer: only then does a full disk show.
MANY = scenarios.Scenario(files=[("MANY/F%d.TXT" % n, b"m") for n in range(150)], dirs=[])
# A name longer than any system takes.
LONG_INDEX = "I" * 300 + ".HTM"

EVERY_BUILD = ("linux", "windows", "dos", "os2")

# Paths of up to 259 bytes, run from the work folder C:\\FT: below a folder of 240 bytes a
# name of 18 still fits; a longer name that begins with it does not, and cut to 259 bytes
# it would name the first file once more. A folder whose own path fits but whose listing
# pattern (\\*.*) would not is walked as an empty one: its mark is written, nothing of it
# listed. Linux takes paths of any length; DOS names are too short to reach its limit.
LIMITED_WORK = "C:\\FT"
PATH_LIMIT = 259
_LONG_FOLDER = "LONG/" + "/".join(["D" * 57] * 3) + "/"
_LONG_FOLDER += "D" * (240 - len(LIMITED_WORK + "/" + _LONG_FOLDER))
_FITTING = _LONG_FOLDER + "/" + "F" * (PATH_LIMIT - 240 - 1)
BEYOND_THE_LIMIT = scenarios.Scenario(
    files=[(_FITTING, b"f" * 2048), (_FITTING + "LONGER.TXT", b"l" * 4096),
           (_LONG_FOLDER + "/" + "E" * (256 - 240 - 1) + "/HIDDEN.TXT", b"h")],
    dirs=[])


def _everywhere(outcome):
    return dict.fromkeys(EVERY_BUILD, outcome)


FAULTS = {
    # A source that cannot be listed ends the run before the index file is made: the page
    # that stood there is kept. Wine calls a file in a path an invalid name (123).
    "source folder missing": Fault(TREE, "NONE", "I.HTM", PAGE, [], 0,
                                   dict(linux=2, windows=3, dos=3, os2=3), SOURCE),
    "source is a file": Fault(TREE, "TREE/A.TXT", "I.HTM", PAGE, [], 0,
                              dict(linux=20, windows=123, dos=3, os2=3), SOURCE),
    "source without the right to list it": Fault(TREE, "TREE", "I.HTM", CLOSED, [], 0,
                                                 dict(linux=13), SOURCE),
    # A source that holds nothing is listed as such: the page is made anew, empty.
    "empty source folder": Fault(scenarios.Scenario(files=[], dirs=["EMPTY"]), "EMPTY", "I.HTM",
                                 PAGE, [], 0, _everywhere(DOCUMENT)),
    "empty drive root": Fault(scenarios.Scenario(files=[], dirs=[]), EMPTY_DRIVE, "I.HTM", PAGE,
                              [], 0, dict(windows=DOCUMENT, dos=DOCUMENT, os2=DOCUMENT)),
    "empty subfolder": Fault(scenarios.Scenario(files=[], dirs=["TREE/EMPTY"]), "TREE", "I.HTM",
                             None, [], 1, _everywhere(DOCUMENT)),
    "index file inside the tree": Fault(TREE, "TREE", "TREE/I.HTM", None,
                                        TREE_FILES + ["TREE/I.HTM"], 1, _everywhere(DOCUMENT)),
    # The index file cannot be made: nothing is made in its place.
    "index file in a missing folder": Fault(TREE, "TREE", "NOWHERE/I.HTM", None, [], 0,
                                            dict(linux=2, windows=3, dos=3, os2=3)),
    # DOSBox says no such file (2) where DOS says access denied.
    "index file is a folder": Fault(TREE, "TREE", "TREE/SUB", None, [], 0,
                                    dict(linux=21, windows=5, dos=2, os2=5)),
    "read-only index file": Fault(TREE, "TREE", "RO.HTM", READ_ONLY, [], 0,
                                  dict(linux=13, windows=5, dos=2, os2=5)),
    # Refused whole rather than made under a shorter name. DOS cannot be given it.
    "index path beyond the limit": Fault(TREE, "TREE", LONG_INDEX, None, [], 0,
                                         dict(linux=36, windows=206, os2=206)),
    "entry path beyond the limit": Fault(BEYOND_THE_LIMIT, "LONG", "I.HTM", None, [_FITTING], 5,
                                         dict(windows=DOCUMENT, os2=DOCUMENT)),
    "index file on a full disk": Fault(MANY, "MANY", "FULL.HTM", FULL, [], 0,
                                       _everywhere(101)),
}


def build_case(fault, work):
    """Creates the case's tree and index file below the host folder `work`."""
    work = pathlib.Path(work)
    scenarios.build_tree(fault.tree, work)
    index = work / fault.index
    if fault.setup in (PAGE, READ_ONLY, CLOSED):
        index.write_bytes(OLD_CONTENT)
    if fault.setup == READ_ONLY:
        index.chmod(0o444)
    elif fault.setup == CLOSED:
        (work / fault.source).chmod(0o300)
    elif fault.setup == FULL:
        index.symlink_to("/dev/full")


def keeps_page(fault, build):
    """Whether the page that stood at the index path is left byte for byte."""
    return fault.setup in (PAGE, READ_ONLY, CLOSED) and fault.outcomes[build] != DOCUMENT


def console_before_report(fault, banner, wait):
    """What a failing run writes before its report: the banner, and the wait message once
    the source could be listed."""
    return banner + (wait if fault.at == INDEX else b"")


def made_for(fault, build):
    """The names in the work folder after `build` has run the case: the tree's, and its
    index file's where the run makes one or the case made it before; nothing else."""
    made = {path.split("/")[0] for path, _ in fault.tree.files}
    made.update(folder.split("/")[0] for folder in fault.tree.dirs)
    if fault.outcomes[build] == DOCUMENT or fault.setup is not None:
        made.add(fault.index.split("/")[0])
    return made


def made_in(work):
    return set(os.listdir(work))


def listed_scenario(fault):
    """The files the document lists, with their contents, as a scenario whose root is
    the work folder."""
    contents = dict(fault.tree.files)
    return scenarios.Scenario(files=[(path, contents.get(path, b"")) for path in fault.listed],
                              dirs=[])


def cases_for(build):
    """The (name, fault) pairs that `build` meets."""
    return [(name, fault) for name, fault in sorted(FAULTS.items()) if build in fault.outcomes]


def permissions_count():
    """Run in a child before it starts: even root then meets the permissions of files
    (the child loses the power to override them), as a system for one user does."""
    if os.geteuid() != 0:
        return
    libc = ctypes.CDLL(None, use_errno=True)
    for capability in (1, 2):  # CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH
        if libc.prctl(24, capability, 0, 0, 0) != 0:  # PR_CAPBSET_DROP
            raise OSError(ctypes.get_errno(), "cannot drop capability %d" % capability)
