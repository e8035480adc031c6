"""The benchmark's share: a folder of this machine served by an sshd of our own on
127.0.0.1 and mounted through sshfs, read-only and without sshfs's cache, with a delay on
the line (delay_relay.py as ssh's ProxyCommand). Started and stopped by run.py; `stop`
undoes everything `start` did, also after a failure or an interrupt.
"""

import getpass
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
SSHD = "/usr/sbin/sshd"
# sshd's privilege separation wants this folder; we make it only when it is missing.
PRIVSEP = pathlib.Path("/run/sshd")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(port, sshd, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if sshd.poll() is not None:
            raise RuntimeError("sshd ended at once; see its log")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("sshd does not answer on port %d" % port)


class Share:
    def __init__(self, folder, mount, delay_ms):
        self.folder, self.mount, self.delay_ms = pathlib.Path(folder), pathlib.Path(mount), delay_ms
        self.temp = None
        self.sshd = None
        self.made_privsep = False
        self.made_mount = False

    def start(self):
        self.temp = pathlib.Path(tempfile.mkdtemp(prefix="tolvane-share-"))
        for key in ("host_key", "client_key"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f",
                            str(self.temp / key)], check=True)
        shutil.copy(self.temp / "client_key.pub", self.temp / "authorized_keys")
        port = free_port()
        user = getpass.getuser()
        (self.temp / "sshd_config").write_text("\n".join([
            "Port %d" % port, "ListenAddress 127.0.0.1",
            "HostKey %s" % (self.temp / "host_key"),
            "PidFile %s" % (self.temp / "sshd.pid"),
            "AuthorizedKeysFile %s" % (self.temp / "authorized_keys"),
            "AllowUsers %s" % user, "PermitRootLogin prohibit-password",
            "PasswordAuthentication no", "KbdInteractiveAuthentication no",
            # No PAM session and no owner checks of the temporary folder: a test server.
            "UsePAM no", "StrictModes no",
            "Subsystem sftp internal-sftp", "LogLevel ERROR", ""]))
        if not PRIVSEP.exists():
            PRIVSEP.mkdir(mode=0o755)
            self.made_privsep = True
        with open(self.temp / "sshd.log", "wb") as log:
            self.sshd = subprocess.Popen([SSHD, "-D", "-e", "-f", str(self.temp / "sshd_config")],
                                         stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        wait_for_port(port, self.sshd)
        if not self.mount.exists():
            self.mount.mkdir(parents=True)
            self.made_mount = True
        relay = "%s %s 127.0.0.1 %d %g" % (sys.executable, HERE / "delay_relay.py", port,
                                           self.delay_ms)
        subprocess.run(["sshfs", "%s@127.0.0.1:%s" % (user, self.folder), str(self.mount),
                        "-o", "ro,cache=no",
                        "-o", "ProxyCommand=" + relay,
                        "-o", "IdentityFile=%s" % (self.temp / "client_key"),
                        "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes",
                        "-o", "StrictHostKeyChecking=no",
                        "-o", "UserKnownHostsFile=%s" % (self.temp / "known_hosts")],
                       check=True, stdin=subprocess.DEVNULL)

    def unmount(self, seconds=30):
        """A program that has just ended may still wait on the share's replies, and the
        mount stays busy until they came: asked again until it goes."""
        deadline = time.monotonic() + seconds
        while os.path.ismount(self.mount):
            done = subprocess.run(["fusermount3", "-u", str(self.mount)], check=False)
            if done.returncode == 0:
                break
            if time.monotonic() > deadline:
                subprocess.run(["fusermount3", "-u", "-z", str(self.mount)], check=False)
                break
            time.sleep(0.5)

    def stop(self):
        """Every step, even after one has failed."""
        self.unmount()
        if self.made_mount and self.mount.exists() and not os.path.ismount(self.mount):
            self.mount.rmdir()
        if self.sshd is not None:
            # The listener by its pid; the session it forked ends with the unmount.
            self.sshd.send_signal(signal.SIGTERM)
            try:
                self.sshd.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.sshd.kill()
                self.sshd.wait()
        if self.temp is not None:
            shutil.rmtree(self.temp, ignore_errors=True)
        if self.made_privsep:
            shutil.rmtree(PRIVSEP, ignore_errors=True)

    def __enter__(self):
        # A stop by signal runs the same clean-up as a normal end.
        for number in (signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, lambda n, _: sys.exit(128 + n))
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *_):
        self.stop()
