"""The ways the native walk can run: one by one (no io_uring, no worker), or with workers
gathering folders ahead of it, as many as a test asks for. Every way must write the same
document; the worker count is set through a variable that only the program's Linux layer
reads, for these tests."""

import ctypes
import os
import resource
import shutil
import struct

WORKERS = "TOLVANE_GATHER_WORKERS"


def one_by_one():
    """Under this descriptor limit the program sets up no io_uring and starts no worker:
    the walk stats, opens and reads each file itself."""
    resource.setrlimit(resource.RLIMIT_NOFILE, (128, 128))


def few_descriptors():
    """The fewest descriptors under which the workers start: they must leave the walk
    enough."""
    resource.setrlimit(resource.RLIMIT_NOFILE, (256, 256))


_libc = ctypes.CDLL(None, use_errno=True)


def refuse_call(number):
    """From here on the system call `number` fails with ENOSYS, as on a kernel without it
    (a seccomp filter: load the call's number; that one fails, anything else runs)."""
    program = [(0x20, 0, 0, 0),  # ld [nr]
               (0x15, 0, 1, number),  # jeq number
               (0x06, 0, 0, 0x00050000 | 38),  # ret ERRNO(ENOSYS)
               (0x06, 0, 0, 0x7FFF0000)]  # ret ALLOW
    code = b"".join(struct.pack("HBBI", *op) for op in program)
    buffer = ctypes.create_string_buffer(code)
    fprog = struct.pack("HxxxxxxQ", len(program), ctypes.addressof(buffer))
    if _libc.prctl(38, 1, 0, 0, 0) != 0 or _libc.prctl(22, 2, ctypes.c_char_p(fprog), 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "seccomp")


def without_leak_checks(options):
    """`options` of subprocess.run for a run under strace: LeakSanitizer cannot work in a
    traced process."""
    env = dict(options.get("env", os.environ), ASAN_OPTIONS="detect_leaks=0")
    return dict(options, env=env)


UNSHARE = shutil.which("unshare", path="/usr/bin")
# The command that runs what follows it where /proc is not mounted, as in a chroot or a
# container without it (root only).
HIDE_PROC = [UNSHARE, "--mount", "--propagation", "private", "sh", "-c",
             'mount -t tmpfs none /proc && exec "$@"', "sh"]


def with_workers(count):
    return {"env": dict(os.environ, **{WORKERS: str(count)})}


# Name, and the options of subprocess.run that choose the way.
MODES = [
    ("one by one", {"preexec_fn": one_by_one}),
    ("the walk alone, with its io_uring", with_workers(0)),
    ("1 worker", with_workers(1)),
    ("2 workers", with_workers(2)),
    ("16 workers", with_workers(16)),
    ("16 workers, few descriptors", dict(with_workers(16), preexec_fn=few_descriptors)),
]

# Under ThreadSanitizer only the ways with workers are worth its time: the others run on
# one thread.
if os.environ.get("TOLVANE_UNDER_TSAN"):
    MODES = [(name, options) for name, options in MODES if name in ("2 workers", "16 workers")]
