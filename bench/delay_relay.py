"""A network's delay for the benchmark's share: ssh's ProxyCommand, joining its standard
input and output to a TCP port on this machine, each byte held back DELAY_MS milliseconds
in each direction. Bytes keep flowing while earlier ones wait, as on a real line: the delay
adds to every round trip, not to the throughput.

    delay_relay.py HOST PORT DELAY_MS
"""

import collections
import os
import socket
import sys
import threading
import time


class DelayedPipe:
    """Bytes read from one end, written to the other once their time has come."""

    def __init__(self, read, write, delay):
        self.read, self.write, self.delay = read, write, delay
        self.waiting = collections.deque()
        self.ready = threading.Condition()
        self.ended = False

    def take_in(self):
        while True:
            try:
                data = self.read()
            except OSError:
                data = b""
            with self.ready:
                self.waiting.append((time.monotonic() + self.delay, data))
                self.ready.notify()
            if not data:
                return

    def hand_on(self):
        while True:
            with self.ready:
                while not self.waiting:
                    self.ready.wait()
                due, data = self.waiting.popleft()
            pause = due - time.monotonic()
            if pause > 0:
                time.sleep(pause)
            if not data:
                return
            try:
                self.write(data)
            except OSError:
                return

    def start(self):
        threads = [threading.Thread(target=self.take_in, daemon=True),
                   threading.Thread(target=self.hand_on, daemon=True)]
        for t in threads:
            t.start()
        return threads[1]


def write_all(fd):
    def write(data):
        view = memoryview(data)
        while view:
            view = view[os.write(fd, view):]
    return write


def main():
    host, port, delay_ms = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    delay = delay_ms / 1000
    link = socket.create_connection((host, port))
    link.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    out = DelayedPipe(lambda: os.read(0, 65536), link.sendall, delay).start()
    back = DelayedPipe(lambda: link.recv(65536), write_all(1), delay).start()
    # Either side's end ends the relay; ssh closes its end when the share is unmounted.
    while out.is_alive() and back.is_alive():
        out.join(0.2)
    try:
        link.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass


if __name__ == "__main__":
    main()
