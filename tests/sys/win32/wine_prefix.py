"""The Wine prefix of the tests and the one Wine server they all share.

    wine_prefix.py          creates the prefix once, then starts the server (the fixture)
    wine_prefix.py --stop   ends the server (the fixture's clean-up)

The prefix is made once (its first start takes several seconds), under a lock, so that
runs of the tests side by side never race for it.

A server that Wine starts for a program ends as soon as the last program leaves, and a
program that comes while it is ending waits for it in a few retries of about five seconds
in all, then gives up ("a wine server seems to be running, but I cannot connect to it").
Tests that start Wine one run after the other meet such an ending server all the time; a
server slowed down by a busy machine then fails a run. The server and the programs of its
session (services, devices, the desktop) also keep the error output of the program that
started them, so that ctest waits for that test until the server is gone. So the tests
get one server, started here with no test's output, which lives on after its last program
until the clean-up ends it: no run meets a server that is ending.
"""

import fcntl
import pathlib
import subprocess
import sys

import wine_run

WINESERVER = pathlib.Path(wine_run.WINE).with_name("wineserver")
# Longer than any pause between two runs of the tests: ten minutes after its last program.
LINGER_SECONDS = 600
QUIET = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def end_server():
    """Ends the prefix's server and the programs of its session, if one runs."""
    subprocess.run([WINESERVER, "-k"], check=False, timeout=60, **QUIET)
    subprocess.run([WINESERVER, "-w"], check=True, timeout=60)


def create_prefix():
    """Makes the prefix if it is not there yet; True if it was made now."""
    if (wine_run.PREFIX / "system.reg").exists():
        return False
    subprocess.run([wine_run.WINE, "wineboot", "--init"], check=True, timeout=300,
                   preexec_fn=wine_run.faults.permissions_count, **QUIET)
    # The server wineboot started ends by itself once the prefix is written.
    subprocess.run([WINESERVER, "-w"], check=True, timeout=60)
    return True


def start_server():
    # Both without root's power over permissions, as every Wine start of the tests: the
    # server opens the files for every program of the prefix.
    subprocess.run([WINESERVER, "-p%d" % LINGER_SECONDS], check=True, timeout=60,
                   preexec_fn=wine_run.faults.permissions_count, **QUIET)
    # The first program starts the session's own programs, which hold its output.
    subprocess.run([wine_run.WINE, "winepath", "-w", "C:\\"], check=True, timeout=120,
                   preexec_fn=wine_run.faults.permissions_count, **QUIET)


def main():
    if sys.argv[1:] == ["--stop"]:
        end_server()
        return
    wine_run.PREFIX.parent.mkdir(parents=True, exist_ok=True)
    with open(wine_run.PREFIX.parent / (wine_run.PREFIX.name + ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not create_prefix():
            # A server left by an earlier run that was stopped, or started outside the
            # tests with root's power over permissions: every one the tests meet must be
            # of their own starting.
            end_server()
        assert wine_run.DRIVE_C.is_dir(), "Wine made no drive C: in %s" % wine_run.PREFIX
        start_server()


if __name__ == "__main__":
    main()
