"""Writes a tree shaped like a music collection, the same bytes on every run.

    make_tree.py ROOT FILES

About 20 files a folder, folders up to six deep, half of the files MP3s with an ID3
version 1 tag at their end. Files are sparse: an MP3 of several MB costs one block on
disk (its tag), the other files none, so that two million of them fit on a small disk
while every size is what a collection would show.
"""

import os
import random
import sys

FILES_PER_FOLDER = 20
MAX_DEPTH = 6
FOLDER_KINDS = ["Genre", "Artist", "Album", "CD", "Extras", "Takes"]
OTHER_FILES = ["cover.jpg", "folder.jpg", "back.jpg", "booklet.pdf", "info.nfo",
               "notes.txt", "playlist.m3u", "album.cue", "rip.log", "lyrics.txt"]
WORDS = ["Alte", "Lieder", "Nacht", "Blue", "Moon", "Über", "den", "Wolken", "Rain",
         "Song", "Jazz", "Straße", "Night", "Fire", "Köln", "Dance", "Herz", "Time"]


def tag(title, artist, album):
    def field(text):
        return text.encode("latin-1")[:30].ljust(30, b"\0")
    return b"TAG" + field(title) + field(artist) + field(album) + b"2001" + b"\0" * 30 + b"\x0c"


def fanout_for(folders):
    """The smallest fan-out whose tree of MAX_DEPTH levels has room for `folders`."""
    fanout = 2
    while sum(fanout ** d for d in range(1, MAX_DEPTH + 1)) < folders:
        fanout += 1
    return fanout


def folders(count):
    """Folder paths, breadth first: all of one depth before the next."""
    fanout = fanout_for(count)
    level, made = [""], 0
    for depth in range(MAX_DEPTH):
        next_level = []
        for parent in level:
            for i in range(fanout):
                if made == count:
                    return
                path = os.path.join(parent, "%s %02d" % (FOLDER_KINDS[depth], i + 1))
                made += 1
                next_level.append(path)
                yield path
        level = next_level


def write_sparse(path, size, tail=b""):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        if tail:
            os.pwrite(fd, tail, size - len(tail))
        else:
            os.ftruncate(fd, size)
    finally:
        os.close(fd)


def fill_folder(folder, count, rng):
    mp3s = count // 2
    for k in range(mp3s):
        title = " ".join(rng.choice(WORDS) for _ in range(3))
        name = "%02d - %s.mp3" % (k + 1, title)
        trailer = tag(title, "Artist " + rng.choice(WORDS), "Album " + rng.choice(WORDS))
        write_sparse(os.path.join(folder, name), rng.randrange(2_000_000, 9_000_000), trailer)
    for k in range(count - mp3s):
        name = OTHER_FILES[k % len(OTHER_FILES)]
        if k >= len(OTHER_FILES):
            name = "%d-%s" % (k, name)
        write_sparse(os.path.join(folder, name), rng.randrange(0, 600_000))


def make_tree(root, files):
    rng = random.Random(1999)
    folder_count = -(-files // FILES_PER_FOLDER)
    left = files
    for relative in folders(folder_count):
        folder = os.path.join(root, relative)
        os.makedirs(folder, exist_ok=True)
        count = min(FILES_PER_FOLDER, left)
        fill_folder(folder, count, rng)
        left -= count
    return folder_count


if __name__ == "__main__":
    made = make_tree(sys.argv[1], int(sys.argv[2]))
    print("%d folders" % made)
