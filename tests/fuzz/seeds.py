#!/usr/bin/env python3
"""Writes the entry fuzzer's seed corpus into corpus/, one file per case, in the input
layout that entry_fuzzer.cpp describes, and the tags fuzzer's into tags_corpus/, one MP3
file's head and trailer per case. Run it again after changing a case."""

import functools
import pathlib
import struct
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "scenarios"))
import id3_tags  # noqa: E402
from id3_tags import (DATA_LENGTH, EXTENDED, FRAME_UNSYNCHRONISED, UNSYNCHRONISED,  # noqa: E402
                      extended_header, frame, latin1, picture, syncsafe, tag, utf16, utf16be,
                      utf8)

UTF8, ANSI_1252, CODE_PAGE_850 = 0, 1, 2
CANNOT_OPEN = 4
PATH_CAPACITY = 1024  # tests/fuzz/system/target.h


# The seeds' trailers have their genre byte two places early, at the comment's end, as the
# corpus was first written; the program reads only the three text fields.
trailer = functools.partial(id3_tags.trailer, comment=bytes(28) + b"\x0c", genre=0)


def seed(folder, name, size, tail=b"\0" * 128, flags=UTF8, link_skip=None):
    skip = len(folder) + 1 if link_skip is None else link_skip
    header = struct.pack("<BQHH", flags, size, len(name), skip)
    return header + tail + folder + name


LONG_FOLDER = b"d/" * 499 + b"d"
assert len(LONG_FOLDER) + len(b"/ein langer Name 123.mp3") + 1 == PATH_CAPACITY

SEEDS = {
    "tagged_mp3": seed(b"Musik/Chor", b"Alte Lieder.mp3", 3456000,
                       trailer(title=b"Alte Lieder", artist=b"Chor Nord", album=b"Sammlung 1")),
    "tag_lower_case": seed(b"Musik", b"lied.Mp3", 4096, trailer(b"Lied", b"Wer", marker=b"tag")),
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


TAG_SEEDS = {
    "v22": tag(2, frame(2, b"TT2", latin1("Titel")) + frame(2, b"TP1", latin1("Wer"))),
    "v23_utf16_unsync": tag(3, frame(3, b"TIT2", utf16("Grüße 𝄞")) +
                            frame(3, b"TPE1", b"\0\xff\0"), flags=UNSYNCHRONISED),
    "v23_extended": tag(3, extended_header(3) + frame(3, b"TALB", latin1("Album")), EXTENDED),
    "v24_values": tag(4, frame(4, b"TPE1", utf8("Eins\0Zwei\0")) +
                      frame(4, b"TIT2", syncsafe(4) + b"\0\xff\0x",
                            flags=FRAME_UNSYNCHRONISED | DATA_LENGTH)),
    "v24_plain": tag(4, frame(4, b"APIC", picture(200, mime=b"image/png"), plain=True) +
                     frame(4, b"TIT2", utf16be("AB"), plain=True)),
    # Taggers put the cover first: the text frames lie far into the tag, or past the file.
    "v24_cover_first": tag(4, frame(4, b"APIC", picture(12000)) +
                           frame(4, b"TALB", utf8("Album")) + frame(4, b"TIT2", utf8("Titel"))),
    "v23_cover_past_file": tag(3, frame(3, b"APIC", picture(0), size=16 << 20) +
                               frame(3, b"TIT2", latin1("Nie")), size=17 << 20),
    # Two frames of a kind, the second's values joined after the first's.
    "v24_two_artists": tag(4, frame(4, b"TPE1", utf8("piman")) + frame(4, b"TIT2", utf8("T")) +
                           frame(4, b"TPE1", utf8("jzig\0Zwei"))),
    # A trailer's field of UTF-8 cut at its 30th byte, inside a character.
    "v1_utf8_cut": bytes(200) + trailer(title="Grüße aus Köln über die Bürger".encode()[:30],
                                        artist=b"x" * 28 + "ä".encode()),
    "v1_beside": tag(3, frame(3, b"TIT2", latin1("Neu"))) + bytes(100) +
                 trailer(title="Männer".encode(), artist=b"\xc4rzte"),
}

if __name__ == "__main__":
    here = pathlib.Path(__file__).parent
    for folder, seeds in [("corpus", SEEDS), ("tags_corpus", TAG_SEEDS)]:
        (here / folder).mkdir(exist_ok=True)
        for name, data in seeds.items():
            (here / folder / name).write_bytes(data)
