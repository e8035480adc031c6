#!/usr/bin/env python3
"""Writes the entry fuzzer's seed corpus into corpus/, one file per case, in the input
layout that entry_fuzzer.cpp describes. Run it again after changing a case."""

import pathlib
import struct

UTF8, ANSI_1252, CODE_PAGE_850 = 0, 1, 2
CANNOT_OPEN = 4
PATH_CAPACITY = 1024  # tests/fuzz/system/target.h


def trailer(marker=b"TAG", title=b"", artist=b"", album=b""):
    fields = b"".join(field.ljust(30, b"\0") for field in (title, artist, album))
    return (marker + fields + b"2001" + b"\0" * 28 + b"\x0c")[:128].ljust(128, b"\0")


def seed(folder, name, size, tail=b"\0" * 128, flags=UTF8, link_skip=None):
    skip = len(folder) + 1 if link_skip is None else link_skip
    header = struct.pack("<BQHH", flags, size, len(name), skip)
    return header + tail + folder + name


LONG_FOLDER = b"d/" * 499 + b"d"
assert len(LONG_FOLDER) + len(b"/ein langer Name 123.mp3") + 1 == PATH_CAPACITY

SEEDS = {
    "tagged_mp3": seed(b"Musik/Chor", b"Alte Lieder.mp3", 3456000,
                       trailer(title=b"Alte Lieder", artist=b"Chor Nord", album=b"Sammlung 1")),
    "tag_lower_case": seed(b"Musik", b"lied.Mp3", 4096, trailer(b"tag", b"Lied", b"Wer")),
    "umlauts_utf8": seed("Lieder/Grüße".encode(), "Über Äcker ß.MP3".encode(), 2**64 - 1,
                         trailer(title="Füße".encode(), artist=b"\xfc\xf6", album=b"&uuml;")),
    "umlauts_ansi": seed(b"Lieder\\Gr\xfc\xdfe", b"\xdcber \xc4cker.mp3", 1 << 40,
                         trailer(title=b"F\xfc\xdfe"), flags=ANSI_1252, link_skip=3),
    "umlauts_cp850": seed(b"LIEDER\\GR\x81\xe1E", b"\x9aBER\x8e.MP3", 130,
                          trailer(artist=b"\x81\x94\x84"), flags=CODE_PAGE_850, link_skip=3),
    "markup": seed(b"a&b/<i>\"x\"</i>", b"<b>Tom & Jerry</b> #1 %20?\\.mp3", 1 << 20,
                   trailer(title=b"</FONT></A><script>", artist=b"\"&amp;<>",
                           album=b"x\r\n</LI>")),
    "invalid_utf8": seed(b"\x80\xc3(\xed\xa0\x80", b"\xf4\x90\x80\x80\x01\x7f\xc0\xaf\xe2\x82",
                         1023, flags=UTF8 | CANNOT_OPEN, link_skip=0),
    # The path and its NUL fill the capacity, and one byte more.
    "long_path_fits": seed(LONG_FOLDER, b"ein langer Name 123.mp3", 128, trailer(album=b"fits")),
    "long_path_left_out": seed(LONG_FOLDER, b"ein langer Name 1234.mp3", 128, trailer()),
}

if __name__ == "__main__":
    corpus = pathlib.Path(__file__).parent / "corpus"
    for name, data in SEEDS.items():
        (corpus / name).write_bytes(data)
