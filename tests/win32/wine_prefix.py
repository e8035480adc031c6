"""Creates the Wine prefix of the tests once (its first start takes several seconds),
under a lock, so that runs of the tests side by side never race for it; then waits for a
Wine server of the prefix that the tests did not start."""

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
    # A server of the prefix that Wine started outside the tests may still hold root's
    # power over permissions: every one the tests meet must be of their own starting.
    subprocess.run([pathlib.Path(os.environ["TOLVANE_WINE"]).with_name("wineserver"), "-w"],
                   check=True, timeout=60)
