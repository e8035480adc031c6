"""Writes a tree shaped like a music collection, the same bytes on every run.

    make_tree.py ROOT FILES [id3v2]

About 20 files a folder, folders up to six deep, half of the files MP3s with an ID3
version 1 tag at their end. Files are sparse: an MP3 of several MB costs one block on
disk (its tag), the other files none, so that two million of them fit on a small disk
while every size is what a collection would show.

With id3v2, every MP3 file also begins with an ID3 version 2 tag, as today's taggers write
it: version 2.3 in UTF-16 and 2.4 in UTF-8 by turns, a third of them with a cover picture
of 64 KiB before the text frames (a hole in the file: only the tag's first and last blocks
take disk), and every second one keeps its trailer.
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


def syncsafe(value):
    return bytes((value >> shift) & 0x7F for shift in (21, 14, 7, 0))


COVER_BYTES = 64 * 1024


def id3v2_parts(k, title, artist, album):
    """The tag's head (its header, and the picture's frame header where it has one), the
    hole of the picture's data, and its text frames."""
    version = 3 if k % 2 == 0 else 4

    def frame(name, body):
        size = syncsafe(len(body)) if version == 4 else len(body).to_bytes(4, "big")
        return name + size + b"\0\0" + body

    def text(words):
        return b"\1" + words.encode("utf-16") if version == 3 else b"\3" + words.encode()

    frames = frame(b"TPE1", text(artist)) + frame(b"TIT2", text(title)) + frame(
        b"TALB", text(album)) + b"\0" * 256
    picture = b""
    hole = COVER_BYTES if k % 3 == 0 else 0
    if hole:
        picture_head = b"\0image/jpeg\0\3\0"
        body_size = len(picture_head) + hole
        size = syncsafe(body_size) if version == 4 else body_size.to_bytes(4, "big")
        picture = b"APIC" + size + b"\0\0" + picture_head
    header = b"ID3" + bytes([version, 0, 0]) + syncsafe(len(picture) + hole + len(frames))
    return header + picture, hole, frames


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


def write_sparse(path, size, tail=b"", head=None):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        os.ftruncate(fd, size)
        if tail:
            os.pwrite(fd, tail, size - len(tail))
        if head:
            start, hole, frames = head
            os.pwrite(fd, start, 0)
            os.pwrite(fd, frames, len(start) + hole)
    finally:
        os.close(fd)


def fill_folder(folder, count, rng, with_id3v2=False):
    mp3s = count // 2
    for k in range(mp3s):
        title = " ".join(rng.choice(WORDS) for _ in range(3))
        name = "%02d - %s.mp3" % (k + 1, title)
        artist, album = "Artist " + rng.choice(WORDS), "Album " + rng.choice(WORDS)
        trailer = tag(title, artist, album)
        head = id3v2_parts(k, title, artist, album) if with_id3v2 else None
        if head and k % 2 == 1:
            trailer = b""
        write_sparse(os.path.join(folder, name), rng.randrange(2_000_000, 9_000_000), trailer,
                     head)
    for k in range(count - mp3s):
        name = OTHER_FILES[k % len(OTHER_FILES)]
        if k >= len(OTHER_FILES):
            name = "%d-%s" % (k, name)
        write_sparse(os.path.join(folder, name), rng.randrange(0, 600_000))


def make_tree(root, files, with_id3v2=False):
    rng = random.Random(1999)
    folder_count = -(-files // FILES_PER_FOLDER)
    left = files
    for relative in folders(folder_count):
        folder = os.path.join(root, relative)
        os.makedirs(folder, exist_ok=True)
        count = min(FILES_PER_FOLDER, left)
        fill_folder(folder, count, rng, with_id3v2)
        left -= count
    return folder_count


if __name__ == "__main__":
    made = make_tree(sys.argv[1], int(sys.argv[2]), sys.argv[3:] == ["id3v2"])
    print("%d folders" % made)
