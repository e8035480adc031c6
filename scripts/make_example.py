#!/usr/bin/python3
"""Makes docs/example: a small music collection of tagged MP3 files, for the quick start
and the screenshot. Each file is a second of silence from lame; mutagen writes its ID3v2.4
tag in UTF-8, and a few also carry a trailer, as older taggers left them.

Needs Debian's lame and python3-mutagen; run it from anywhere: scripts/make_example.py
"""
import os
import subprocess
import tempfile

from mutagen.id3 import ID3, TALB, TIT2, TPE1

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs", "example")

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


def silence(into):
    with tempfile.TemporaryDirectory() as scratch:
        raw = os.path.join(scratch, "silence.raw")
        with open(raw, "wb") as out:
            out.write(bytes(16000))
        subprocess.run(["lame", "--quiet", "-r", "-s", "8", "-m", "m", "--bitwidth", "16",
                        "-b", "8", raw, into], check=True, stderr=subprocess.DEVNULL)


def trailer(artist, title, album):
    def field(text):
        return text.encode("latin-1")[:30].ljust(30, b"\0")
    return b"TAG" + field(title) + field(artist) + field(album) + b"2026" + bytes(30) + b"\xff"


def main():
    for path, artist, title, album, with_trailer in SONGS:
        target = os.path.join(TOP, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        silence(target)
        tag = ID3()
        tag.add(TPE1(encoding=3, text=artist))
        tag.add(TIT2(encoding=3, text=title))
        tag.add(TALB(encoding=3, text=album))
        tag.save(target, v2_version=4)
        if with_trailer:
            with open(target, "ab") as out:
                out.write(trailer(artist, title, album))


main()
