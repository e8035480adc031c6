"""Creates the Wine prefix of the tests once (its first start takes several seconds),
under a lock, so that runs of the tests side by side never race for it."""

import fcntl
import os
import pathlib
import subprocess

import wine_run

prefix = pathlib.Path(os.environ["WINEPREFIX"])
prefix.parent.mkdir(parents=True, exist_ok=True)
with open(prefix.parent / (prefix.name + ".lock"), "w") as lock:
    fcntl.flock(lock, fcntl.LOCK_EX)
    if not (prefix / "system.reg").exists():
        subprocess.run([os.environ["TOLVANE_WINE"], "wineboot", "--init"], check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=300,
                       preexec_fn=wine_run.faults.permissions_count)
    assert (prefix / "drive_c").is_dir(), "Wine made no drive C: in %s" % prefix
