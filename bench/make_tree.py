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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "scenarios"))
import id3_tags  # noqa: E402  (the tests' own ID3 tags)

FILES_PER_FOLDER = 20
MAX_DEPTH = 6
FOLDER_KINDS = ["Genre", "Artist", "Album", "CD", "Extras", "Takes"]
OTHER_FILES = ["cover.jpg", "folder.jpg", "back.jpg", "booklet.pdf", "info.nfo",
               "notes.txt", "playlist.m3u", "album.cue", "rip.log", "lyrics.txt"]
WORDS = ["Alte", "Lieder", "Nacht", "Blue", "Moon", "Über", "den", "Wolken", "Rain",
         "Song", "Jazz", "Straße", "Night", "Fire", "Köln", "Dance", "Herz", "Time"]


COVER_BYTES = 64 * 1024


def id3v2_parts(k, title, artist, album):
    """The tag's head (its header, and the picture's frame header where it has one), the
    hole of the picture's data, and its text frames."""
    version = 3 if k % 2 == 0 else 4
    text = id3_tags.utf16 if version == 3 else id3_tags.utf8
    frames = b"".join(id3_tags.frame(version, name, text(words)) for name, words in [
        (b"TPE1", artist), (b"TIT2", title), (b"TALB", album)]) + b"\0" * 256
    picture = b""
    hole = COVER_BYTES if k % 3 == 0 else 0
    if hole:
        picture_head = id3_tags.picture(0)
        picture = id3_tags.frame(version, b"APIC", picture_head, size=len(picture_head) + hole)
    return id3_tags.tag(version, picture, size=len(picture) + hole + len(frames)), hole, frames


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
        tail = id3_tags.trailer(*(text.encode("latin-1") for text in (title, artist, album)))
        head = id3v2_parts(k, title, artist, album) if with_id3v2 else None
        if head and k % 2 == 1:
            tail = b""
        write_sparse(os.path.join(folder, name), rng.randrange(2_000_000, 9_000_000), tail, head)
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
