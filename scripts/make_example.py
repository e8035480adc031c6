#!/usr/bin/python3
"""Makes docs/example: a small music collection of tagged MP3 files, for the quick start
and the screenshot. Each file is a second of silence from lame behind an ID3v2.4 tag in
UTF-8, with room left to grow as taggers leave it; a few also carry a trailer, as older
taggers left them. The tags come from the tests' own builder, tests/scenarios/id3_tags.py.

Needs Debian's lame; run it from anywhere: scripts/make_example.py
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.join(HERE, "..", "docs", "example")
sys.path.insert(0, os.path.join(HERE, "..", "tests", "scenarios"))
import id3_tags  # noqa: E402

# (path below the example, artist, title, album, with a trailer of the same text)
SONGS = [
    ("Chor Nord/Alte Lieder/01 Am Brunnen vor dem Tore.mp3", "Chor Nord",
     "Am Brunnen vor dem Tore", "Alte Lieder", False),
    ("Chor Nord/Alte Lieder/02 Die Gedanken sind frei.mp3", "Chor Nord",
     "Die Gedanken sind frei", "Alte Lieder", False),
    ("Chor Nord/Alte Lieder/10 Kein schöner Land.mp3", "Chor Nord",
     "Kein schöner Land", "Alte Lieder", True),
    ("Blaskapelle Süd/Märsche & Polkas/01 Frühlingsgruß.mp3", "Blaskapelle Süd",
     "Frühlingsgruß", "Märsche & Polkas", False),
    ("Blaskapelle Süd/Märsche & Polkas/02 Über die Höhen.mp3", "Blaskapelle Süd",
     "Über die Höhen", "Märsche & Polkas", False),
]
# The zero bytes after the frames, the room a tagger leaves so that a longer title later
# fits without moving the sound.
PADDING = 1025


def silence():
    """A second of silence as lame encodes it, at 8 kHz and 8 kbit/s."""
    with tempfile.TemporaryDirectory() as scratch:
        raw, mp3 = os.path.join(scratch, "silence.raw"), os.path.join(scratch, "silence.mp3")
        with open(raw, "wb") as out:
            out.write(bytes(16000))
        subprocess.run(["lame", "--quiet", "-r", "-s", "8", "-m", "m", "--bitwidth", "16",
                        "-b", "8", raw, mp3], check=True, stderr=subprocess.DEVNULL)
        with open(mp3, "rb") as sound:
            return sound.read()


def head(artist, title, album):
    """The ID3v2.4 tag: title, artist and album, each in UTF-8 ended by a NUL."""
    frames = b"".join(id3_tags.frame(4, name, id3_tags.utf8(text) + b"\0")
                      for name, text in [(b"TIT2", title), (b"TPE1", artist), (b"TALB", album)])
    return id3_tags.tag(4, frames + bytes(PADDING))


def trailer(artist, title, album):
    def field(text):
        return text.encode("latin-1")[:30]
    return id3_tags.trailer(field(title), field(artist), field(album), year=b"2026", genre=255)


def main():
    sound = silence()
    for path, artist, title, album, with_trailer in SONGS:
        target = os.path.join(TOP, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as out:
            out.write(head(artist, title, album) + sound)
            if with_trailer:
                out.write(trailer(artist, title, album))


main()
