"""What a person would write instead: os.scandir over the tree, each file's size and,
for an MP3 file, the tag in its last 128 bytes; one line per file.

    scandir_index.py SOURCE OUTPUT
"""

import os
import sys


def tag_of(path, size):
    if size < 128:
        return b""
    try:
        with open(path, "rb", buffering=0) as f:
            f.seek(size - 128)
            trailer = f.read(128)
    except OSError:
        return b""
    if trailer[:3] != b"TAG":
        return b""
    return trailer[33:63] + b" - " + trailer[3:33] + b" " + trailer[63:93]


def walk(source, out):
    folders = [source]
    while folders:
        folder = folders.pop()
        try:
            entries = list(os.scandir(folder))
        except OSError:
            continue
        for entry in entries:
            if entry.is_dir(follow_symlinks=False):
                folders.append(entry.path)
                continue
            try:
                size = entry.stat().st_size
            except OSError:
                size = 0
            line = b"%d %s" % (size, os.fsencode(entry.path))
            if entry.name[-3:].upper() == "MP3":
                line += b" " + tag_of(entry.path, size)
            out.write(line + b"\n")


if __name__ == "__main__":
    with open(sys.argv[2], "wb", buffering=1 << 16) as output:
        walk(os.fsencode(sys.argv[1]).decode(errors="surrogateescape"), output)
