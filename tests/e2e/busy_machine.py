"""A machine kept busy for the length of a test: a busy loop on each processor named and,
where the test runs as root, the whole page cache dropped every 0.2 s. A run whose counts
must not depend on load is made inside it.

    with busy_machine(processors):
        ... a run pinned to the same processors ...
"""

import contextlib
import os
import signal
import subprocess
import sys

DROP_CACHES = "/proc/sys/vm/drop_caches"

BUSY_LOOP = "while True: pass"
DROPPER = """
import time
while True:
    with open(%r, "w") as drop:
        drop.write("3")
    time.sleep(0.2)
""" % DROP_CACHES


def _start(code, processors=None):
    def pin():
        if processors is not None:
            os.sched_setaffinity(0, processors)

    return subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=pin)


@contextlib.contextmanager
def busy_machine(processors):
    helpers = [_start(BUSY_LOOP, {processor}) for processor in processors]
    try:
        if os.geteuid() == 0 and os.access(DROP_CACHES, os.W_OK):
            helpers.append(_start(DROPPER))
        yield
    finally:
        for helper in helpers:
            helper.send_signal(signal.SIGKILL)
            helper.wait()
