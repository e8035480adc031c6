"""The tests' own FUSE file system (tests/fuse): a tree from a list of paths, with names as
long as FUSE carries, and opens and reads as slow as a test asks."""

import os
import subprocess
import time

from native import unmount

TEST_FS = os.environ.get("TOLVANE_TEST_FS")
# Beside it: the writable file system without unnamed files (tests/fuse/page_fs.cpp).
PAGE_FS = os.path.join(os.path.dirname(TEST_FS), "tolvane_page_fs") if TEST_FS else None


def mount(test, folder, files, folders=(), open_delay_ms=0, read_delay_ms=0,
          listing_once=False):
    """Mounts at `folder` (made here) a tree of `files` ({path below the root: content},
    paths as bytes) and of the empty `folders`; unmounted when `test` ends. The test is
    skipped where this machine offers no FUSE."""
    if TEST_FS is None or not os.path.exists("/dev/fuse") or os.geteuid() != 0:
        test.skipTest("FUSE needs /dev/fuse and root")
    folder = os.fsencode(folder)
    store = folder + b".content"
    os.makedirs(folder)
    os.makedirs(store)
    lines = [b"d\t" + path for path in folders]
    for n, (path, content) in enumerate(sorted(files.items())):
        real = os.path.join(store, b"%d" % n)
        with open(real, "wb") as out:
            out.write(content)
        lines.append(b"f\t" + path + b"\t" + real)
    manifest = store + b".manifest"
    with open(manifest, "wb") as out:
        out.write(b"".join(line + b"\n" for line in lines))
    options = "open_delay_ms=%d,read_delay_ms=%d,max_threads=64" % (open_delay_ms,
                                                                     read_delay_ms)
    if listing_once:
        options += ",listing_once"
    server = subprocess.Popen([TEST_FS, manifest, folder, "-f", "-o", options],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    test.addCleanup(_unmount, folder, server)
    deadline = time.monotonic() + 30  # only a bound on a server that went wrong
    while not os.path.ismount(folder):
        if server.poll() is not None:
            test.skipTest("this machine cannot mount a FUSE file system: %s"
                          % server.stderr.read().decode().strip())
        if time.monotonic() > deadline:
            test.fail("the test file system was not mounted")
        time.sleep(0.01)
    return folder


def mount_page_fs(test, backing, mounted, options=()):
    """Mounts the folder `backing` at `mounted` (both there already) as tolvane_page_fs shows
    it, with the FUSE `options` ("inodes_made_up", "allow_other", ...); unmounted when
    `test` ends. The test is skipped where this machine offers no FUSE."""
    if PAGE_FS is None or not os.path.exists("/dev/fuse") or os.geteuid() != 0:
        test.skipTest("FUSE needs /dev/fuse and root")
    more = ["-o", ",".join(options)] if options else []
    done = subprocess.run([PAGE_FS, backing, mounted, *more], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    if done.returncode != 0:
        test.skipTest("this machine cannot mount a FUSE file system: %s"
                      % done.stdout.decode().strip())
    test.addCleanup(unmount, mounted)
    return mounted


def _unmount(folder, server):
    if os.path.ismount(folder):
        done = subprocess.run(["fusermount3", "-u", folder], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        if done.returncode != 0:  # still busy for a moment: detached, gone when free
            subprocess.run(["umount", "--lazy", folder], check=True)
    try:
        server.wait(timeout=30)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()
