"""What the tests of the Windows build share: running the program under Wine, the
folders of Wine's drive C:, and the console texts every run begins with.

The build tells where things are through the environment: TOLVANE_WINE, TOLVANE_EXE,
TOLVANE_LAUNCHER, WINEPREFIX (inside the build folder), WINEDEBUG and LANG.
"""

import collections
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scenarios"))
import faults  # noqa: E402  (the fault cases every build shares)
import scenarios  # noqa: E402  (the shared trees and expected documents)

WINE = os.environ["TOLVANE_WINE"]
EXE = pathlib.Path(os.environ["TOLVANE_EXE"])
LAUNCHER = pathlib.Path(os.environ["TOLVANE_LAUNCHER"])
PREFIX = pathlib.Path(os.environ["WINEPREFIX"])
DRIVE_C = PREFIX / "drive_c"

GENERATOR = b"Tolvane v1.0 (Win95)"
# Code page 850, each line ended by CR LF.
BANNER, TOO_FEW, USAGE, WAIT = scenarios.console_texts("Win95")
PROGRESS_MARK = b"\xfa"
EMPTY_DOCUMENT = scenarios.header(GENERATOR, b"") + scenarios.FOOTER

Run = collections.namedtuple("Run", "status output")


# Wine's server opens the files for every program of the prefix: every Wine start of the
# tests drops root's power over permissions, so that a read-only file is read-only to the
# program. The server itself is the one wine_prefix.py started for all the tests.
def run(*arguments, cwd=None):
    """The program started by Wine with these arguments (Unix strings, which reach the
    program as their ANSI bytes)."""
    result = subprocess.run([WINE, str(EXE), *arguments], cwd=cwd, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, timeout=120, check=False,
                            preexec_fn=faults.permissions_count)
    return Run(result.returncode, result.stdout)


def run_command_line(line, cwd=None):
    """The program started with exactly this command line, its program name included."""
    environment = dict(os.environ, TOLVANE_COMMAND_LINE=line)
    result = subprocess.run([WINE, str(LAUNCHER), windows_path(EXE)], env=environment, cwd=cwd,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, timeout=120,
                            check=False, preexec_fn=faults.permissions_count)
    return Run(result.returncode, result.stdout)


def windows_path(path):
    """Wine's name of a Unix path: Z: is the root."""
    return "Z:" + str(pathlib.Path(path).resolve()).replace("/", "\\")


def fresh_folder(name):
    """An empty folder C:\\<name>, its Unix path."""
    folder = DRIVE_C / name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


def empty_drive(letter="q"):
    """The drive `letter`: as Wine finds its drives, a link in the prefix's dosdevices, here
    to an empty folder of its own; gives the folder, removed with the link by `unmap`."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix="tolvane-drive-"))
    link = PREFIX / "dosdevices" / (letter + ":")
    link.unlink(missing_ok=True)
    link.symlink_to(folder)
    return folder


def unmap(letter, folder):
    (PREFIX / "dosdevices" / (letter + ":")).unlink(missing_ok=True)
    shutil.rmtree(folder, ignore_errors=True)


def remove(path):
    pathlib.Path(path).unlink(missing_ok=True)
